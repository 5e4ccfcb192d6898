// A PDF page rendered for recognition: 8-bit grey, one byte a pixel, rows without padding.
#pragma once

#include "pdfium/fpdf.h"

#include <chrono>
#include <cstdint>
#include <vector>

struct GreyPage {
    int width = 0;
    int height = 0;
    int dpi = 0;  // the resolution the page was rendered at, lowered for huge pages
    std::vector<uint8_t> pixels;
};

constexpr int kRecognitionDpi = 300;
// A3 at 300 dpi fits; larger pages are rendered at a lower resolution, which keeps one page's
// memory in the engine bounded.
constexpr double kMaxPagePixels = 24.0e6;
// The engine keeps coordinates in 16 bits.
constexpr int kMaxPageSide = 30000;

// A page at 300 dpi has several times the pixels the page view draws; real pages still take
// well under a second.
constexpr std::chrono::milliseconds kRecognitionRenderLimit{10000};

// Renders page index of document at 300 dpi (less for huge pages) in grey. False when the page
// does not load, has no area, the bitmap cannot be made or drawing takes longer than limit. Call
// on the document's thread.
bool RenderGreyPage(FPDF_DOCUMENT document, int index, GreyPage& page,
                    std::chrono::milliseconds limit = kRecognitionRenderLimit);
