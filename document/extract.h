#pragma once

#include "document/emptylines.h"
#include "pdfium/fpdf.h"

#include <QList>
#include <QString>

#include <set>
#include <vector>

class FormValues;

// Rebuilds the lines of one page from character origins: a character joins the nearest line
// whose running-mean baseline lies less than 2.0 units away (the line created first on a tie),
// else it starts a new line. Lines run from the top of the page down, characters left to right.
class PageLineBuilder {
public:
    // Coordinates beyond this magnitude are clamped, so that gaps stay finite and small enough
    // for integer arithmetic; a real page never comes near it.
    static constexpr double kCoordinateLimit = 1.0e6;

    // Adds one character. Codes 0, LF and CR and non-finite coordinates are dropped; a code
    // beyond U+10FFFF comes out as U+FFFD. source is carried to AppendTo's sources. Characters
    // of different groups (the page's own text is group 0, a form value one of its own) that
    // meet on a line stand a space apart, of no source.
    void Add(unsigned code, double x, double y, int source = -1, int group = 0);

    // Bounds the empty lines of gaps that reach outside the page's box, bottom to top
    // (EmptyLineBudget).
    void SetPageBox(double bottom, double top) { m_budget.SetBox(bottom, top); }

    // Appends the page's lines to text, joined by CR LF plus the empty lines of large gaps; the
    // second form draws them from a budget the page shares with other parts of its text. With
    // sources, each appended UTF-16 unit gets its character's source there (-1 for line breaks).
    void AppendTo(QString& text, std::vector<int>* sources = nullptr) { AppendTo(text, m_budget, sources); }
    void AppendTo(QString& text, EmptyLineBudget& budget, std::vector<int>* sources = nullptr);

    // A line made elsewhere (a table's row of several lines), placed among the rebuilt lines by
    // its top baseline y, the gap to the next line counted from its bottom one; no character
    // joins it.
    void AddFixedLine(const QString& line, double y, double bottom);

    bool IsEmpty() const { return m_lines.empty(); }

private:
    struct PlacedChar {
        unsigned code;
        double x;
        int source;
        int group;
    };
    struct TextLine {
        double y;
        std::vector<PlacedChar> chars;
        QString fixed;  // AddFixedLine's text, for a line without chars
        double bottom;  // the baseline the gap to the next line starts from
    };
    struct ByHeight {
        double y;
        int line;  // index into m_lines, which is creation order
        bool operator<(const ByHeight& other) const { return y < other.y || (y == other.y && line < other.line); }
    };
    using HeightIndex = std::set<ByHeight>;

    // The entry of the line a character at y joins, or end() for none.
    HeightIndex::const_iterator FindNearestLine(double y) const;

    std::vector<TextLine> m_lines;
    EmptyLineBudget m_budget;
    // Ascending y: a faster lookup with the linear scan's result. A tree, because lines arrive in
    // any order (top to bottom most often) and a sorted array would move half its entries for each.
    HeightIndex m_byHeight;
};

// Appends code as UTF-16: a surrogate pair beyond the BMP, U+FFFD beyond U+10FFFF.
void AppendCodePoint(QString& text, unsigned code);

// Appends the text of one loaded page (its lines, without the separator) to text. A page whose
// /Rotate turns text drawn turned upright is read as it is shown; every other page in its own
// coordinates. With readingOrder, a page set vertically (as it is read) or set in horizontal
// columns is read in column order; every other page comes out as rebuilt lines. Without it,
// readsVertically (when given) tells whether column order would read the page as set vertically.
// With forms, the page's form values and notes (formvalues.h) are read among its text, where
// they are drawn.
void AppendPageText(FPDF_PAGE page, QString& text, bool readingOrder = false, bool* readsVertically = nullptr,
                    FormValues* forms = nullptr);

// The rebuilt lines of a loaded text page, as AppendPageText gives them without readingOrder, with the text
// page's character index of every UTF-16 unit in sources (-1 for line breaks, FormValueSource for
// the units of form values).
void AppendPageLines(FPDF_PAGE page, FPDF_TEXTPAGE textPage, QString& text, std::vector<int>& sources,
                     FormValues* forms = nullptr);

// The text of every page of document, pages separated by CR LF CR LF, with the start offset of
// each page in pageStarts. Pages that fail to load contribute nothing; there is no failure result.
void ExtractPdfText(FPDF_DOCUMENT document, QString& text, QList<int>& pageStarts, bool readingOrder = false,
                    bool formValues = false);
