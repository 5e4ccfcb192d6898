// A PDF page rendered for recognition: 8-bit grey, one byte a pixel, rows without padding.
#pragma once

#include "pdfium/fpdf.h"
#include "render/greylayout.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

// Pixel memory taken without throwing, so that a page too large for the memory left is a page
// that could not be rendered. Read like a vector of bytes.
class GreyPixels {
public:
    // size bytes, each set to fill; false, and empty, when the memory cannot be had.
    bool Allocate(std::size_t size, std::uint8_t fill);

    const std::uint8_t* data() const { return m_bytes.get(); }
    std::uint8_t* data() { return m_bytes.get(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::uint8_t at(std::size_t i) const { return i < m_size ? m_bytes[i] : 0; }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_size = 0;
};

struct GreyPage {
    int width = 0;
    int height = 0;
    int dpi = 0;  // the resolution the page was rendered at, lowered for huge pages
    GreyPixels pixels;
};

// Renders page index of document at 300 dpi (less for huge pages) in grey. False when the page
// does not load, has no area, its pixels or the bitmap cannot be made, PDFium reports the drawing
// failed or it takes longer than limit. Call on the document's thread.
bool RenderGreyPage(FPDF_DOCUMENT document, int index, GreyPage& page,
                    std::chrono::milliseconds limit = kRecognitionRenderLimit);
