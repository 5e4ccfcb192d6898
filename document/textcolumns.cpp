#include "document/textcolumns.h"

#include "document/extract.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

// Sizes in ems: the line height of the page's median character.
constexpr double kRowTolerance = 2.0;      // the line rebuild's: baselines nearer than this share a row
constexpr double kSegmentGap = 0.7;        // a wider gap splits a row; word spaces stay below it
constexpr double kNarrowestGutter = 0.8;   // gutters of set columns are an em or more
constexpr double kClearShare = 0.5;        // of the text's height, that a gutter runs clear down
constexpr double kNarrowestColumn = 8.0;   // narrower blocks are cells, labels or list numbers
constexpr double kFullLine = 0.75;         // a line this share of its column's width fills it
constexpr double kFilledShare = 0.5;       // of a column's lines that fill it
constexpr int kFewestLines = 3;            // a column holds at least this many lines
constexpr double kLoosestPitch = 1.6;      // set lines follow closer; table rows and fields often not
constexpr double kBrokenBoxes = 2.5;       // rows this many ems apart tell of boxes smaller than their glyphs
constexpr double kGroupGap = 2.5;          // an empty strip this high across the page ends a group
constexpr double kMostBins = 4000.0;       // bounds the coverage profile on huge or odd pages
constexpr std::size_t kMostCandidates = 6; // the widest strips tried, in every combination

struct Item {
    int index;  // into the page's characters
    double x;
    double y;
    double left;
    double right;
    double em;
    bool visible;

    double CentreX() const { return left + (right - left) / 2; }
};

struct Span {
    double left;
    double right;
};

struct Row {
    double y = 0.0;  // mean baseline
    double em = 0.0;
    std::span<const int> items;  // into the items, top first: a stretch of the layout's order
    std::vector<Span> spans;  // visible characters merged, left to right
};

struct Layout {
    std::vector<Item> items;
    std::vector<int> order;  // into the items, top to bottom; the rows' stretches of it
    std::vector<Row> rows;  // top to bottom
    double em = 0.0;
    double height = 0.0;  // the rows' ems summed

    Layout() = default;
    Layout(Layout&&) = default;
    Layout(const Layout&) = delete;  // the rows point into this layout's order
};

double Bounded(double v)
{
    return std::clamp(v, -PageLineBuilder::kCoordinateLimit, PageLineBuilder::kCoordinateLimit);
}

// The characters the line rebuild keeps, in text order; a box that is not finite shrinks to the
// origin and has no size.
std::vector<Item> MakeItems(const std::vector<PageChar>& chars)
{
    std::vector<Item> items;
    items.reserve(chars.size());
    for (int i = 0; i < int(chars.size()); ++i) {
        const PageChar& c = chars[std::size_t(i)];
        if (c.code == 0 || c.code == 10 || c.code == 13 || !std::isfinite(c.x) || !std::isfinite(c.y))
            continue;
        Item item{i, Bounded(c.x), Bounded(c.y), 0.0, 0.0, 0.0, c.code != ' ' && c.code != 0x3000};
        if (std::isfinite(c.left) && std::isfinite(c.right) && std::isfinite(c.bottom) && std::isfinite(c.top)) {
            item.left = Bounded(std::min(c.left, c.right));
            item.right = Bounded(std::max(c.left, c.right));
            item.em = Bounded(std::fabs(c.top - c.bottom));
        } else {
            item.left = item.right = item.x;
        }
        items.push_back(item);
    }
    return items;
}

double MedianEm(const std::vector<Item>& items)
{
    std::vector<double> ems;
    for (const Item& item : items) {
        if (item.visible && item.em > 0.0)
            ems.push_back(item.em);
    }
    if (ems.empty())
        return 0.0;
    auto middle = ems.begin() + std::ptrdiff_t(ems.size() / 2);
    std::nth_element(ems.begin(), middle, ems.end());
    return *middle;
}

