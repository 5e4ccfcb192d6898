#include "ocr/greypage.h"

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

bool RenderGreyPage(FPDF_DOCUMENT document, int index, GreyPage& page)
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

    ScopedPdfBitmap bitmap(FPDFBitmap_Create(pixelWidth, pixelHeight, 0));
    if (!bitmap)
        return false;
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, pixelWidth, pixelHeight, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap.get(), pdfPage.get(), 0, 0, pixelWidth, pixelHeight, 0, FPDF_ANNOT);

    const auto* source = static_cast<const uint8_t*>(FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = FPDFBitmap_GetStride(bitmap.get());
    if (!source || stride < pixelWidth * 4)
        return false;
    page.width = pixelWidth;
    page.height = pixelHeight;
    page.dpi = std::max(1, int(std::lround(dpi)));
    page.pixels.resize(size_t(pixelWidth) * size_t(pixelHeight));
    uint8_t* out = page.pixels.data();
    for (int y = 0; y < pixelHeight; ++y) {
        const uint8_t* row = source + size_t(y) * size_t(stride);
        for (int x = 0; x < pixelWidth; ++x, row += 4)  // B, G, R, unused
            *out++ = uint8_t((row[0] * 29 + row[1] * 150 + row[2] * 77) >> 8);
    }
    return true;
}
