#include "document/columns.h"

#include "document/extract.h"

#include <algorithm>
#include <cmath>

namespace {

// Sizes in ems: of the character's line height, the larger of two.
constexpr double kSizeRatio = 1.5;          // two characters of one size differ by less than this
constexpr double kColumnDrift = 0.2;        // a step down a column stays this close to its centre line
constexpr double kShortestStep = 0.45;      // half-width kana and punctuation of proportional fonts
constexpr double kLongestStep = 1.3;        // letter spacing; horizontal lines are set wider apart
constexpr double kBaselineDrift = 0.2;      // a step along a horizontal piece stays on its baseline
constexpr double kWordGap = 1.0;            // a wider gap ends a horizontal piece
constexpr double kColumnWidth = 1.6;        // a horizontal piece this narrow is set across a column
constexpr double kColumnTolerance = 0.5;    // half an em: columns cannot be nearer than one em
constexpr double kBandGap = 1.5;            // an empty strip this high across the page ends a band
constexpr double kTierGap = 0.5;            // so does a lower one that tiers of columns meet at
constexpr double kTierReach = 1.0;          // a column ends or starts at such a strip within this
constexpr int kTierColumns = 3;             // columns that meet a strip from each side, for tiers
constexpr double kSpaceGap = 0.5;           // a step this much longer than a column's usual one is a space
constexpr int kShortestColumnRun = 3;

struct Glyph {
    unsigned code;
    double x;
    double y;
    double left;
    double right;
    double bottom;
    double top;
    bool upright;

    double CentreX() const { return left + (right - left) / 2; }
    double CentreY() const { return bottom + (top - bottom) / 2; }
    double Em() const { return top - bottom; }
};

double Bounded(double v)
{
    return std::clamp(v, -PageLineBuilder::kCoordinateLimit, PageLineBuilder::kCoordinateLimit);
}

// The characters the line rebuild would keep, with finite, bounded, ordered boxes. A box that
// is not finite shrinks to the origin.
bool Kept(const PageChar& c)
{
    return c.code != 0 && c.code != 10 && c.code != 13 && std::isfinite(c.x) && std::isfinite(c.y);
}

// A kept character with its box bounded; a box that is not finite shrinks to the origin.
Glyph MakeGlyph(const PageChar& c)
{
    Glyph g{c.code, Bounded(c.x), Bounded(c.y), 0, 0, 0, 0, c.upright};
    if (std::isfinite(c.left) && std::isfinite(c.right) && std::isfinite(c.bottom) && std::isfinite(c.top)) {
        g.left = Bounded(std::min(c.left, c.right));
        g.right = Bounded(std::max(c.left, c.right));
        g.bottom = Bounded(std::min(c.bottom, c.top));
        g.top = Bounded(std::max(c.bottom, c.top));
    } else {
        g.left = g.right = g.x;
        g.bottom = g.top = g.y;
        g.upright = false;
    }
    return g;
}

std::vector<Glyph> Sanitize(const std::vector<PageChar>& chars)
{
    std::vector<Glyph> glyphs;
    glyphs.reserve(chars.size());
    for (const PageChar& c : chars) {
        if (Kept(c))
            glyphs.push_back(MakeGlyph(c));
    }
    return glyphs;
}

// The larger em of two upright characters of one size; 0 when they are not.
double CommonEm(const Glyph& a, const Glyph& b)
{
    if (!a.upright || !b.upright)
        return 0.0;
    const double ea = a.Em();
    const double eb = b.Em();
    if (!(ea > 0.0) || !(eb > 0.0) || ea >= kSizeRatio * eb || eb >= kSizeRatio * ea)
        return 0.0;
    return std::max(ea, eb);
}

bool StepsDown(const Glyph& a, const Glyph& b)
{
    const double em = CommonEm(a, b);
    if (em == 0.0)
        return false;
    const double drop = a.CentreY() - b.CentreY();
    return std::fabs(b.CentreX() - a.CentreX()) <= kColumnDrift * em && drop >= kShortestStep * em
        && drop <= kLongestStep * em;
}

bool StepsRight(const Glyph& a, const Glyph& b)
{
    const double em = CommonEm(a, b);
    if (em == 0.0)
        return false;
    return std::fabs(b.y - a.y) <= kBaselineDrift * em && b.x > a.x && b.left - a.right <= kWordGap * em;
}

// Indices of the characters that carry the page's shape: spaces are often generated and
// placed loosely.
std::vector<int> Visible(const std::vector<Glyph>& glyphs)
{
    std::vector<int> visible;
    visible.reserve(glyphs.size());
    for (int i = 0; i < int(glyphs.size()); ++i) {
        if (glyphs[i].code != ' ')
            visible.push_back(i);
    }
    return visible;
}

// A single character, or a horizontal piece, placed on the page as one.
struct Unit {
    std::vector<int> glyphs;  // in text order
    double left;
    double right;
    double bottom;
    double top;
    double em;
    bool wide = false;   // a horizontal piece wider than a column
    bool blank = false;  // a lone space: placed loosely, it sets nothing and its gap speaks for it