// visible: scratch space, kept from row to row.
void MakeSpans(const std::vector<Item>& items, double pageEm, Row& row, std::vector<int>& visible)
{
    visible.clear();
    for (const int i : row.items) {
        if (items[std::size_t(i)].visible)
            visible.push_back(i);
    }
    // Characters mostly come left to right already; checking costs far less than sorting.
    const auto leftOf = [&](int a, int b) {
        return items[std::size_t(a)].left < items[std::size_t(b)].left || (items[std::size_t(a)].left == items[std::size_t(b)].left && a < b);
    };
    if (!std::is_sorted(visible.begin(), visible.end(), leftOf))
        std::sort(visible.begin(), visible.end(), leftOf);
    // A gap is measured by the smaller of the two characters beside it: a word space scales with
    // its words, and a gutter is no narrower beside a heading set larger than its column's text.
    double lastEm = 0.0;  // of the character that reaches furthest right in the current span
    for (const int i : visible) {
        const Item& item = items[std::size_t(i)];
        const double em = item.em > 0.0 ? item.em : pageEm;
        row.em = std::max(row.em, em);
        if (!row.spans.empty() && item.left - row.spans.back().right < kSegmentGap * std::min(em, lastEm)) {
            if (item.right >= row.spans.back().right) {
                row.spans.back().right = item.right;
                lastEm = em;
            }
            continue;
        }
        row.spans.push_back({item.left, item.right});
        lastEm = em;
    }
}

