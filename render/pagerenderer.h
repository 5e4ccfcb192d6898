// Renders one page of a borrowed document into a bitmap fitted to an area, and keeps the last
// complete bitmap. Pixel memory is kept between renderings: rendering again at a similar size
// writes into memory that is already mapped instead of faulting in new pages.
#pragma once

#include "pdfium/scoped.h"

#include <QSize>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class PageRenderer {
public:
    // A 12000 x 12000 bitmap takes 576,000,000 bytes; no side is rendered larger.
    static constexpr int kLargestSide = 12000;

    // A page that draws longer than this is given up, so that the rest of the program goes on.
    // Real pages draw in well under a second.
    static constexpr std::chrono::milliseconds kTimeLimit{3000};

    enum class Outcome {
        Rendered,
        Failed,  // no loadable page of usable size, no usable area, no memory, or PDFium failed
        GaveUp,  // the page drew too long, now or before: it is not drawn again
    };

    PageRenderer() = default;
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // Borrows the document, drops the cached bitmap and forgets the page given up. Without a
    // document the pixel memory is given back too.
    void SetDocument(FPDF_DOCUMENT document);
    FPDF_DOCUMENT Document() const { return m_document; }

    // Renders the page fitted into area, times zoom, capped at kLargestSide. The new bitmap
    // replaces the cached one only once it is complete; otherwise the cache is unchanged.
    Outcome Render(int pageIndex, QSize area, double zoom);

    // Drops the cached bitmap and keeps the memory, as a page turn does.
    void DropBitmap();

    bool HasBitmap() const { return bool(m_bitmap); }
    // The cached bitmap: rows of B, G, R, x from the top, Stride() bytes apart.
    const std::uint8_t* Pixels() const;
    int Stride() const;
    QSize BitmapSize() const { return m_bitmapSize; }
    // The size in points of the page the cached bitmap shows.
    double PageWidth() const { return m_pageWidth; }
    double PageHeight() const { return m_pageHeight; }
    // Bytes of pixel memory held, the cached bitmap's included.
    std::size_t HeldBytes() const;

    // The scale that fits a page of this size into area, times zoom.
    static double FitScale(QSize area, double pageWidth, double pageHeight, double zoom);
    // The bitmap Render draws for a page of this size: fitted, times zoom, capped at kLargestSide.
    static QSize BitmapSizeFor(QSize area, double pageWidth, double pageHeight, double zoom);
    // Whether a page of this size in points can be drawn at all.
    static bool UsablePageSize(double width, double height);

    enum class Drawing {
        Done,
        Failed,     // PDFium reported the rendering failed: the bitmap shows nothing of the page
        OutOfTime,  // limit ran out before the page was complete
    };

    // Draws page into bitmap progressively. Whatever renders pages of an opened document goes
    // through here, so that no page can hold the program for longer.
    static Drawing DrawWithinTimeLimit(FPDF_BITMAP bitmap, FPDF_PAGE page, int width, int height,
                                       std::chrono::milliseconds limit);

private:
    struct PixelBlock {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;

        // Large enough, and not so large that keeping it would waste memory.
        bool Fits(std::size_t needed) const { return size >= needed && size / 4 <= needed; }
    };

    PixelBlock* IdleBlock(std::size_t needed);
    void ReleaseIdleBlocks(std::size_t needed);
    bool InUse(const PixelBlock& block) const;

    std::chrono::milliseconds m_timeLimit = kTimeLimit;
    FPDF_DOCUMENT m_document = nullptr;
    std::optional<int> m_gaveUpPage;
    // Two blocks: the cached bitmap's and the one its successor is rendered into. Declared
    // before the bitmap, so that they are destroyed after it.
    std::array<PixelBlock, 2> m_pixels;
    ScopedPdfBitmap m_bitmap;
    QSize m_bitmapSize{0, 0};
    double m_pageWidth = 0;
    double m_pageHeight = 0;
};
