#include "app/splitterbar.h"

#include "app/messages.h"

#include <QCoreApplication>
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

void SplitterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kFillColour);
    painter.setPen(QPen(kLineColour, 1));
    const int y = height() / 2;
    painter.drawLine(0, y, width(), y);
}

void SplitterBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        grabMouse();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event)
{
    if (QWidget::mouseGrabber() != this)
        return;
    const QPoint inClient = mapToParent(event->position().toPoint());
    AppMessageEvent message(WM_APP_SPLITTERMOVE, inClient.y(), 0);
    QCoreApplication::sendEvent(window(), &message);
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && QWidget::mouseGrabber() == this)
        releaseMouse();
}
