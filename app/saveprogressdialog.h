#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;

// The note that a save is under way, page by page. The save runs on the window's thread and
// reports each page to Update, which lets the window repaint and shows the note once the save
// has taken the delay. It has no button: a save always runs to its end.
class SaveProgressDialog : public QDialog {
    Q_OBJECT

public:
    SaveProgressDialog(int delayMs, QWidget* parent);

    void Update(int done, int count);
    QString Text() const;

protected:
    void reject() override {}  // Escape and the close box do not stop a save

private:
    QLabel* m_label = nullptr;
    int m_delayMs;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceEvents;  // invalid until events were first processed
};
