#include "imageview/pdfimageview.h"

#include "render/pagerenderer.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBackground(220, 220, 220);
// Marks lie over the page's ink like a highlighter's: the caret's line pale, what was found strong.
const QColor kLineMark(255, 214, 0, 70);
const QColor kFoundMark(255, 120, 0, 120);
// What the preview changed: a blue tint under a frame, apart from the highlighter's yellows.
const QColor kChangedMark(0, 110, 255, 48);
const QColor kChangedFrame(0, 90, 230);
const QColor kNoticeBackground(255, 244, 206);
const QColor kNoticeText(90, 60, 0);

// Rendering waits until zoom steps, resizes and page turns have paused this long: longer than the
// gap between the events of a spun wheel, a held key or a dragged window edge (tens of ms), so a
// burst renders once at its end, and short enough that the sharp page follows as the hand stops.
constexpr int kRenderDelayMs = 140;

constexpr double kLeastZoomChange = 0.0001;
constexpr double kWheelZoomStep = 1.15;  // per notch of 120 units
constexpr double kWheelNotch = 120.0;
constexpr int kArrowPanStep = 40;  // pixels, about three lines of text at the fitted size
constexpr int kWheelScrollStep = 3 * kArrowPanStep;  // per notch, as a text view scrolls three lines

}  // namespace

CPdfImageView::CPdfImageView(QWidget* parent) : QWidget(parent)
{
    // The whole client area is painted here; there is nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("PDF Image View"));
    setObjectName(QStringLiteral("imageView"));
    setFocusPolicy(Qt::ClickFocus);  // a click on the page, then keys turn or pan it
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setTimerType(Qt::PreciseTimer);
    m_renderTimer.setInterval(kRenderDelayMs);
    connect(&m_renderTimer, &QTimer::timeout, this, &CPdfImageView::OnRenderTimer);
    // The bars lie over the page's edges, so that they take nothing from the size the page is
    // fitted to.
    m_horizontalBar = new QScrollBar(Qt::Horizontal, this);
    m_verticalBar = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {m_horizontalBar, m_verticalBar}) {
        bar->setObjectName(bar == m_horizontalBar ? QStringLiteral("pageHorizontalBar") : QStringLiteral("pageVerticalBar"));
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setCursor(Qt::ArrowCursor);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { OnScrollBar(bar->orientation(), value); });
    }
}

CPdfImageView::~CPdfImageView() = default;

void CPdfImageView::RestartRenderTimer()
{
    m_renderTimer.start();
}

// The deferred rendering does not wait: the cached bitmap stays on show until the new one is
// drawn, and a newer request supersedes it.
void CPdfImageView::OnRenderTimer()
{
    if (m_document)
        m_document->RequestPage(m_pageIndex, size(), m_zoom);
}

void CPdfImageView::OnPageDrawn()
{
    ApplyPageSize();
    update();
}

void CPdfImageView::ChangeZoom(double zoom)
{
    m_zoom = zoom;
    emit zoomChanged();
}

void CPdfImageView::SetFit(Fit fit)
{
    m_fit = fit;
    m_panOffset = QPoint();
    if (fit == Fit::Page && std::abs(m_zoom - 1.0) >= kLeastZoomChange) {
        ChangeZoom(1.0);
        if (Document())
            RestartRenderTimer();
    }
    if (fit == Fit::Width)
        m_showEdge = Edge::Top;
    ApplyPageSize();
    update();
    emit zoomChanged();
}

void CPdfImageView::ApplyPageSize()
{
    if (!m_document || !m_document->HasPicture())
        return;
    const double pw = m_document->CachedPicture().pageWidth;
    const double ph = m_document->CachedPicture().pageHeight;
    if (!PageRenderer::UsablePageSize(pw, ph) || width() <= 0 || height() <= 0)
        return;
    if (m_fit == Fit::Width) {
        const double fitted = PageRenderer::FitScale(size(), pw, ph, 1.0);
        const double z = std::clamp(width() / pw / fitted, kMinZoom, kMaxZoom);
        if (std::abs(z - m_zoom) >= kLeastZoomChange) {
            // The part of the page at the view's centre stays there, as a zoom about the centre
            // keeps it, and the page still covers the view from edge to edge.
            m_panOffset = QPoint(0, int(m_panOffset.y() * (z / m_zoom)));
            ChangeZoom(z);
            KeepPageOverView();
            RestartRenderTimer();
        }
    }
    if (m_showEdge == Edge::None)
        return;
    const QRect page = PageRect();
    const int base = page.y() - m_panOffset.y();
    if (page.height() > height())
        m_panOffset.setY(m_showEdge == Edge::Top ? -base : height() - page.height() - base);
    m_showEdge = Edge::None;
}

