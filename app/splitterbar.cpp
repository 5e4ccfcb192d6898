/*
 * Draws the bar and turns a left-button drag on it into dragged() and released() signals, without
 * moving anything itself; events it does not handle go on to QWidget.
 */
#include "app/splitterbar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor kFillColour(190, 190, 190);
const QColor kLineColour(100, 100, 100);
}  // namespace

SplitterBar::SplitterBar(QWidget* client) : QWidget(client)
{
    setObjectName(QStringLiteral("splitter"));
    setCursor(Qt::SizeVerCursor);
}

bool SplitterBar::event(QEvent* event)
{
    return SplitterBarProc(event) || QWidget::event(event);
}

bool SplitterBar::SplitterBarProc(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(this);
        painter.fillRect(rect(), kFillColour);
        painter.setPen(QPen(kLineColour, 1));
        const int y = height() / 2;
        painter.drawLine(0, y, width(), y);
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            grabMouse();
        return true;
    case QEvent::MouseMove:
        // Moves made with only another button held find no grab and report nothing. The parent's
        // coordinates keep y meaningful even when the bar itself moves during the drag.
        if (QWidget::mouseGrabber() == this)
            emit dragged(mapToParent(static_cast<QMouseEvent*>(event)->position().toPoint()).y());
        return true;
    case QEvent::MouseButtonRelease:
        // Letting go of another button in mid-drag keeps the grab, so the drag goes on.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && QWidget::mouseGrabber() == this) {
            // The grab ends first, so slots called directly by released() find the drag already
            // over.
            releaseMouse();
            emit released();
        }
        return true;
    default:
        return false;
    }
}
