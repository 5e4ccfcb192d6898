/*
 * Draws PDF pages through PDFium into memory allocated here. SetDocument comes first; Render then
 * sizes the bitmap, takes an idle block, draws under a time limit and moves the finished bitmap
 * into the cache. The two blocks trade roles, as the one the cached bitmap does not use takes the
 * next drawing. The last page that ran out of time is remembered until the document is set again.
 */
#include "render/pagerenderer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr FPDF_DWORD kPageFill = 0xFFFFFFFF;  // opaque white, 0xAARRGGBB
constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kLargestBitmapBytes =
    std::size_t(PageRenderer::kLargestSide) * PageRenderer::kLargestSide * kBytesPerPixel;

// Asked by PDFium between drawing steps: pause once the time is up.
struct RenderPause : IFSDK_PAUSE {
    QElapsedTimer clock;
    qint64 limitMs;

    explicit RenderPause(std::chrono::milliseconds limit) : limitMs(limit.count())
    {
        version = 1;
        user = nullptr;
        // PDFium calls back through a plain function pointer, so the lambda captures nothing and
        // gets the clock by casting the pointer back to RenderPause.
        NeedToPauseNow = [](IFSDK_PAUSE* self) -> FPDF_BOOL { return static_cast<RenderPause*>(self)->TimeIsUp(); };
        clock.start();
    }
    bool TimeIsUp() const { return clock.elapsed() >= limitMs; }
};

}  // namespace

PageRenderer::~PageRenderer()
{
    m_bitmap.reset();
}

double PageRenderer::FitScale(QSize area, double pageWidth, double pageHeight, double zoom)
{
    return std::min(area.height() / pageHeight, area.width() / pageWidth) * zoom;
}

bool PageRenderer::UsablePageSize(double w, double h)
{
    return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

QSize PageRenderer::BitmapSizeFor(QSize area, double w, double h, double zoom)
{
    const double scale = FitScale(area, w, h, zoom);
    const int bw = std::max(1, int(scale * w));
    const int bh = std::max(1, int(scale * h));
    // One factor shrinks both sides, which keeps the page's proportions: 18000 x 24000 gives 0.5
    // and so 9000 x 12000. The lower bound of 1 keeps a very narrow page from getting an empty
    // bitmap.
    const double cap = std::min(double(kLargestSide) / std::max(bw, bh), 1.0);
    return QSize(std::max(1, int(bw * cap)), std::max(1, int(bh * cap)));
}

void PageRenderer::SetDocument(FPDF_DOCUMENT document)
{
    m_document = document;
    m_gaveUpPage.reset();
    // The bitmap points into one of the blocks, so it has to go before they are freed below.
    DropBitmap();
    m_pageWidth = 0;
    m_pageHeight = 0;
    if (!document) {
        for (PixelBlock& block : m_pixels)
            block = PixelBlock();
    }
}

PageRenderer::Outcome PageRenderer::Render(int pageIndex, QSize area, double zoom)
{
    if (!m_document)
        return Outcome::Failed;
    // An empty m_gaveUpPage equals no index. The refusal holds for every area and zoom.
    if (pageIndex == m_gaveUpPage)
        return Outcome::GaveUp;  // drawing it again would take as long
    ScopedPdfPage page(FPDF_LoadPage(m_document, pageIndex));
    if (!page)
        return Outcome::Failed;
    const double w = FPDF_GetPageWidth(page.get());
    const double h = FPDF_GetPageHeight(page.get());
    if (!UsablePageSize(w, h) || area.width() <= 0 || area.height() <= 0)
        return Outcome::Failed;

    const QSize size = BitmapSizeFor(area, w, h, zoom);
    const int bw = size.width();
    const int bh = size.height();

    const int stride = bw * int(kBytesPerPixel);
    const std::size_t bytes = std::size_t(stride) * std::size_t(bh);
    // The cached bitmap's block is not handed out, so a failure from here on leaves the cache
    // intact.
    PixelBlock* block = IdleBlock(bytes);
    if (!block)
        return Outcome::Failed;
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(bw, bh, FPDFBitmap_BGRx, block->bytes.get(), stride));
    if (!bitmap)
        return Outcome::Failed;
    // The block may still hold an earlier drawing, and the page is drawn over whatever is there.
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, bw, bh, kPageFill);
    switch (DrawWithinTimeLimit(bitmap.get(), page.get(), bw, bh, m_timeLimit)) {
    case Drawing::Done:
        break;
    case Drawing::Failed:
        return Outcome::Failed;
    case Drawing::OutOfTime:
        m_gaveUpPage = pageIndex;
        return Outcome::GaveUp;
    }
    page.reset();

    // This destroys the old bitmap and makes its block idle, so ReleaseIdleBlocks has to come
    // afterwards to consider it.
    m_bitmap = std::move(bitmap);
    m_pageWidth = w;
    m_pageHeight = h;
    m_bitmapSize = QSize(bw, bh);
    ReleaseIdleBlocks(bytes);
    return Outcome::Rendered;
}