void CPdfImageView::Borrow(DrawingClient* document)
{
    m_renderTimer.stop();
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (m_document) {
        m_document->CancelRequest();
        m_document->DropPicture();
        connect(m_document, &DrawingClient::PageDrawn, this, &CPdfImageView::OnPageDrawn);
    }
}

void CPdfImageView::SetDocument(DrawingClient* document)
{
    Borrow(document);
    m_numPages = document ? document->PageCount() : 0;
    m_pageIndex = 0;
    m_panOffset = QPoint();
    m_dragging = false;
    m_lineMarks.clear();
    m_foundMarks.clear();
    ClearPreview();
    m_fit = Fit::None;
    m_showEdge = Edge::None;
    ChangeZoom(1.0);
    emit pageChanged(m_pageIndex + 1, m_numPages);
    update();
}

void CPdfImageView::ReplaceDocument(DrawingClient* document)
{
    Borrow(document);
    update();
    if (m_document)
        RestartRenderTimer();
}

void CPdfImageView::SetPage(int index)
{
    if (!Document() || m_numPages <= 0)
        return;
    index = std::clamp(index, 0, m_numPages - 1);
    if (index == m_pageIndex)
        return;
    m_renderTimer.stop();
    m_document->CancelRequest();
    m_document->DropPicture();
    m_pageIndex = index;
    m_panOffset = QPoint();
    m_lineMarks.clear();
    m_foundMarks.clear();
    ClearPreview();
    m_showEdge = Edge::None;
    emit pageChanged(m_pageIndex + 1, m_numPages);
    update();
    RestartRenderTimer();
}

void CPdfImageView::SetZoom(double zoom, QPoint anchor)
{
    double z = zoom < kMaxZoom ? zoom : kMaxZoom;
    z = std::max(z, kMinZoom);
    if (std::abs(z - m_zoom) < kLeastZoomChange)
        return;
    const int cx = width() / 2;
    const int cy = height() / 2;
    const double ratio = z / m_zoom;
    // The page point under the anchor stays under it.
    m_panOffset.setX(int((anchor.x() - cx) - (anchor.x() - m_panOffset.x() - cx) * ratio));
    m_panOffset.setY(int((anchor.y() - cy) - (anchor.y() - m_panOffset.y() - cy) * ratio));
    m_fit = Fit::None;
    ChangeZoom(z);
    update();
    if (Document())
        RestartRenderTimer();
}

void CPdfImageView::ResetZoom()
{
    m_fit = Fit::None;
    ChangeZoom(1.0);
    m_panOffset = QPoint();
    update();
    if (Document())
        RestartRenderTimer();
}

void CPdfImageView::ClearView()
{
    Borrow(nullptr);
    m_pageIndex = 0;
    m_numPages = 0;
    m_showEdge = Edge::None;
    m_horizontalBar->hide();
    m_verticalBar->hide();
    m_panOffset = QPoint();
    m_dragging = false;
    m_lineMarks.clear();
    m_foundMarks.clear();
    ClearPreview();
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    update();
    hide();
}

DrawingClient::Outcome CPdfImageView::RenderPage()
{
    if (!m_document)
        return DrawingClient::Outcome::Failed;
    return m_document->DrawPage(m_pageIndex, size(), m_zoom);
}

QSize CPdfImageView::BitmapSize() const
{
    return m_document && m_document->HasPicture() ? m_document->CachedPicture().size : QSize(0, 0);
}

bool CPdfImageView::RenderPending() const
{
    return m_renderTimer.isActive() || (m_document && m_document->RequestPending());
}

QRect CPdfImageView::PageRect() const
{
    const int cw = width();
    const int ch = height();
    if (!m_document || !m_document->HasPicture() || cw <= 0 || ch <= 0)
        return QRect();
    const double pw = m_document->CachedPicture().pageWidth;
    const double ph = m_document->CachedPicture().pageHeight;
    if (!(pw > 0) || !(ph > 0))
        return QRect();
    const double scale = PageRenderer::FitScale(size(), pw, ph, m_zoom);
    const int dw = std::max(1, int(pw * scale));
    const int dh = std::max(1, int(ph * scale));
    return QRect((cw - dw) / 2 + m_panOffset.x(), (ch - dh) / 2 + m_panOffset.y(), dw, dh);
}

void CPdfImageView::SetMarks(const QList<QRectF>& line, const QList<QRectF>& found)
{
    if (line == m_lineMarks && found == m_foundMarks)
        return;
    m_lineMarks = line;
    m_foundMarks = found;
    update();
}

