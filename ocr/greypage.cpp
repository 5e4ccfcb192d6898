#include "ocr/greypage.h"

#include "render/pagerenderer.h"
#include "pdfium/scoped.h"

#include <algorithm>
#include <cmath>

namespace {

// The resolution at which a page of width x height points stays within the pixel limits.
double FittingDpi(double width, double height)
{
    double dpi = kRecognitionDpi;
    const double pixels = width * height * (dpi / 72.0) * (dpi / 72.0);
    if (pixels > kMaxPagePixels)
        dpi *= std::sqrt(kMaxPagePixels / pixels);
    const double side = std::max(width, height) * dpi / 72.0;
    if (side > kMaxPageSide)
        dpi *= kMaxPageSide / side;
    return dpi;
}

}  // namespace

bool RenderGreyPage(FPDF_DOCUMENT document, int index, GreyPage& page, std::chrono::milliseconds limit)
{
    ScopedPdfPage pdfPage(FPDF_LoadPage(document, index));
    if (!pdfPage)
        return false;
    const double width = FPDF_GetPageWidth(pdfPage.get());
    const double height = FPDF_GetPageHeight(pdfPage.get());
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)))
        return false;
    const double dpi = FittingDpi(width, height);
    const int pixelWidth = std::max(1, int(std::lround(width * dpi / 72.0)));
    const int pixelHeight = std::max(1, int(std::lround(height * dpi / 72.0)));

    // PDFium renders straight into the page's own grey pixels: no colour bitmap four times the
    // size, no conversion pass.
    page.pixels.assign(size_t(pixelWidth) * size_t(pixelHeight), 0xFF);
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(pixelWidth, pixelHeight, FPDFBitmap_Gray, page.pixels.data(), pixelWidth));
    if (!bitmap) {
        page.pixels = {};
        return false;
    }
    if (!PageRenderer::DrawWithinTimeLimit(bitmap.get(), pdfPage.get(), pixelWidth, pixelHeight, limit)) {
        page.pixels = {};
        return false;
    }
    page.width = pixelWidth;
    page.height = pixelHeight;
    page.dpi = std::max(1, int(std::lround(dpi)));
    return true;
}
