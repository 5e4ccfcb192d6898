#pragma once

#include <QWidget>

// The bar between the page image and the editor. While the left button is held on it, every
// mouse move reports the pointer's y in the main window's client area to the main window.
class SplitterBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 8;

    explicit SplitterBar(QWidget* client);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