namespace {

// The characters' boxes of a changed stretch as one frame: boxes of one row that touch or overlap
// join, so that a word is framed once and its letters stay readable.
QList<QRectF> JoinedBoxes(QList<QRectF> boxes)
{
    constexpr double kTouching = 2.0;  // points between two boxes of one word
    std::sort(boxes.begin(), boxes.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    QList<QRectF> joined;
    for (const QRectF& box : boxes) {
        const auto sameRow = [&](const QRectF& other) {
            const double shared = std::min(other.bottom(), box.bottom()) - std::max(other.top(), box.top());
            return shared > std::min(other.height(), box.height()) / 2 && box.left() <= other.right() + kTouching;
        };
        const auto found = std::find_if(joined.begin(), joined.end(), sameRow);
        if (found == joined.end())
            joined.append(box);
        else
            *found = found->united(box);
    }
    return joined;
}

}  // namespace

void CPdfImageView::SetPreview(int page, const QImage& image, const QList<QRectF>& changed, const QString& notice)
{
    m_previewPage = page;
    m_preview = image;
    m_changedMarks = JoinedBoxes(changed);
    m_previewNotice = notice;
    update();
}

void CPdfImageView::ClearPreview()
{
    if (m_preview.isNull() && m_changedMarks.isEmpty() && m_previewNotice.isEmpty())
        return;
    m_preview = QImage();
    m_previewPage = -1;
    m_changedMarks.clear();
    m_previewNotice.clear();
    update();
}

std::optional<QPointF> CPdfImageView::PagePoint(QPoint viewPoint) const
{
    const QRect target = PageRect();
    if (target.isEmpty() || !target.contains(viewPoint))
        return std::nullopt;
    const double scale = m_document->CachedPicture().pageWidth / target.width();
    return QPointF(viewPoint - target.topLeft()) * scale;
}

void CPdfImageView::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (!Document()) {
        SyncScrollBars();
        return;
    }
    if (!m_document->HasPicture()) {
        RenderPage();
        ApplyPageSize();
    }
    SyncScrollBars();
    const QRect target = PageRect();
    if (target.isEmpty())
        return;
    // The bitmap's rows are B, G, R, x from the top: the layout of Format_RGB32, shown in place,
    // in the memory the drawing process drew it in.
    const DrawingClient::Picture& picture = m_document->CachedPicture();
    const QImage image(picture.pixels, picture.size.width(), picture.size.height(), picture.stride,
                       QImage::Format_RGB32);
    const bool preview = ShowsPreview();
    painter.drawImage(target, preview ? m_preview : image);
    const double scale = target.width() / picture.pageWidth;
    const auto onView = [&](const QRectF& mark) {
        return QRectF(target.topLeft() + mark.topLeft() * scale, mark.size() * scale);
    };
    painter.setPen(Qt::NoPen);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    for (const auto& [marks, colour] : {std::pair{&m_lineMarks, kLineMark}, std::pair{&m_foundMarks, kFoundMark}}) {
        for (const QRectF& mark : *marks)
            painter.fillRect(onView(mark), colour);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (preview) {
        painter.setPen(QPen(kChangedFrame, 1));
        painter.setBrush(kChangedMark);
        for (const QRectF& mark : m_changedMarks)
            painter.drawRect(onView(mark).adjusted(-2, -2, 2, 2));
    }
    PaintNotice(painter);
}

// The preview's notice on a strip across the top of the view.
void CPdfImageView::PaintNotice(QPainter& painter)
{
    if (m_previewNotice.isEmpty() || m_previewPage != m_pageIndex)
        return;
    const QRect strip(0, 0, width(), fontMetrics().height() * (1 + int(m_previewNotice.count(u'\n'))) + 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNoticeBackground);
    painter.drawRect(strip);
    painter.setPen(kNoticeText);
    painter.drawText(strip.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_previewNotice);
}

void CPdfImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit resized();
    if (Document()) {
        ApplyPageSize();
        SyncScrollBars();
        update();
        RestartRenderTimer();
    }
}

void CPdfImageView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!Document() || m_numPages <= 0)
        return;
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        SetZoom(std::pow(kWheelZoomStep, delta / kWheelNotch) * m_zoom, event->position().toPoint());
        return;
    }
    if (WheelScroll(delta))
        return;
    // One page per event, however far the wheel turned; a page taller than the view is entered at
    // the edge the wheel came from.
    const int before = m_pageIndex;
    if (delta < 0)
        SetPage(m_pageIndex + 1);
    else if (delta > 0)
        SetPage(m_pageIndex - 1);
    if (m_pageIndex != before) {
        m_showEdge = delta < 0 ? Edge::Top : Edge::Bottom;
        ApplyPageSize();
    }
}

// A page taller than the view leaves no background above or below it; a shorter one is centred.
void CPdfImageView::KeepPageOverView()
{
    const QRect page = PageRect();
    if (page.isEmpty())
        return;
    const int base = page.y() - m_panOffset.y();
    if (page.height() <= height())
        m_panOffset.setY(0);
    else
        m_panOffset.setY(std::clamp(page.y(), height() - page.height(), 0) - base);
}

