#pragma once

#include <QToolBar>

#include <functional>

class QLabel;
class QPushButton;

// A strip above the panes that tells of something the user may want to do about the document,
// with a button that does it and one that closes the strip. One message at a time. A fixed
// tool bar of the window, so that the panes' client area keeps its own geometry below it.
class InfoBar : public QToolBar {
    Q_OBJECT

public:
    explicit InfoBar(QWidget* parent = nullptr);

    // Shows text with a button labelled action that runs act and closes the strip.
    void ShowMessage(const QString& text, const QString& action, std::function<void()> act);
    void Close();
    QString Text() const;

private:
    QLabel* m_text = nullptr;
    QPushButton* m_action = nullptr;
    std::function<void()> m_act;
};
