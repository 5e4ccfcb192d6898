#pragma once

#include <QWidget>

// The bar between the page image and the editor. While the left button is held on it, every
// mouse move reports the pointer's y in the main window's client area through dragged().
class SplitterBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 8;

    explicit SplitterBar(QWidget* client);

signals:
    // The pointer's y in the parent's coordinates during a drag.
    void dragged(int clientY);
    // The drag has ended.
    void released();

protected:
    bool event(QEvent* event) override;

private:
    // Paints the bar and follows the drag. True when it handled the event completely. The bar
    // keeps no state: a drag is in progress exactly while the bar holds the mouse grab.
    bool SplitterBarProc(QEvent* event);
};
