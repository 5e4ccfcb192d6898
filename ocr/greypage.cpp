/*
 * Provides grey pixel buffers and has PDFium draw a page into one: the page is laid out first,
 * since its size in pixels decides the allocation, and drawn over white.
 */
#include "ocr/greypage.h"

#include "render/pagerenderer.h"
#include "pdfium/scoped.h"

#include <algorithm>
#include <cmath>
#include <new>

bool GreyPixels::Allocate(std::size_t size, std::uint8_t fill)
{
    m_bytes.reset(new (std::nothrow) std::uint8_t[size]);
    // After a failed allocation the size is 0, so at() returns 0 without touching the null
    // pointer.
    m_size = m_bytes ? size : 0;
    if (!m_bytes)
        return false;
    std::fill_n(m_bytes.get(), size, fill);
    return true;
}

bool RenderGreyPage(FPDF_DOCUMENT document, int index, GreyPage& page, std::chrono::milliseconds limit)
{
    ScopedPdfPage pdfPage(FPDF_LoadPage(document, index));
    if (!pdfPage)
        return false;
    GreyLayout layout;
    if (!LayOutGreyPage(FPDF_GetPageWidth(pdfPage.get()), FPDF_GetPageHeight(pdfPage.get()), layout))
        return false;
    const int pixelWidth = layout.width;
    const int pixelHeight = layout.height;

    // PDFium renders straight into the page's own grey pixels: no colour bitmap four times the
    // size, no conversion pass.
    if (!page.pixels.Allocate(size_t(pixelWidth) * size_t(pixelHeight), 0xFF))
        return false;
    // The bitmap borrows the buffer; its stride equals the width, so a row of 2480 pixels takes
    // 2480 bytes.
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(pixelWidth, pixelHeight, FPDFBitmap_Gray, page.pixels.data(), pixelWidth));
    if (!bitmap
        || PageRenderer::DrawWithinTimeLimit(bitmap.get(), pdfPage.get(), pixelWidth, pixelHeight, limit)
               != PageRenderer::Drawing::Done) {
        // The bitmap still points into the pixels, so it must go before they are freed.
        bitmap.reset();
        page.pixels = GreyPixels();
        return false;
    }
    page.width = pixelWidth;
    page.height = pixelHeight;
    page.dpi = layout.dpi;
    return true;
}