    double CentreX() const { return left + (right - left) / 2; }
    double CentreY() const { return bottom + (top - bottom) / 2; }
};

Unit MakeUnit(const std::vector<Glyph>& glyphs, std::vector<int> members)
{
    const Glyph& first = glyphs[members.front()];
    Unit unit{{}, first.left, first.right, first.bottom, first.top, first.Em()};
    for (const int i : members) {
        const Glyph& g = glyphs[i];
        unit.left = std::min(unit.left, g.left);
        unit.right = std::max(unit.right, g.right);
        unit.bottom = std::min(unit.bottom, g.bottom);
        unit.top = std::max(unit.top, g.top);
        unit.em = std::max(unit.em, g.Em());
    }
    unit.wide = members.size() > 1 && unit.right - unit.left > kColumnWidth * unit.em;
    unit.blank = members.size() == 1 && first.code == ' ';
    unit.glyphs = std::move(members);
    return unit;
}

// Horizontal pieces (runs of characters stepping right, with the spaces between them), and every
// other character on its own.
std::vector<Unit> MakeUnits(const std::vector<Glyph>& glyphs)
{
    const std::vector<int> visible = Visible(glyphs);
    std::vector<int> pieceStart(glyphs.size(), -1);  // for a piece's members: its first index
    for (std::size_t k = 1; k < visible.size(); ++k) {
        const int a = visible[k - 1];
        const int b = visible[k];
        if (!StepsRight(glyphs[a], glyphs[b]))
            continue;
        const int start = pieceStart[a] >= 0 ? pieceStart[a] : a;
        for (int i = a; i <= b; ++i)
            pieceStart[i] = start;
    }
    std::vector<Unit> units;
    for (int i = 0; i < int(glyphs.size());) {
        std::vector<int> members{i};
        int next = i + 1;
        if (pieceStart[i] == i) {
            while (next < int(glyphs.size()) && pieceStart[next] == i)
                members.push_back(next++);
        }
        units.push_back(MakeUnit(glyphs, std::move(members)));
        i = next;
    }
    return units;
}

double MedianEm(const std::vector<Unit>& units)
{
    std::vector<double> ems;
    for (const Unit& unit : units) {
        if (unit.em > 0.0 && !unit.blank)
            ems.push_back(unit.em);
    }
    if (ems.empty())
        return 0.0;
    auto middle = ems.begin() + std::ptrdiff_t(ems.size() / 2);
    std::nth_element(ems.begin(), middle, ems.end());
    return *middle;
}

struct Band {
    std::vector<int> units;
    double bottom;
    double top;
};

// How many columns of band end at its bottom edge (or start at its top edge): units within
// kTierReach of the edge with another unit one step further into the band on their centre line.
int ColumnsAtEdge(const std::vector<Unit>& units, const Band& band, bool bottom, double em)
{
    const double reach = (kTierReach + kLongestStep) * em;
    std::vector<int> near;
    for (const int u : band.units) {
        const Unit& unit = units[u];
        if (!unit.wide && (bottom ? unit.bottom <= band.bottom + reach : unit.top >= band.top - reach))
            near.push_back(u);
    }
    // By centre line, so that each end looks at its column's units only.
    std::sort(near.begin(), near.end(), [&](int a, int b) { return units[a].CentreX() < units[b].CentreX(); });
    int count = 0;
    for (const int u : near) {
        const Unit& end = units[u];
        if (bottom ? end.bottom > band.bottom + kTierReach * em : end.top < band.top - kTierReach * em)
            continue;
        const double drift = kColumnDrift * em;
        auto v = std::lower_bound(near.begin(), near.end(), end.CentreX() - drift,
                                  [&](int w, double x) { return units[w].CentreX() < x; });
        for (; v != near.end() && units[*v].CentreX() <= end.CentreX() + drift; ++v) {
            const double step = bottom ? units[*v].CentreY() - end.CentreY() : end.CentreY() - units[*v].CentreY();
            if (step >= kShortestStep * em && step <= kLongestStep * em) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// Whether the strip between upper and the strip lower below it is where two tiers of columns
// meet: at least kTierColumns columns of upper end at it and as many of lower start at it. A
// heading, a running head or a line of the masthead above the columns is no column that ends
// there. Only the strips next to it can reach it: the rest of a band lies further off.
bool TiersMeet(const std::vector<Unit>& units, const Band& upper, const Band& lower, double em)
{
    return ColumnsAtEdge(units, upper, true, em) >= kTierColumns && ColumnsAtEdge(units, lower, false, em) >= kTierColumns;
}

// Units grouped where an empty strip at least kBandGap ems high crosses the page, or one at
// least kTierGap high where tiers of columns meet, top first.
std::vector<Band> MakeBands(const std::vector<Unit>& units, double em)
{
    std::vector<int> order(units.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return units[a].top > units[b].top; });
    std::vector<Band> strips;  // split at every strip a tier could meet at
    for (const int i : order) {
        const Unit& unit = units[i];
        if (unit.blank)
            continue;
        if (strips.empty() || unit.top < strips.back().bottom - kTierGap * em) {
            strips.push_back({{i}, unit.bottom, unit.top});
            continue;
        }
        strips.back().units.push_back(i);
        strips.back().bottom = std::min(strips.back().bottom, unit.bottom);
    }
    std::vector<Band> bands;
    for (std::size_t k = 0; k < strips.size(); ++k) {
        const Band& strip = strips[k];
        if (bands.empty() || strip.top < bands.back().bottom - kBandGap * em
            || TiersMeet(units, strips[k - 1], strip, em)) {
            bands.push_back(strip);
            continue;
        }
        Band& band = bands.back();
        band.units.insert(band.units.end(), strip.units.begin(), strip.units.end());
        band.bottom = std::min(band.bottom, strip.bottom);
    }
    return bands;
}

struct Column {
    double x;  // running mean of the centre lines of the units that set it
    double em;
    int centred;  // how many units set x
    std::vector<int> units;
    double top = 0.0;
    double width = 0.0;  // of its widest unit
};

bool SameSize(double a, double b)
{
    return a < kSizeRatio * b && b < kSizeRatio * a;
}

// A character whose box is as wide as a column's characters but far lower (the boxes some fonts
// give （「、一 in vertical text) is set in that column, not beside it as ruby is, which is small
// both ways.
bool Flat(const Unit& unit, double em)
{
    return unit.glyphs.size() == 1 && unit.em < em && SameSize(unit.right - unit.left, em);
}

// Of one size, or one of them flat in a column of the other's: a column of flat marks alone
// has as yet the width of its characters' size.
bool FitsColumn(const Unit& unit, const Column& column)
{
    return SameSize(unit.em, column.em) || Flat(unit, column.em)
        || (column.em < unit.em && SameSize(column.width, unit.em) && SameSize(unit.right - unit.left, column.width));
}

// The column a unit joins: of those whose centre line lies within half an em of the unit's,
// the nearest of the unit's size; -1 for none.
int ColumnFor(const std::vector<Column>& columns, const Unit& unit)
{
    const double x = unit.CentreX();
    int best = -1;
    for (int c = int(columns.size()) - 1; c >= 0; --c) {
        const Column& column = columns[std::size_t(c)];
        const double tolerance = kColumnTolerance * std::max(unit.em, column.em);
        if (column.x - x >= kColumnTolerance * kSizeRatio * std::max(unit.em, column.em))
            break;  // columns come right to left: the rest lie further right
        if (std::fabs(x - column.x) < tolerance && FitsColumn(unit, column)
            && (best < 0 || std::fabs(x - column.x) < std::fabs(x - columns[std::size_t(best)].x)))
            best = c;
    }
    return best;
}

// Column units grouped by centre line and size, right to left; each column's units top to
// bottom. A heading in another size on a column's centre line is a column of its own, read
// before the column when it stands above it.
std::vector<Column> MakeColumns(const std::vector<Unit>& units, std::vector<int> members)
{
    std::stable_sort(members.begin(), members.end(),
                     [&](int a, int b) { return units[a].CentreX() > units[b].CentreX(); });
    std::vector<Column> columns;
    for (const int i : members) {
        const Unit& unit = units[i];
        const double x = unit.CentreX();
        if (const int c = ColumnFor(columns, unit); c >= 0) {
            Column& column = columns[std::size_t(c)];
            column.x = (double(column.centred) * column.x + x) / double(column.centred + 1);
            ++column.centred;
            column.em = std::max(column.em, unit.em);
            column.width = std::max(column.width, unit.right - unit.left);
            column.units.push_back(i);
            continue;
        }
        // A box wider than its advance (PDFium's for the ideographic space) still lies across
        // its column's centre line; it joins without moving that line.
        if (!columns.empty() && SameSize(unit.em, columns.back().em) && unit.left <= columns.back().x
            && columns.back().x <= unit.right) {
            columns.back().units.push_back(i);
            continue;
        }
        columns.push_back({x, unit.em, 1, {i}, 0.0, unit.right - unit.left});
    }
    for (Column& column : columns) {
        std::stable_sort(column.units.begin(), column.units.end(),
                         [&](int a, int b) { return units[a].CentreY() > units[b].CentreY(); });
        column.top = units[column.units.front()].top;
    }
    // Columns on one centre line: the upper first.
    for (std::size_t c = 1; c < columns.size(); ++c) {
        Column& a = columns[c - 1];
        Column& b = columns[c];
        if (std::fabs(a.x - b.x) < kColumnTolerance * std::max(a.em, b.em) && b.top > a.top)
            std::swap(a, b);
    }
    return columns;
}

// The median step from one unit's centre to the next down a column; 0 for fewer than two.
double UsualStep(const std::vector<Unit>& units, const Column& column)
{
    std::vector<double> steps;
    for (std::size_t k = 1; k < column.units.size(); ++k)
        steps.push_back(units[column.units[k - 1]].CentreY() - units[column.units[k]].CentreY());
    if (steps.empty())
        return 0.0;
    auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

// Writes the page's lines: each after a line break, except the first, plus the empty lines of
// the gap set before it. Gaps between bands and between the lines of horizontal pieces count
// against the page's height, gaps between columns against its width.
class PageWriter {
public:
    PageWriter(QString& text, const PageBox& box) : m_text(text)
    {
        if (box.valid) {
            m_heights.SetBox(box.bottom, box.top);
            m_widths.SetBox(box.left, box.right);
        }
    }

    // The gap between a line at height a and the next at height b.
    void SetGapDown(double a, double b) { m_empty = m_heights.ForGap(a, b); }
    // The gap between a column at x = a and the next at x = b.
    void SetGapAcross(double a, double b) { m_empty = m_widths.ForGap(a, b); }

    // Characters joined without spaces, as set tight or tracked; a space only where a step is
    // longer than the column's usual one by kSpaceGap.
    void Column(const std::vector<Glyph>& glyphs, const std::vector<Unit>& units, const ::Column& column)
    {
        StartLine();
        const double usual = UsualStep(units, column);
        for (std::size_t k = 0; k < column.units.size(); ++k) {
            const Unit& unit = units[column.units[k]];
            if (k > 0 && units[column.units[k - 1]].CentreY() - unit.CentreY() > usual + kSpaceGap * column.em)
                m_text.append(u' ');
            for (const int i : unit.glyphs)
                AppendCodePoint(m_text, glyphs[i].code);
        }
    }

    // Horizontal pieces read as text lines.
    void Lines(const std::vector<Glyph>& glyphs, const std::vector<Unit>& units, const std::vector<int>& members)
    {
        if (members.empty())
            return;
        PageLineBuilder builder;
        for (const int u : members) {
            for (const int i : units[u].glyphs)
                builder.Add(glyphs[i].code, glyphs[i].x, glyphs[i].y);
        }
        StartLine();
        builder.AppendTo(m_text, m_heights);
    }

private:
    void StartLine()
    {
        if (!m_first) {
            m_text.append(u"\r\n");
            for (int e = m_empty; e > 0; --e)
                m_text.append(u"\r\n");
        }
        m_first = false;
        m_empty = 0;
    }

    QString& m_text;
    EmptyLineBudget m_heights;
    EmptyLineBudget m_widths;
    bool m_first = true;
    int m_empty = 0;
};

}  // namespace

bool IsVerticalPage(const std::vector<PageChar>& chars)
{
    // Glyphs are made as the walk reaches them, since most pages are settled early.
    std::vector<const PageChar*> visible;
    visible.reserve(chars.size());
    for (const PageChar& c : chars) {
        if (Kept(c) && c.code != ' ')
            visible.push_back(&c);
    }
    const std::size_t n = visible.size();
    Glyph previous = n > 0 ? MakeGlyph(*visible[0]) : Glyph{};
    std::size_t inColumns = 0;
    std::size_t across = 0;
    std::size_t run = 1;
    std::size_t outside = 0;  // characters that ended in runs too short for a column
    bool previousStepsRight = false;
    for (std::size_t k = 1; k <= n; ++k) {
        const Glyph current = k < n ? MakeGlyph(*visible[k]) : Glyph{};
        if (k < n && StepsDown(previous, current)) {
            ++run;
        } else {
            if (run >= kShortestColumnRun)
                inColumns += run;
            else
                outside += run;
            run = 1;
            // A third outside columns settles it: most pages are read no further.
            if (3 * outside > n)
                return false;
        }
        const bool stepsRight = k < n && StepsRight(previous, current);
        if (stepsRight || previousStepsRight)
            ++across;  // visible[k - 1] ends or starts a step right
        previousStepsRight = stepsRight;
        previous = current;
    }
    return inColumns >= kShortestColumnRun && 3 * inColumns >= 2 * n && inColumns > 2 * across;
}

void AppendColumns(const std::vector<PageChar>& chars, QString& text, const PageBox& box)
{
    const std::vector<Glyph> glyphs = Sanitize(chars);
    if (glyphs.empty())
        return;
    const std::vector<Unit> units = MakeUnits(glyphs);
    const double em = MedianEm(units);
    PageWriter writer(text, box);
    bool firstBand = true;
    double previousBottom = 0.0;
    for (const Band& band : MakeBands(units, em)) {
        const double middle = band.bottom + (band.top - band.bottom) / 2;
        std::vector<int> above;
        std::vector<int> below;
        std::vector<int> inColumns;
        for (const int u : band.units) {
            if (!units[u].wide)
                inColumns.push_back(u);
            else if (units[u].CentreY() >= middle)
                above.push_back(u);
            else
                below.push_back(u);
        }
        // Between bands, the gap the strip would make between text lines one em high.
        if (!firstBand)
            writer.SetGapDown(previousBottom, band.top - em);
        firstBand = false;
        writer.Lines(glyphs, units, above);
        bool first = true;
        double previousX = 0.0;
        for (const Column& column : MakeColumns(units, inColumns)) {
            if (!first)
                writer.SetGapAcross(previousX, column.x);
            writer.Column(glyphs, units, column);
            first = false;
            previousX = column.x;
        }
        writer.Lines(glyphs, units, below);
        previousBottom = band.bottom;
    }
}