// Characters grouped into rows by baseline, top first, each row's visible characters merged
// into spans where the gaps are narrower than a gutter.
Layout MakeLayout(const std::vector<PageChar>& chars)
{
    Layout layout;
    layout.items = MakeItems(chars);
    layout.em = MedianEm(layout.items);
    const std::vector<Item>& items = layout.items;
    std::vector<int>& order = layout.order;
    order.resize(items.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[std::size_t(i)] = i;
    // Text order mostly runs top to bottom already.
    const auto above = [&](int a, int b) {
        return items[std::size_t(a)].y > items[std::size_t(b)].y || (items[std::size_t(a)].y == items[std::size_t(b)].y && a < b);
    };
    if (!std::is_sorted(order.begin(), order.end(), above))
        std::sort(order.begin(), order.end(), above);
    double rowTop = 0.0;
    std::size_t rowStart = 0;
    for (std::size_t k = 0; k <= order.size(); ++k) {
        const bool newRow = k == order.size() || rowTop - items[std::size_t(order[k])].y >= kRowTolerance;
        if (k > 0 && newRow) {
            layout.rows.emplace_back();
            layout.rows.back().items = std::span<const int>(order).subspan(rowStart, k - rowStart);
            rowStart = k;
        }
        if (k < order.size() && (k == 0 || newRow))
            rowTop = items[std::size_t(order[k])].y;
    }
    // Boxes of some fonts (Type 3 among them) are far smaller than their lines: where the closer
    // rows' pitch (the lower quartile, as headings and gaps widen the rest) is more than even
    // double spacing, it bounds the em from below.
    std::vector<double> steps;
    for (std::size_t r = 1; r < layout.rows.size(); ++r)
        steps.push_back(items[std::size_t(layout.rows[r - 1].items.front())].y - items[std::size_t(layout.rows[r].items.front())].y);
    if (!steps.empty()) {
        auto quartile = steps.begin() + std::ptrdiff_t(steps.size() / 4);
        std::nth_element(steps.begin(), quartile, steps.end());
        if (*quartile > kBrokenBoxes * layout.em)
            layout.em = *quartile / kLoosestPitch;
    }
    std::vector<int> visible;
    for (Row& row : layout.rows) {
        double sum = 0.0;
        for (const int i : row.items)
            sum += items[std::size_t(i)].y;
        row.y = sum / double(row.items.size());
        MakeSpans(items, layout.em, row, visible);
        layout.height += row.em;
    }
    return layout;
}

bool Crosses(const Row& row, const std::vector<Gutter>& gutters)
{
    for (const Span& span : row.spans) {
        for (const Gutter& gutter : gutters) {
            if (span.right > gutter.left && span.left < gutter.right)
                return true;
        }
    }
    return false;
}

// The column a position falls in; -1 inside a gutter.
int ColumnOf(double x, const std::vector<Gutter>& gutters)
{
    int column = 0;
    for (const Gutter& gutter : gutters) {
        if (x < gutter.left)
            return column;
        if (x <= gutter.right)
            return -1;
        ++column;
    }
    return column;
}

// Strips whose every row is crossed by no more than the rows of half the text's height, at the
// least such coverage, each the widest run of it in a stretch of low coverage.
std::vector<Gutter> CandidateGutters(const Layout& layout)
{
    double low = PageLineBuilder::kCoordinateLimit;
    double high = -PageLineBuilder::kCoordinateLimit;
    for (const Row& row : layout.rows) {
        for (const Span& span : row.spans) {
            low = std::min(low, span.left);
            high = std::max(high, span.right);
        }
    }
    const double narrowest = kNarrowestGutter * layout.em;
    if (!(high - low > 2 * narrowest))
        return {};
    const double step = std::max(layout.em / 4, (high - low) / kMostBins);
    const int bins = int((high - low) / step) + 1;
    std::vector<double> coverage(std::size_t(bins) + 1, 0.0);
    for (const Row& row : layout.rows) {
        for (const Span& span : row.spans) {
            coverage[std::size_t(std::clamp(int((span.left - low) / step), 0, bins - 1))] += row.em;
            coverage[std::size_t(std::clamp(int((span.right - low) / step), 0, bins - 1)) + 1] -= row.em;
        }
    }
    for (int b = 1; b < bins; ++b)
        coverage[std::size_t(b)] += coverage[std::size_t(b - 1)];
    const double allowed = (1.0 - kClearShare) * layout.height;
    const double slack = 1e-6 * layout.height;
    std::vector<Gutter> gutters;
    for (int b = 0; b < bins;) {
        if (coverage[std::size_t(b)] > allowed) {
            ++b;
            continue;
        }
        int end = b;
        double least = coverage[std::size_t(b)];
        while (end < bins && coverage[std::size_t(end)] <= allowed)
            least = std::min(least, coverage[std::size_t(end++)]);
        int bestStart = 0;
        int bestLength = 0;
        for (int k = b; k < end;) {
            if (coverage[std::size_t(k)] > least + slack) {
                ++k;
                continue;
            }
            const int start = k;
            while (k < end && coverage[std::size_t(k)] <= least + slack)
                ++k;
            if (k - start > bestLength) {
                bestStart = start;
                bestLength = k - start;
            }
        }
        const Gutter gutter{low + double(bestStart) * step, low + double(bestStart + bestLength) * step};
        if (bestStart > 0 && bestStart + bestLength < bins && gutter.right - gutter.left >= narrowest)
            gutters.push_back(gutter);
        b = end;
    }
    return gutters;
}

struct ColumnLines {
    std::vector<Span> lines;  // the extent of each row's text in the column
    std::vector<double> steps;  // from each line's baseline to the next one's
    double lastY = 0.0;
    double left = PageLineBuilder::kCoordinateLimit;
    double right = -PageLineBuilder::kCoordinateLimit;
};

// Every column wide, filled and with lines as close as set text, along enough of the text's
// height.
bool AreTextColumns(const Layout& layout, const std::vector<Gutter>& gutters)
{
    std::vector<ColumnLines> columns(gutters.size() + 1);
    double clear = 0.0;
    // Rows in groups of kFewestLines or more: a grid of cells set apart row by row reads as groups
    // of a row each.
    double grouped = 0.0;
    double groupHeight = 0.0;
    int groupRows = 0;
    const Row* previous = nullptr;
    const auto endGroup = [&] {
        if (groupRows >= kFewestLines)
            grouped += groupHeight;
        groupHeight = 0.0;
        groupRows = 0;
    };
    for (const Row& row : layout.rows) {
        if (row.spans.empty())
            continue;
        if (Crosses(row, gutters)) {
            endGroup();
            continue;
        }
        if (previous && previous->y - row.y > kGroupGap * layout.em + row.em)
            endGroup();
        previous = &row;
        ++groupRows;
        groupHeight += row.em;
        clear += row.em;
        std::vector<Span> extents(columns.size(), {PageLineBuilder::kCoordinateLimit, -PageLineBuilder::kCoordinateLimit});
        for (const Span& span : row.spans) {
            const int column = ColumnOf(span.left + (span.right - span.left) / 2, gutters);
            if (column < 0)
                continue;
            Span& extent = extents[std::size_t(column)];
            extent.left = std::min(extent.left, span.left);
            extent.right = std::max(extent.right, span.right);
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (extents[c].right < extents[c].left)
                continue;
            if (!columns[c].lines.empty())
                columns[c].steps.push_back(columns[c].lastY - row.y);
            columns[c].lastY = row.y;
            columns[c].lines.push_back(extents[c]);
            columns[c].left = std::min(columns[c].left, extents[c].left);
            columns[c].right = std::max(columns[c].right, extents[c].right);
        }
    }
    endGroup();
    if (clear < kClearShare * layout.height || grouped < kClearShare * clear)
        return false;
    for (const ColumnLines& column : columns) {
        const double width = column.right - column.left;
        if (int(column.lines.size()) < kFewestLines || width < kNarrowestColumn * layout.em)
            return false;
        const auto filled = std::count_if(column.lines.begin(), column.lines.end(),
                                          [&](const Span& line) { return line.right - line.left >= kFullLine * width; });
        if (double(filled) < kFilledShare * double(column.lines.size()))
            return false;
        std::vector<double> steps = column.steps;
        auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
        std::nth_element(steps.begin(), middle, steps.end());
        if (*middle > kLoosestPitch * layout.em)
            return false;
    }
    return true;
}

// Writes pieces of the page, each rebuilt into lines, with the empty lines of the gap between
// one piece's last row and the next one's first.
class PieceWriter {
public:
    PieceWriter(const std::vector<PageChar>& chars, QString& text, const PageBox& box) : m_chars(chars), m_text(text)
    {
        if (box.valid)
            m_budget.SetBox(box.bottom, box.top);
    }

    // items in text order; gap: whether the gap from the last piece counts.
    void Piece(const Layout& layout, const std::vector<int>& items, double top, double bottom, bool gap)
    {
        if (items.empty())
            return;
        PageLineBuilder builder;
        for (const int i : items) {
            const Item& item = layout.items[std::size_t(i)];
            builder.Add(m_chars[std::size_t(item.index)].code, item.x, item.y);
        }
        if (builder.IsEmpty())
            return;
        if (m_written) {
            m_text.append(u"\r\n");
            for (int e = gap ? m_budget.ForGap(m_bottom, top) : 0; e > 0; --e)
                m_text.append(u"\r\n");
        }
        builder.AppendTo(m_text, m_budget);
        m_written = true;
        m_bottom = bottom;
    }

    void SetBottom(double bottom) { m_bottom = bottom; }

private:
    const std::vector<PageChar>& m_chars;
    QString& m_text;
    EmptyLineBudget m_budget;
    bool m_written = false;
    double m_bottom = 0.0;
};

void WriteGroup(const Layout& layout, const std::vector<int>& rows, const std::vector<Gutter>& gutters,
                PieceWriter& writer)
{
    const std::size_t count = gutters.size() + 1;
    std::vector<std::vector<int>> items(count);
    std::vector<double> tops(count, 0.0);
    std::vector<double> bottoms(count, 0.0);
    for (const int r : rows) {
        const Row& row = layout.rows[std::size_t(r)];
        for (const int i : row.items) {
            const Item& item = layout.items[std::size_t(i)];
            const int column = ColumnOf(item.visible ? item.CentreX() : item.x, gutters);
            if (column < 0)
                continue;  // a space in a gutter joined the columns' lines
            if (items[std::size_t(column)].empty())
                tops[std::size_t(column)] = row.y;
            bottoms[std::size_t(column)] = row.y;
            items[std::size_t(column)].push_back(i);
        }
    }
    bool first = true;
    for (std::size_t c = 0; c < count; ++c) {
        if (items[c].empty())
            continue;
        std::sort(items[c].begin(), items[c].end());
        writer.Piece(layout, items[c], tops[c], bottoms[c], first);
        first = false;
    }
    writer.SetBottom(layout.rows[std::size_t(rows.back())].y);
}

// Whether a strip left out of the gutters splits the column it lies in row by row, as the
// gaps between a table's cells do: of the column's lines, at least kFewestLines and half have
// text on both sides of it and none across it.
bool SplitsColumn(const Layout& layout, const std::vector<Gutter>& gutters, const Gutter& strip)
{
    const int column = ColumnOf(strip.left + (strip.right - strip.left) / 2, gutters);
    if (column < 0)
        return false;
    int lines = 0;
    int split = 0;
    for (const Row& row : layout.rows) {
        if (row.spans.empty() || Crosses(row, gutters))
            continue;
        bool inColumn = false;
        bool left = false;
        bool right = false;
        bool across = false;
        for (const Span& span : row.spans) {
            if (ColumnOf(span.left + (span.right - span.left) / 2, gutters) != column)
                continue;
            inColumn = true;
            if (span.right <= strip.left)
                left = true;
            else if (span.left >= strip.right)
                right = true;
            else
                across = true;
        }
        lines += inColumn ? 1 : 0;
        split += left && right && !across ? 1 : 0;
    }
    return split >= kFewestLines && 2 * split >= lines;
}

std::vector<Gutter> FindGutters(const Layout& layout)
{
    if (!(layout.em > 0.0))
        return {};
    const std::vector<Gutter> strips = CandidateGutters(layout);
    std::vector<Gutter> candidates = strips;
    if (candidates.size() > kMostCandidates) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Gutter& a, const Gutter& b) { return a.right - a.left > b.right - b.left; });
        candidates.resize(kMostCandidates);
        std::sort(candidates.begin(), candidates.end(), [](const Gutter& a, const Gutter& b) { return a.left < b.left; });
    }
    // A strip inside a column (where a short line ends under a long heading) is no gutter: of
    // the sets of strips that make text columns, the one with the most. A set whose columns a
    // strip left out splits row by row is a table's.
    std::vector<Gutter> best;
    const unsigned sets = 1u << candidates.size();
    for (unsigned set = 1; set < sets; ++set) {
        std::vector<Gutter> gutters;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (set & (1u << k))
                gutters.push_back(candidates[k]);
        }
        if (gutters.size() <= best.size() || !AreTextColumns(layout, gutters))
            continue;
        const bool table = std::any_of(strips.begin(), strips.end(), [&](const Gutter& strip) {
            return std::none_of(gutters.begin(), gutters.end(),
                                [&](const Gutter& g) { return g.left == strip.left && g.right == strip.right; })
                && SplitsColumn(layout, gutters, strip);
        });
        if (!table)
            best = std::move(gutters);
    }
    return best;
}

}  // namespace

