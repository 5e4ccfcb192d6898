#pragma once

#include <QDialog>

class QLabel;

// The modal note that an open is under way, page by page, with the button that stops it.
class OpenProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit OpenProgressDialog(QWidget* parent = nullptr);

    void SetProgress(int done, int count);
    QString Text() const;

signals:
    void Cancelled();

protected:
    void reject() override;

private:
    QLabel* m_label = nullptr;
};
