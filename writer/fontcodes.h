// What each code of a page's fonts reads as. A kept character is best set again by the code it
// was drawn with, but PDFium tells a character's Unicode, not its code, and cannot always turn
// the Unicode back into the code: a ligature reads as its letters, a broken mapping gives several
// codes one character or a character no code. Reading what every code gives answers it.
#pragma once

#include "pdfium/fpdf.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class FontCodes {
public:
    // Codes are read on page, which holds the probes for no longer than that.
    FontCodes(FPDF_DOCUMENT document, FPDF_PAGE page) : m_document(document), m_page(page) {}

    // The single-byte code of font that reads as text (one glyph's characters): the only one, or
    // for a space 32 of several. None when no code does, or several do (glyphs that may differ).
    std::optional<std::uint32_t> CodeOf(FPDF_FONT font, const QString& text);

private:
    using Book = std::map<QString, std::vector<std::uint32_t>>;
    Book Learn(FPDF_FONT font);
    std::vector<QString> Read(FPDF_FONT font, const std::vector<std::vector<std::uint32_t>>& sequences);

    FPDF_DOCUMENT m_document;
    FPDF_PAGE m_page;
    std::map<FPDF_FONT, Book> m_books;
};
