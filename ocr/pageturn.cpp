/*
 * Builds a quarter-turned or half-size copy of a grey page, reading the source rows top to bottom.
 * Each function writes the result's size and dpi before allocating its pixels, so after false the
 * result is unusable. Source and result must be different pages.
 */
#include "ocr/pageturn.h"

#include <algorithm>
#include <cstring>

bool TurnGreyPage(const GreyPage& page, int degrees, GreyPage& turned)
{
    const int w = page.width;
    const int h = page.height;
    const bool sideways = degrees == 90 || degrees == 270;
    turned.width = sideways ? h : w;
    turned.height = sideways ? w : h;
    turned.dpi = page.dpi;
    if (!turned.pixels.Allocate(page.pixels.size(), 0xFF))
        return false;
    const std::uint8_t* from = page.pixels.data();
    std::uint8_t* to = turned.pixels.data();
    const std::size_t tw = std::size_t(turned.width);
    // Rows are packed without padding: pixel (x, y) stands at y * width + x. In a 3 by 2 page
    // turned by 90, (0, 0) goes to (1, 0), index 1.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = from + std::size_t(y) * std::size_t(w);
        switch (degrees) {
        case 90:  // (x, y) goes to (h - 1 - y, x)
            for (int x = 0; x < w; ++x)
                to[std::size_t(x) * tw + std::size_t(h - 1 - y)] = row[x];
            break;
        case 180:
            for (int x = 0; x < w; ++x)
                to[std::size_t(h - 1 - y) * tw + std::size_t(w - 1 - x)] = row[x];
            break;
        case 270:  // (x, y) goes to (y, w - 1 - x)
            for (int x = 0; x < w; ++x)
                to[std::size_t(w - 1 - x) * tw + std::size_t(y)] = row[x];
            break;
        default:
            std::memcpy(to + std::size_t(y) * tw, row, std::size_t(w));
            break;
        }
    }
    return true;
}

bool HalveGreyPage(const GreyPage& page, GreyPage& half)
{
    // Integer division drops an odd last column or row: 5 by 3 becomes 2 by 1.
    half.width = page.width / 2;
    half.height = page.height / 2;
    half.dpi = std::max(1, page.dpi / 2);
    if (half.width == 0 || half.height == 0
        || !half.pixels.Allocate(std::size_t(half.width) * std::size_t(half.height), 0xFF))
        return false;
    const std::size_t w = std::size_t(page.width);
    for (int y = 0; y < half.height; ++y) {
        const std::uint8_t* top = page.pixels.data() + std::size_t(2 * y) * w;
        const std::uint8_t* bottom = top + w;
        std::uint8_t* out = half.pixels.data() + std::size_t(y) * std::size_t(half.width);
        // Adding 2 rounds to nearest: a sum of 3 gives 1, not 0.
        for (int x = 0; x < half.width; ++x)
            out[x] = std::uint8_t((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) / 4);
    }
    return true;
}