std::vector<Gutter> FindGutters(const std::vector<PageChar>& chars)
{
    return FindGutters(MakeLayout(chars));
}

bool AppendTextColumns(const std::vector<PageChar>& chars, QString& text, const PageBox& box)
{
    const Layout layout = MakeLayout(chars);
    const std::vector<Gutter> gutters = FindGutters(layout);
    if (gutters.empty())
        return false;
    PieceWriter writer(chars, text, box);
    std::vector<int> group;
    std::vector<int> across;
    const auto flushGroup = [&] {
        if (!group.empty())
            WriteGroup(layout, group, gutters, writer);
        group.clear();
    };
    const auto flushAcross = [&] {
        if (across.empty())
            return;
        std::vector<int> items;
        for (const int r : across) {
            const Row& row = layout.rows[std::size_t(r)];
            items.insert(items.end(), row.items.begin(), row.items.end());
        }
        std::sort(items.begin(), items.end());
        writer.Piece(layout, items, layout.rows[std::size_t(across.front())].y,
                     layout.rows[std::size_t(across.back())].y, true);
        across.clear();
    };
    for (int r = 0; r < int(layout.rows.size()); ++r) {
        const Row& row = layout.rows[std::size_t(r)];
        if (Crosses(row, gutters)) {
            flushGroup();
            across.push_back(r);
            continue;
        }
        flushAcross();
        if (!group.empty() && layout.rows[std::size_t(group.back())].y - row.y > kGroupGap * layout.em + row.em)
            flushGroup();
        group.push_back(r);
    }
    flushGroup();
    flushAcross();
    return true;
}
