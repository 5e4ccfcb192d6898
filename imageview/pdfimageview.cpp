#include "imageview/pdfimageview.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

const QColor kBackground(220, 220, 220);
constexpr FPDF_DWORD kPageFill = 0xFFFFFFFF;  // opaque white, 0xAARRGGBB

// Rendering waits until zoom steps, resizes and page turns have paused this long: longer than the
// gap between the events of a spun wheel, a held key or a dragged window edge (tens of ms), so a
// burst renders once at its end, and short enough that the sharp page follows as the hand stops.
constexpr int kRenderDelayMs = 140;

// A 12000 x 12000 bitmap takes 576,000,000 bytes; no side is rendered larger.
constexpr int kLargestSide = 12000;
constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kLargestBitmapBytes = std::size_t(kLargestSide) * kLargestSide * kBytesPerPixel;

constexpr double kLeastZoomChange = 0.0001;
constexpr double kWheelZoomStep = 1.15;  // per notch of 120 units
constexpr double kWheelNotch = 120.0;

// A page that draws longer than this is given up: the view shows the background instead, and
// the rest of the program goes on. Real pages draw in well under a second.
constexpr qint64 kRenderTimeLimitMs = 3000;

// Asked by PDFium between drawing steps: pause once the time is up.
struct RenderPause : IFSDK_PAUSE {
    QElapsedTimer clock;

    RenderPause()
    {
        version = 1;
        user = nullptr;
        NeedToPauseNow = [](IFSDK_PAUSE* self) -> FPDF_BOOL {
            return static_cast<RenderPause*>(self)->clock.elapsed() > kRenderTimeLimitMs;
        };
        clock.start();
    }
    bool TimeIsUp() const { return clock.elapsed() > kRenderTimeLimitMs; }
};

// Draws page into bitmap progressively; false when it took too long and was given up.
bool RenderWithinTimeLimit(FPDF_BITMAP bitmap, FPDF_PAGE page, int width, int height)
{
    RenderPause pause;
    int status = FPDF_RenderPageBitmap_Start(bitmap, page, 0, 0, width, height, 0, FPDF_ANNOT, &pause);
    while (status == FPDF_RENDER_TOBECONTINUED && !pause.TimeIsUp())
        status = FPDF_RenderPage_Continue(page, &pause);
    FPDF_RenderPage_Close(page);
    return status != FPDF_RENDER_TOBECONTINUED;
}

bool UsablePageSize(double w, double h)
{
    return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

}  // namespace

CPdfImageView::CPdfImageView(QWidget* parent) : QWidget(parent)
{
    // The whole client area is painted here; there is nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("PDF Image View"));
    setObjectName(QStringLiteral("imageView"));
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setTimerType(Qt::PreciseTimer);
    m_renderTimer.setInterval(kRenderDelayMs);
    connect(&m_renderTimer, &QTimer::timeout, this, &CPdfImageView::OnRenderTimer);
}

CPdfImageView::~CPdfImageView()
{
    m_bitmap.reset();
}

void CPdfImageView::RestartRenderTimer()
{
    m_renderTimer.start();
}

void CPdfImageView::OnRenderTimer()
{
    RenderPage();
    update();
}

void CPdfImageView::SetDocument(FPDF_DOCUMENT document)
{
    m_renderTimer.stop();
    m_bitmap.reset();
    m_bitmapSize = QSize(0, 0);
    if (!document)
        ReleasePixels();
    m_pdfDoc = document;
    m_gaveUpPage = -1;
    m_numPages = document ? FPDF_GetPageCount(document) : 0;
    m_pageIndex = 0;
    m_zoom = 1.0;
    m_panOffset = QPoint();
    m_dragging = false;
    emit pageChanged(m_pageIndex + 1, m_numPages);
    update();
}

void CPdfImageView::SetPage(int index)
{
    if (!m_pdfDoc || m_numPages <= 0)
        return;
    index = std::clamp(index, 0, m_numPages - 1);
    if (index == m_pageIndex)
        return;
    m_renderTimer.stop();
    m_bitmap.reset();
    m_bitmapSize = QSize(0, 0);
    m_pageIndex = index;
    m_panOffset = QPoint();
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
    m_zoom = z;
    update();
    if (m_pdfDoc)
        RestartRenderTimer();
}

void CPdfImageView::ResetZoom()
{
    m_zoom = 1.0;
    m_panOffset = QPoint();
    update();
    if (m_pdfDoc)
        RestartRenderTimer();
}

void CPdfImageView::ClearView()
{
    m_renderTimer.stop();
    m_bitmap.reset();
    ReleasePixels();
    m_bitmapSize = QSize(0, 0);
    m_pdfDoc = nullptr;
    m_gaveUpPage = -1;
    m_pageIndex = 0;
    m_numPages = 0;
    m_pageWidthPt = 0;
    m_pageHeightPt = 0;
    m_panOffset = QPoint();
    m_dragging = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    update();
    hide();
}

double CPdfImageView::FitScale(double pageWidth, double pageHeight) const
{
    return std::min(height() / pageHeight, width() / pageWidth) * m_zoom;
}

