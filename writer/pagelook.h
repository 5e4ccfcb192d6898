// Whether an edited page still looks as it did outside the edit. The edit changes only the
// operators that draw changed characters; a glyph drawn blank, a kept character moved or a
// colour lost shows only in the drawn page, not in its text.
#pragma once

#include "pdfium/fpdf.h"

#include <QByteArray>

#include <cstdint>

#include <vector>

// A page drawn at 100 dpi (less for pages too large for that) in colour, BGRx rows without padding.
struct PageLook {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// Draws page (without its annotations, which an edit leaves alone). False when no bitmap can be
// made for it.
bool DrawPageLook(FPDF_PAGE page, PageLook& look);

// Whether after, the same page drawn from the saved file, looks like before everywhere but in and
// just around the rectangles (page coordinates) that the edit changed: no pixel elsewhere may
// differ by more than anti-aliasing does, but in the rectangles of kept glyphs by as much as a
// glyph set a fraction of a pixel over.
bool LooksAlike(FPDF_PAGE page, const PageLook& before, const PageLook& after, const std::vector<FS_RECTF>& changed,
                const std::vector<FS_RECTF>& kept = {});

// Whether the page as drawn in look has ink in rect (page coordinates): pixels that stand apart
// from the colour most of the rectangle has, by half as much as colour (0xRRGGBB, the text's) does
// at most. New text drawn blank (a code without a glyph) has none.
bool HasInk(FPDF_PAGE page, const PageLook& look, const FS_RECTF& rect, std::uint32_t colour);
