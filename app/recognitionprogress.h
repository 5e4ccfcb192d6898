#pragma once

#include <QDialog>

class QLabel;

// The window-modal progress of character recognition: "文字認識中… N / M ページ" and a cancel
// button. Cancelling, by the button, Escape or the close box, only asks; the run ends the dialog.
class RecognitionProgressDialog : public QDialog {
    Q_OBJECT

public:
    RecognitionProgressDialog(int pageCount, QWidget* owner);

    void SetPagesDone(int done);

signals:
    void CancelRequested();

protected:
    void reject() override;

private:
    QLabel* m_label = nullptr;
    int m_pageCount = 0;
};