void CPdfImageView::RenderPage()
{
    if (!m_pdfDoc || m_pageIndex == m_gaveUpPage)
        return;
    ScopedPdfPage page(FPDF_LoadPage(m_pdfDoc, m_pageIndex));
    if (!page)
        return;
    const double w = FPDF_GetPageWidth(page.get());
    const double h = FPDF_GetPageHeight(page.get());
    if (!UsablePageSize(w, h) || width() <= 0 || height() <= 0)
        return;

    const double scale = FitScale(w, h);
    int bw = std::max(1, int(scale * w));
    int bh = std::max(1, int(scale * h));
    const double cap = std::min(double(kLargestSide) / std::max(bw, bh), 1.0);
    bw = std::max(1, int(bw * cap));
    bh = std::max(1, int(bh * cap));

    const int stride = bw * int(kBytesPerPixel);
    const std::size_t bytes = std::size_t(stride) * std::size_t(bh);
    PixelBlock* block = IdleBlock(bytes);
    if (!block)
        return;
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(bw, bh, FPDFBitmap_BGRx, block->bytes.get(), stride));
    if (!bitmap)
        return;
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, bw, bh, kPageFill);
    if (!RenderWithinTimeLimit(bitmap.get(), page.get(), bw, bh)) {
        m_gaveUpPage = m_pageIndex;  // drawing it again would take as long
        return;
    }
    page.reset();

    m_bitmap = std::move(bitmap);
    m_pageWidthPt = w;
    m_pageHeightPt = h;
    m_bitmapSize = QSize(bw, bh);
    ReleaseIdleBlocks(bytes);
}

// A block that holds no bitmap and fits the size, grown when none does.
CPdfImageView::PixelBlock* CPdfImageView::IdleBlock(std::size_t needed)
{
    const void* inUse = m_bitmap ? FPDFBitmap_GetBuffer(m_bitmap.get()) : nullptr;
    const auto idle = [inUse](const PixelBlock& block) { return !block.bytes || block.bytes.get() != inUse; };
    for (PixelBlock& block : m_pixels) {
        if (idle(block) && block.Fits(needed))
            return &block;
    }
    // Free the idle memory before taking new, so that at most the cached bitmap and its
    // successor are held. Some room to grow spares a new block for every small step.
    PixelBlock* chosen = nullptr;
    for (PixelBlock& block : m_pixels) {
        if (!idle(block))
            continue;
        block = PixelBlock();
        if (!chosen)
            chosen = &block;
    }
    if (!chosen)
        return nullptr;
    for (const std::size_t size : {std::min(needed + needed / 4, kLargestBitmapBytes), needed}) {
        chosen->bytes.reset(new (std::nothrow) std::uint8_t[size]);
        if (chosen->bytes) {
            chosen->size = size;
            return chosen;
        }
    }
    return nullptr;
}

// After a rendering: an idle block that would not fit a rendering of the same size again is
// given back.
void CPdfImageView::ReleaseIdleBlocks(std::size_t needed)
{
    const void* inUse = m_bitmap ? FPDFBitmap_GetBuffer(m_bitmap.get()) : nullptr;
    for (PixelBlock& block : m_pixels) {
        if (block.bytes && block.bytes.get() != inUse && !block.Fits(needed))
            block = PixelBlock();
    }
}

void CPdfImageView::ReleasePixels()
{
    for (PixelBlock& block : m_pixels) {
        if (!m_bitmap || block.bytes.get() != FPDFBitmap_GetBuffer(m_bitmap.get()))
            block = PixelBlock();
    }
}

QRect CPdfImageView::PageRect() const
{
    const int cw = width();
    const int ch = height();
    if (!m_pdfDoc || !m_bitmap || cw <= 0 || ch <= 0 || !(m_pageWidthPt > 0) || !(m_pageHeightPt > 0))
        return QRect();
    const double scale = FitScale(m_pageWidthPt, m_pageHeightPt);
    const int dw = std::max(1, int(m_pageWidthPt * scale));
    const int dh = std::max(1, int(m_pageHeightPt * scale));
    return QRect((cw - dw) / 2 + m_panOffset.x(), (ch - dh) / 2 + m_panOffset.y(), dw, dh);
}

void CPdfImageView::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (!m_pdfDoc)
        return;
    if (!m_bitmap)
        RenderPage();
    const QRect target = PageRect();
    if (target.isEmpty())
        return;
    // The bitmap's rows are B, G, R, x from the top: the layout of Format_RGB32, shown in place.
    const QImage image(static_cast<const uchar*>(FPDFBitmap_GetBuffer(m_bitmap.get())), m_bitmapSize.width(),
                       m_bitmapSize.height(), FPDFBitmap_GetStride(m_bitmap.get()), QImage::Format_RGB32);
    painter.drawImage(target, image);
}

void CPdfImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pdfDoc) {
        update();
        RestartRenderTimer();
    }
}

void CPdfImageView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_pdfDoc || m_numPages <= 0)
        return;
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        SetZoom(std::pow(kWheelZoomStep, delta / kWheelNotch) * m_zoom, event->position().toPoint());
        return;
    }
    // One page per event, however far the wheel turned.
    if (delta < 0)
        SetPage(m_pageIndex + 1);
    else if (delta > 0)
        SetPage(m_pageIndex - 1);
}

void CPdfImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastMouse = event->position().toPoint();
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
}
