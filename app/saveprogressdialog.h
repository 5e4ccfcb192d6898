#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;

// The note that a save is under way, page by page, the same for every save. The save runs on the
// window's thread and reports to Update, which lets the window repaint and shows the note once
// the save has taken the delay. Input waits until the save is done; once the note shows, it is
// modal, so the window still takes none. A save that can stop early gets キャンセル.
class SaveProgressDialog : public QDialog {
    Q_OBJECT

public:
    SaveProgressDialog(int delayMs, bool cancellable, QWidget* parent);

    // done < 0: no page is done yet, the figures shown stay. False once キャンセル was pressed.
    bool Update(int done, int count);
    QString Text() const;
    bool Cancelled() const { return m_cancelled; }

protected:
    void reject() override;  // Escape and the close box stop only a save that can stop

private:
    QLabel* m_label = nullptr;
    int m_delayMs;
    bool m_cancellable;
    bool m_cancelled = false;
    int m_done = 0;
    int m_count = 0;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceEvents;  // invalid until events were first processed
};