// A page taller than the view scrolls until its edge is in view; true when it moved.
bool CPdfImageView::WheelScroll(int delta)
{
    const QRect page = PageRect();
    if (page.isEmpty() || page.height() <= height() || delta == 0)
        return false;
    const int step = std::max(1, int(std::abs(delta) * kWheelScrollStep / kWheelNotch));
    const int room = delta < 0 ? page.y() + page.height() - height() : -page.y();
    if (room <= 0)
        return false;
    m_panOffset.ry() += delta < 0 ? -std::min(step, room) : std::min(step, room);
    update();
    return true;
}

// The bars show where the view lies on a page larger than it; a page dragged beyond its edge
// shows the bar at its end.
void CPdfImageView::SyncScrollBars()
{
    const QRect page = PageRect();
    const bool across = !page.isEmpty() && page.width() > width();
    const bool down = !page.isEmpty() && page.height() > height();
    const int thickness = m_verticalBar->sizeHint().width();
    const int breadth = m_horizontalBar->sizeHint().height();
    const QSignalBlocker blockAcross(m_horizontalBar);
    const QSignalBlocker blockDown(m_verticalBar);
    if (across) {
        m_horizontalBar->setGeometry(0, height() - breadth, width() - (down ? thickness : 0), breadth);
        m_horizontalBar->setRange(0, page.width() - width());
        m_horizontalBar->setPageStep(width());
        m_horizontalBar->setSingleStep(kArrowPanStep);
        m_horizontalBar->setValue(-page.x());
    }
    if (down) {
        m_verticalBar->setGeometry(width() - thickness, 0, thickness, height() - (across ? breadth : 0));
        m_verticalBar->setRange(0, page.height() - height());
        m_verticalBar->setPageStep(height());
        m_verticalBar->setSingleStep(kArrowPanStep);
        m_verticalBar->setValue(-page.y());
    }
    m_horizontalBar->setVisible(across);
    m_verticalBar->setVisible(down);
}

// A bar's value is how far the view lies from the page's left or top edge.
void CPdfImageView::OnScrollBar(Qt::Orientation orientation, int value)
{
    const QRect page = PageRect();
    if (page.isEmpty())
        return;
    if (orientation == Qt::Horizontal)
        m_panOffset.setX(-value - (page.x() - m_panOffset.x()));
    else
        m_panOffset.setY(-value - (page.y() - m_panOffset.y()));
    update();
}

// At fit the Up and Down keys turn pages as the paging keys do; zoomed in, the arrow keys move
// the page the other way, as a scroll bar would.
bool CPdfImageView::PageKey(int key)
{
    if (!Document() || m_numPages <= 0)
        return false;
    const bool zoomedIn = m_zoom > 1.0;
    QPoint pan;
    switch (key) {
    case Qt::Key_PageDown: SetPage(m_pageIndex + 1); return true;
    case Qt::Key_PageUp: SetPage(m_pageIndex - 1); return true;
    case Qt::Key_Home: SetPage(0); return true;
    case Qt::Key_End: SetPage(m_numPages - 1); return true;
    case Qt::Key_Down:
        if (!zoomedIn) {
            SetPage(m_pageIndex + 1);
            return true;
        }
        pan = QPoint(0, -kArrowPanStep);
        break;
    case Qt::Key_Up:
        if (!zoomedIn) {
            SetPage(m_pageIndex - 1);
            return true;
        }
        pan = QPoint(0, kArrowPanStep);
        break;
    case Qt::Key_Right: pan = QPoint(-kArrowPanStep, 0); break;
    case Qt::Key_Left: pan = QPoint(kArrowPanStep, 0); break;
    default: return false;
    }
    if (!zoomedIn)
        return false;
    // Only the cached bitmap moves, as in a drag.
    m_panOffset += pan;
    update();
    return true;
}

void CPdfImageView::keyPressEvent(QKeyEvent* event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !PageKey(event->key()))
        QWidget::keyPressEvent(event);
}

void CPdfImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastMouse = event->position().toPoint();
    m_pressedAt = m_lastMouse;
    grabMouse(Qt::ClosedHandCursor);
}

void CPdfImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // Only the cached bitmap moves; nothing is rendered.
    const QPoint position = event->position().toPoint();
    m_panOffset += position - m_lastMouse;
    m_lastMouse = position;
    update();
}

void CPdfImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    // A press and release that did not move the page is a click on what lies there.
    const QPoint at = event->position().toPoint();
    if ((at - m_pressedAt).manhattanLength() >= QApplication::startDragDistance())
        return;
    m_panOffset -= at - m_pressedAt;  // the little the hand shook
    update();
    if (const std::optional<QPointF> point = PagePoint(at))
        emit pageClicked(*point);
}