// Only a status of done is a drawn page: a failed rendering leaves the bitmap as it was filled.
PageRenderer::Drawing PageRenderer::DrawWithinTimeLimit(FPDF_BITMAP bitmap, FPDF_PAGE page, int width, int height,
                                                        std::chrono::milliseconds limit)
{
    RenderPause pause(limit);
    int status = FPDF_RenderPageBitmap_Start(bitmap, page, 0, 0, width, height, 0, FPDF_ANNOT, &pause);
    // The time is checked when PDFium asks or returns, so one long step can overrun the limit.
    while (status == FPDF_RENDER_TOBECONTINUED && !pause.TimeIsUp())
        status = FPDF_RenderPage_Continue(page, &pause);
    // Needed after a timeout or failure as well, to release the rendering state PDFium keeps with
    // the page.
    FPDF_RenderPage_Close(page);
    if (status == FPDF_RENDER_TOBECONTINUED)
        return Drawing::OutOfTime;
    return status == FPDF_RENDER_DONE ? Drawing::Done : Drawing::Failed;
}

void PageRenderer::DropBitmap()
{
    m_bitmap.reset();
    m_bitmapSize = QSize(0, 0);
}

const std::uint8_t* PageRenderer::Pixels() const
{
    return m_bitmap ? static_cast<const std::uint8_t*>(FPDFBitmap_GetBuffer(m_bitmap.get())) : nullptr;
}

int PageRenderer::Stride() const
{
    return m_bitmap ? FPDFBitmap_GetStride(m_bitmap.get()) : 0;
}

std::size_t PageRenderer::HeldBytes() const
{
    std::size_t held = 0;
    for (const PixelBlock& block : m_pixels)
        held += block.size;
    return held;
}

bool PageRenderer::InUse(const PixelBlock& block) const
{
    return m_bitmap && block.bytes && block.bytes.get() == FPDFBitmap_GetBuffer(m_bitmap.get());
}

// A block that holds no bitmap and fits the size, grown when none does.
PageRenderer::PixelBlock* PageRenderer::IdleBlock(std::size_t needed)
{
    // For 4,000,000 bytes a block of 16,000,000 still fits, while one of 20,000,000 is too
    // wasteful.
    for (PixelBlock& block : m_pixels) {
        if (!InUse(block) && block.Fits(needed))
            return &block;
    }
    // Free the idle memory before taking new, so that at most the cached bitmap and its
    // successor are held. Some room to grow spares a new block for every small step.
    PixelBlock* chosen = nullptr;
    for (PixelBlock& block : m_pixels) {
        if (InUse(block))
            continue;
        block = PixelBlock();
        if (!chosen)
            chosen = &block;
    }
    if (!chosen)
        return nullptr;
    // For 4,000,000 bytes this tries 5,000,000 first, then the exact size if that much is not to
    // be had. The spare quarter does not go beyond the largest bitmap's size.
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
void PageRenderer::ReleaseIdleBlocks(std::size_t needed)
{
    // After a much smaller rendering this frees the large block the previous bitmap used.
    for (PixelBlock& block : m_pixels) {
        if (block.bytes && !InUse(block) && !block.Fits(needed))
            block = PixelBlock();
    }
}
