/*
 * Draws one PDF page into memory blocks owned by the renderer and keeps the last finished bitmap
 * for display. Render fits the page to the area, takes a block the current bitmap does not occupy,
 * draws there and only then replaces bitmap and sizes, so a failed call leaves the former picture
 * usable. A bitmap merely borrows its block, so it must be released before that block is freed.
 */
#include "imageview/pagerenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr FPDF_DWORD kPageFill = 0xFFFFFFFF;  // opaque white, 0xAARRGGBB
constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kLargestBitmapBytes =
    std::size_t(PageRenderer::kLargestSide) * PageRenderer::kLargestSide * kBytesPerPixel;

bool UsablePageSize(double w, double h)
{
    // The comparisons also reject NaN.
    return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

}  // namespace

PageRenderer::~PageRenderer()
{
    // Released before the members go, so the bitmap never outlives its pixels.
    m_bitmap.reset();
}

double PageRenderer::FitScale(QSize area, double pageWidth, double pageHeight, double zoom)
{
    // The tighter side decides: a 600 by 800 page in an 800 by 600 area gives min(0.75, 1.33) =
    // 0.75, and 1.5 at zoom 2. Both page sides must be above zero.
    return std::min(area.height() / pageHeight, area.width() / pageWidth) * zoom;
}

bool PageRenderer::Render(FPDF_DOCUMENT document, int pageIndex, QSize area, double zoom)
{
    if (!document)
        return false;
    ScopedPdfPage page(FPDF_LoadPage(document, pageIndex));
    if (!page)
        return false;
    const double w = FPDF_GetPageWidth(page.get());
    const double h = FPDF_GetPageHeight(page.get());
    if (!UsablePageSize(w, h) || area.width() <= 0 || area.height() <= 0)
        return false;

    const double scale = FitScale(area, w, h, zoom);
    int bw = std::max(1, int(scale * w));
    int bh = std::max(1, int(scale * h));
    // Both sides shrink by one factor, which keeps the proportions.
    const double cap = std::min(double(kLargestSide) / std::max(bw, bh), 1.0);
    bw = std::max(1, int(bw * cap));
    bh = std::max(1, int(bh * cap));

    const int stride = bw * int(kBytesPerPixel);
    const std::size_t bytes = std::size_t(stride) * std::size_t(bh);
    PixelBlock* block = IdleBlock(bytes);
    if (!block)
        return false;
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(bw, bh, FPDFBitmap_BGRx, block->bytes.get(), stride));
    if (!bitmap)
        return false;
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, bw, bh, kPageFill);
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, bw, bh, 0, FPDF_ANNOT);
    page.reset();

    m_bitmap = std::move(bitmap);
    m_pageWidth = w;
    m_pageHeight = h;
    m_bitmapSize = QSize(bw, bh);
    // Only now is the replaced bitmap's block idle.
    ReleaseIdleBlocks(bytes);
    return true;
}

void PageRenderer::Drop(bool releaseMemory)
{
    // Without releaseMemory the blocks and page size stay for the next rendering.
    m_bitmap.reset();
    m_bitmapSize = QSize(0, 0);
    if (!releaseMemory)
        return;
    for (PixelBlock& block : m_pixels)
        block = PixelBlock();
    m_pageWidth = 0;
    m_pageHeight = 0;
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
    // The bitmap's buffer address identifies its block.
    return m_bitmap && block.bytes && block.bytes.get() == FPDFBitmap_GetBuffer(m_bitmap.get());
}

// A block that holds no bitmap and fits the size, grown when none does.
PageRenderer::PixelBlock* PageRenderer::IdleBlock(std::size_t needed)
{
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
    // For 4,000,000 bytes this tries 5,000,000 first, then the exact need. A failed allocation
    // yields null instead of throwing.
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
    for (PixelBlock& block : m_pixels) {
        if (block.bytes && !InUse(block) && !block.Fits(needed))
            block = PixelBlock();
    }
}
