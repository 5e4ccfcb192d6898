#pragma once

#include "pdfium/fpdf.h"

#include <QList>
#include <QString>

#include <set>
#include <vector>

// Rebuilds the lines of one page from character origins: a character joins the nearest line
// whose running-mean baseline lies less than 2.0 units away (the line created first on a tie),
// else it starts a new line. Lines run from the top of the page down, characters left to right.
class PageLineBuilder {
public:
    // Coordinates beyond this magnitude are clamped, so that gaps stay finite and small enough
    // for integer arithmetic; a real page never comes near it.
    static constexpr double kCoordinateLimit = 1.0e6;
    // One vertical gap adds at most this many empty lines.
    static constexpr int kMaxEmptyLinesPerGap = 200;

    // Adds one character. Codes 0, LF and CR and non-finite coordinates are dropped; a code
    // beyond U+10FFFF comes out as U+FFFD.
    void Add(unsigned code, double x, double y);

    // Bounds the empty lines of gaps that reach outside the page's box, bottom to top: together
    // they add at most the page height / 15, as many as text spread over the page could give.
    // Gaps between two lines inside the box keep the rule above, and inside the box those add up
    // to no more than that either.
    void SetPageBox(double bottom, double top);

    // Appends the page's lines to text, joined by CR LF plus the empty lines of large gaps.
    void AppendTo(QString& text);

    bool IsEmpty() const { return m_lines.empty(); }

private:
    struct PlacedChar {
        unsigned code;
        double x;
    };
    struct TextLine {
        double y;
        std::vector<PlacedChar> chars;
    };
    struct ByHeight {
        double y;
        int line;  // index into m_lines, which is creation order
        bool operator<(const ByHeight& other) const { return y < other.y || (y == other.y && line < other.line); }
    };
    using HeightIndex = std::set<ByHeight>;

    // The entry of the line a character at y joins, or end() for none.
    HeightIndex::const_iterator FindNearestLine(double y) const;

    bool Inside(double y) const { return y >= m_boxBottom && y <= m_boxTop; }

    std::vector<TextLine> m_lines;
    bool m_bounded = false;
    double m_boxBottom = 0;
    double m_boxTop = 0;
    int m_outsideBudget = 0;
    // Ascending y: a faster lookup with the linear scan's result. A tree, because lines arrive in
    // any order (top to bottom most often) and a sorted array would move half its entries for each.
    HeightIndex m_byHeight;
};

// Appends the text of one loaded page (its lines, without the separator) to text.
void AppendPageText(FPDF_PAGE page, QString& text);

// The text of every page of document, pages separated by CR LF CR LF, with the start offset of
// each page in pageStarts. Pages that fail to load contribute nothing; there is no failure result.
void ExtractPdfText(FPDF_DOCUMENT document, QString& text, QList<int>& pageStarts);
