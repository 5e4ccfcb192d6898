// Edits the text of one page in its content streams: the operators that draw changed characters
// are written again with the kept glyphs' codes and kerning, the new glyphs where the old ones
// stood and a displacement that keeps the rest of the line in place. Every other byte stays.
#pragma once

#include "contentedit/refusal.h"
#include "pdfium/fpdf.h"
#include "writer/fontcodes.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A rebuilt line of the page with the text page character index of each UTF-16 unit.
struct SourceLine {
    QString text;
    std::vector<int> sources;
};

struct PageEdits {
    // Units [from, to) of line become text; an empty text deletes them.
    struct Run {
        int line;
        int from;
        int to;
        QString text;
    };
    // New lines after line anchor, at its pitch (before it with above).
    struct Insertion {
        int anchor;
        bool above;
        QStringList texts;
    };
    std::vector<Run> runs;
    std::vector<Insertion> insertions;
};

// A font of the document being written that new text is set in where the original's cannot draw
// it. Its codes are two bytes, its glyphs' numbers.
struct FallbackFace {
    QPDFObjectHandle font;          // along a line
    QPDFObjectHandle verticalFont;  // the same glyphs down a column
    // The codes of text's glyphs and its width in thousandths of the font size; false when the
    // font lacks one of them.
    std::function<bool(const QString& text, std::vector<std::uint32_t>& codes, double& width)> glyphs;
};

// Gives the face that draws text, a sans-serif one where sans is true and one draws it all; an
// empty face when none does.
using FallbackFont = std::function<FallbackFace(bool sans, const QString& text)>;

// Whether a font's base name names a sans-serif family (true), a serif one (false), or neither.
std::optional<bool> SansSerifByName(const QString& baseName);

// Whether font is a sans-serif (Gothic) face: by the family its name gives, else by its
// descriptor's flags (not serif, not symbolic). Unknown faces count as serif.
bool IsSansSerif(FPDF_FONT font);

// New visible text: where it stands, and the colour it draws with (0xRRGGBB).
struct AddedText {
    FS_RECTF box{};
    std::uint32_t colour = 0;
};

struct PageEditResult {
    PageRefusal refusal = PageRefusal::None;
    // Where the page may look different, in page coordinates: the boxes of characters taken away
    // or moved, and of new text.
    std::vector<FS_RECTF> changed;
    // Where new visible text stands: each must draw some ink.
    std::vector<AddedText> added;
    // The kept glyphs of the operators written again: in place to a hundredth of a point, yet
    // drawn where the numbers round otherwise, a fraction of a pixel over.
    std::vector<FS_RECTF> kept;
    // The text page characters the edit took away, and each new text by the character it stands
    // in place of.
    std::vector<int> removedChars;
    std::vector<std::pair<int, QString>> newTextAt;
};

// Applies edits to qpdfPage, the page of the document being written whose original PDFium has
// loaded as page; lines are the page's lines as its text page numbered them. New text is set in
// the font of the characters it replaces where that font has codes for all of it and draws it,
// else in a fallback; a replacement wider than the room it has is narrowed down to 70 % and the
// rest of its line moved along where that stays inside one operator, else refused. qpdfPage is
// changed only when the result has no refusal. codes serves every page of the document.
PageEditResult EditPageContent(QPDF& qpdf, QPDFObjectHandle qpdfPage, FPDF_PAGE page,
                               const std::vector<SourceLine>& lines, const PageEdits& edits,
                               const FallbackFont& fallback, FontCodes& codes);
