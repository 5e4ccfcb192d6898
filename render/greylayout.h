// The size at which a page is drawn in grey for character recognition, shared by the window's
// drawing process and the tool's own drawing.
#pragma once

#include <chrono>

constexpr int kRecognitionDpi = 300;
// A3 at 300 dpi fits; larger pages are rendered at a lower resolution, which keeps one page's
// memory in the engine bounded.
constexpr double kMaxPagePixels = 24.0e6;
// The engine keeps coordinates in 16 bits.
constexpr int kMaxPageSide = 30000;

// A page at 300 dpi has several times the pixels the page view draws; real pages still take
// well under a second.
constexpr std::chrono::milliseconds kRecognitionRenderLimit{10000};

struct GreyLayout {
    int width = 0;
    int height = 0;
    int dpi = 0;
};

// The pixels of a page of width x height points at 300 dpi, less for huge pages; false when the
// page has no usable size.
bool LayOutGreyPage(double width, double height, GreyLayout& layout);
