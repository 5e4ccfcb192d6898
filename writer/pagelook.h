// Whether a rewritten page still looks as it did. Content generation writes a page's objects
// anew and can drop what it cannot express (colours outside RGB, shadings, forms that borrow the
// page's resources); the text reads back the same, so only the drawn page tells.
#pragma once

#include "pdfium/fpdf.h"

#include <QByteArray>

#include <vector>

// A page drawn small in grey and blurred, so that anti-aliasing at glyph edges and the rounding
// of positions that content generation brings stay below the difference that counts.
struct PageLook {
    int width = 0;
    int height = 0;
    QByteArray grey;  // one byte a pixel, rows without padding, compressed (pages are mostly white)
};

// Draws page (without its annotations, which a rewrite leaves alone). False when no bitmap can
// be made for it.
bool DrawPageLook(FPDF_PAGE page, PageLook& look);

// Whether after, the same page drawn from the saved file, looks like before everywhere but in and
// near the rectangles (page coordinates) that the edit changed.
bool LooksAlike(FPDF_PAGE page, const PageLook& before, const PageLook& after, const std::vector<FS_RECTF>& changed);
