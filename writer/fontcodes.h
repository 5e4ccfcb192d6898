// What each code of a page's fonts reads as. A kept character is best set again by the code it
// was drawn with, but PDFium tells a character's Unicode, not its code, and cannot always turn
// the Unicode back into the code: a ligature reads as its letters, a broken mapping gives several
// codes one character or a character no code. Reading what every code gives answers it.
#pragma once

#include "pdfium/fpdf.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// One for a document: what a font's codes read as is learnt once, on the first page that needs it.
class FontCodes {
public:
    explicit FontCodes(FPDF_DOCUMENT document) : m_document(document) {}

    // The single-byte code of font that reads as text (one glyph's characters): the only one, or
    // for a space 32 of several. None when no code does, or several do (glyphs that may differ).
    // Codes not learnt yet are read on page, which holds the probes for no longer than that.
    std::optional<std::uint32_t> CodeOf(FPDF_PAGE page, FPDF_FONT font, const QString& text);

private:
    // A font closed with its last page may leave its handle to another: a book is kept with the
    // name of the font it was learnt for.
    struct Book {
        QByteArray font;
        std::map<QString, std::vector<std::uint32_t>> codes;
    };
    Book Learn(FPDF_PAGE page, FPDF_FONT font);
    std::vector<QString> Read(FPDF_PAGE page, FPDF_FONT font, const std::vector<std::vector<std::uint32_t>>& sequences);

    FPDF_DOCUMENT m_document;
    std::map<FPDF_FONT, Book> m_books;
};
