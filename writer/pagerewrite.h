// Replaces stretches of a page's text in place: the old characters leave the page's objects, the
// new ones take their position, size, colour and render mode.
#pragma once

#include "pdfium/fpdf.h"
#include "writer/fontcodes.h"

#include <QString>
#include <QStringList>

#include <cstdint>

#include <functional>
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

// A font new text is set in where the original's cannot draw it: loaded from a file of our own,
// so that its glyphs are known by their codes (PDFium encodes no character beyond the Basic
// Multilingual Plane from text).
struct FallbackFace {
    FPDF_FONT font = nullptr;
    // The codes of text's glyphs and its width in thousandths of the font size; false when the
    // font lacks one of them.
    std::function<bool(const QString& text, std::vector<uint32_t>& codes, double& width)> glyphs;
};

// Gives the font that draws the new text, a sans-serif one where sans is true (where one draws
// it all), loaded on the first call; a null font if it cannot be.
using FallbackFont = std::function<FallbackFace(bool sans, const QString& text)>;

// Whether font is a sans-serif (Gothic) face: by the family its name gives, else by its
// descriptor's flags (not serif, not symbolic). Unknown faces count as serif.
bool IsSansSerif(FPDF_FONT font);

struct RewriteMode {
    bool fallbackOnly = false;  // all new text in the fallback font
    // Every text object of the page set anew from its characters, not only those the edit
    // touches: content generation writes a parsed object's codes without the character and word
    // spacing (Tc, Tw) that placed its glyphs, a new object's with the positions it is given.
    bool allText = false;
};

// Applies edits to the loaded page's objects (not yet to its content). lines are the page's lines
// as its text page numbered them. New text is set in the font of the characters it replaces when
// that font draws all of it, else (and always with fallbackOnly) in the fallback font; a run
// wider than the stretch it replaces is narrowed down to 70 % of its width. Objects set anew keep
// their marked content; forms holding touched text are opened onto the page. Returns false for
// what cannot be rewritten in place (text inside a form that is a transparency group, characters
// without Unicode in a touched object, inserted lines that would leave the page); the page must
// then be reloaded. changed gets the rectangles, in page coordinates, where
// the page may look different: characters taken away or moved, and new text.
// codes serves every page of the document.
bool RewritePageText(FPDF_DOCUMENT document, FPDF_PAGE page, const std::vector<SourceLine>& lines,
                     const PageEdits& edits, const FallbackFont& fallback, FontCodes& codes, RewriteMode mode,
                     std::vector<FS_RECTF>& changed);

