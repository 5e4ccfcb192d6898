/*
 * Turns one PDF page into the grey pixels the recognition engine reads. RenderGreyPage loads the
 * page, takes its resolution from FittingDpi, allocates the buffer and lets PDFium draw into it.
 * The page's width, height and dpi are set last, so they describe a finished drawing. When the
 * drawing fails or runs out of time, the pixels are emptied again.
 */
#include "ocr/greypage.h"

#include "render/pagerenderer.h"
#include "pdfium/scoped.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The resolution at which a page of width x height points stays within the pixel limits.
double FittingDpi(double width, double height)
{
    double dpi = kRecognitionDpi;
    // A page of 1191 x 1684 points would need about 34.8 million pixels at 300 dpi; 300 *
    // sqrt(24.0 / 34.8) lowers it to about 249 dpi.
    const double pixels = width * height * (dpi / 72.0) * (dpi / 72.0);
    if (pixels > kMaxPagePixels)
        dpi *= std::sqrt(kMaxPagePixels / pixels);
    // Measured with the dpi already lowered above. A strip of 50 x 14400 points passes the pixel
    // limit but would be 60000 pixels long, so it drops to 150 dpi.
    const double side = std::max(width, height) * dpi / 72.0;
    if (side > kMaxPageSide)
        dpi *= kMaxPageSide / side;
    return dpi;
}

}  // namespace

bool GreyPixels::Allocate(std::size_t size, std::uint8_t fill)
{
    m_bytes.reset(new (std::nothrow) std::uint8_t[size]);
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
    const double width = FPDF_GetPageWidth(pdfPage.get());
    const double height = FPDF_GetPageHeight(pdfPage.get());
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)))
        return false;
    const double dpi = FittingDpi(width, height);
    const int pixelWidth = std::max(1, int(std::lround(width * dpi / 72.0)));
    const int pixelHeight = std::max(1, int(std::lround(height * dpi / 72.0)));

    // PDFium renders straight into the page's own grey pixels: no colour bitmap four times the
    // size, no conversion pass.
    if (!page.pixels.Allocate(size_t(pixelWidth) * size_t(pixelHeight), 0xFF))
        return false;
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(pixelWidth, pixelHeight, FPDFBitmap_Gray, page.pixels.data(), pixelWidth));
    if (!bitmap
        || PageRenderer::DrawWithinTimeLimit(bitmap.get(), pdfPage.get(), pixelWidth, pixelHeight, limit)
               != PageRenderer::Drawing::Done) {
        // The bitmap points into the page's pixels, so it must go before they are freed.
        bitmap.reset();
        page.pixels = GreyPixels();
        return false;
    }
    page.width = pixelWidth;
    page.height = pixelHeight;
    page.dpi = std::max(1, int(std::lround(dpi)));
    return true;
}
