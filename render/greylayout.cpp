/*
 * Chooses the pixel size and resolution for a page, lowering the resolution when the pixel count
 * or longer side is too large.
 */
#include "render/greylayout.h"

#include <algorithm>
#include <cmath>

bool LayOutGreyPage(double width, double height, GreyLayout& layout)
{
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height)))
        return false;
    double dpi = kRecognitionDpi;
    const double pixels = width * height * (dpi / 72.0) * (dpi / 72.0);
    // Pixels grow with the square of the resolution: 96 million, four times the limit, halves 300
    // dpi to 150.
    if (pixels > kMaxPagePixels)
        dpi *= std::sqrt(kMaxPagePixels / pixels);
    const double side = std::max(width, height) * dpi / 72.0;
    if (side > kMaxPageSide)
        dpi *= kMaxPageSide / side;
    layout.width = std::max(1, int(std::lround(width * dpi / 72.0)));
    layout.height = std::max(1, int(std::lround(height * dpi / 72.0)));
    layout.dpi = std::max(1, int(std::lround(dpi)));
    return true;
}
