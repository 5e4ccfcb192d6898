#include "document/tablecells.h"

#include "document/extract.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int kMostSegments = 20000;  // a page drawn with more paths than this is no form
constexpr std::size_t kMostRules = 300;  // rule positions each way: a grid finer than this is a drawing
constexpr std::size_t kMostCells = 2000;  // and so is one of more cells: each character looks through them
constexpr double kStraight = 0.5;      // a rule leans by less than this along its length
constexpr double kShortestRule = 3.0;
constexpr double kSamePlace = 1.5;     // rules this close are one (a thin box's two edges, overlaps)
constexpr double kSmallestCell = 4.0;
constexpr double kLineTolerance = 2.0;  // the line rebuild's
constexpr double kTouching = 0.15;     // of a character's height: letters of one word are closer

// A horizontal rule at y = at, or a vertical one at x = at, from from to to along it.
struct Rule {
    double at;
    double from;
    double to;
};

struct Level {
    double at;
    std::vector<Rule> pieces;  // merged, in order
};

// Rules grouped by position, each group's pieces merged where they meet or overlap.
std::vector<Level> MakeLevels(std::vector<Rule> rules)
{
    std::sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) { return a.at < b.at; });
    std::vector<Level> levels;
    for (const Rule& rule : rules) {
        if (levels.empty() || rule.at - levels.back().at > kSamePlace)
            levels.push_back({rule.at, {}});
        levels.back().pieces.push_back(rule);
    }
    for (Level& level : levels) {
        std::vector<Rule>& pieces = level.pieces;
        std::sort(pieces.begin(), pieces.end(), [](const Rule& a, const Rule& b) { return a.from < b.from; });
        std::vector<Rule> merged;
        for (const Rule& piece : pieces) {
            if (!merged.empty() && piece.from <= merged.back().to + kSamePlace)
                merged.back().to = std::max(merged.back().to, piece.to);
            else
                merged.push_back(piece);
        }
        pieces = std::move(merged);
    }
    return levels;
}

bool Covers(const Level& level, double from, double to)
{
    return std::any_of(level.pieces.begin(), level.pieces.end(),
                       [&](const Rule& piece) { return piece.from <= from + kSamePlace && piece.to >= to - kSamePlace; });
}

// East Asian wide characters, which join without a space when a cell's line wraps.
bool Wide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

// A cell's lines, rebuilt as on any page and joined into one; lineCount counts them.
QString CellText(const std::vector<const PageChar*>& chars, int& lineCount)
{
    lineCount = 0;
    PageLineBuilder builder;
    for (const PageChar* c : chars)
        builder.Add(c->code, c->x, c->y, -1, c->group);
    QString lines;
    builder.AppendTo(lines);
    QString joined;
    for (const QString& piece : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.isEmpty())
            continue;
        ++lineCount;
        // A line broken after a hyphen goes on without a space, as do Japanese lines.
        if (!joined.isEmpty() && !Wide(joined.back().unicode()) && !Wide(line.front().unicode())
            && joined.back() != u'-')
            joined.append(u' ');
        joined.append(line);
    }
    return joined;
}

// Where a character stands: the middle of its box, or its origin when it has none.
void Position(const PageChar& c, double& x, double& y)
{
    const bool box = std::isfinite(c.left) && std::isfinite(c.right) && std::isfinite(c.bottom) && std::isfinite(c.top);
    x = box ? (c.left + c.right) / 2 : c.x;
    y = box ? (c.bottom + c.top) / 2 : c.y;
}

}  // namespace

std::vector<PathLine> ReadPathLines(FPDF_PAGE page)
{
    std::vector<PathLine> lines;
    int segments = 0;
    const int count = FPDFPage_CountObjects(page);
    for (int i = 0; i < count; ++i) {
        FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, i);
        if (!object || FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_PATH)
            continue;
        FS_MATRIX m{1, 0, 0, 1, 0, 0};
        if (!FPDFPageObj_GetMatrix(object, &m))
            continue;
        const int n = FPDFPath_CountSegments(object);
        segments += std::max(n, 0);
        if (segments > kMostSegments)
            return {};
        double startX = 0, startY = 0, x = 0, y = 0;
        for (int k = 0; k < n; ++k) {
            FPDF_PATHSEGMENT segment = FPDFPath_GetPathSegment(object, k);
            float px = 0, py = 0;
            if (!segment || !FPDFPathSegment_GetPoint(segment, &px, &py))
                continue;
            const double pageX = m.a * px + m.c * py + m.e;
            const double pageY = m.b * px + m.d * py + m.f;
            const int type = FPDFPathSegment_GetType(segment);
            if (type == FPDF_SEGMENT_LINETO)
                lines.push_back({x, y, pageX, pageY});
            if (type == FPDF_SEGMENT_MOVETO) {
                startX = pageX;
                startY = pageY;
            }
            x = pageX;
            y = pageY;
            if (FPDFPathSegment_GetClose(segment)) {
                lines.push_back({x, y, startX, startY});
                x = startX;
                y = startY;
            }
        }
    }
    return lines;
}

std::vector<TableCell> FindCells(const std::vector<PathLine>& lines)
{
    std::vector<Rule> horizontal;
    std::vector<Rule> vertical;
    for (const PathLine& line : lines) {
        if (!std::isfinite(line.x1) || !std::isfinite(line.y1) || !std::isfinite(line.x2) || !std::isfinite(line.y2))
            continue;
        const double dx = std::fabs(line.x2 - line.x1);
        const double dy = std::fabs(line.y2 - line.y1);
        if (dy < kStraight && dx >= kShortestRule)
            horizontal.push_back({(line.y1 + line.y2) / 2, std::min(line.x1, line.x2), std::max(line.x1, line.x2)});
        else if (dx < kStraight && dy >= kShortestRule)
            vertical.push_back({(line.x1 + line.x2) / 2, std::min(line.y1, line.y2), std::max(line.y1, line.y2)});
    }
    const std::vector<Level> rows = MakeLevels(std::move(horizontal));  // bottom to top
    const std::vector<Level> columns = MakeLevels(std::move(vertical));  // left to right
    if (rows.size() > kMostRules || columns.size() > kMostRules)
        return {};
    std::vector<TableCell> cells;
    int row = 0;
    for (int u = int(rows.size()) - 1; u > 0; --u) {
        const Level& upper = rows[std::size_t(u)];
        std::vector<TableCell> found;
        // Vertical rules down from this rule: each pair of neighbours bounds a cell, closed
        // below by the first rule under it that spans it and that both reach.
        std::vector<std::pair<double, double>> crossing;  // x, and how far down the rule reaches
        for (const Level& column : columns) {
            for (const Rule& piece : column.pieces) {
                if (piece.to >= upper.at - kSamePlace && piece.from <= upper.at - kSmallestCell) {
                    crossing.push_back({column.at, piece.from});
                    break;
                }
            }
        }
        for (std::size_t k = 1; k < crossing.size(); ++k) {
            const double left = crossing[k - 1].first;
            const double right = crossing[k].first;
            if (right - left < kSmallestCell || !Covers(upper, left, right))
                continue;
            const double reach = std::max(crossing[k - 1].second, crossing[k].second);
            for (int l = u - 1; l >= 0; --l) {
                const Level& lower = rows[std::size_t(l)];
                if (lower.at < reach - kSamePlace)
                    break;  // below where the two rules end
                if (upper.at - lower.at < kSmallestCell)
                    continue;
                if (Covers(lower, left, right)) {
                    found.push_back({left, lower.at, right, upper.at, row});
                    break;
                }
            }
        }
        if (found.size() >= 2) {
            cells.insert(cells.end(), found.begin(), found.end());
            ++row;
        }
        if (cells.size() > kMostCells)
            return {};
    }
    return cells;
}

void AddCharsInCells(const std::vector<PageChar>& chars, const std::vector<TableCell>& cells, PageLineBuilder& builder)
{
    // Each character's cell, -1 outside every cell.
    std::vector<int> cellOf(chars.size(), -1);
    std::map<int, bool> rowTaken;
    for (const TableCell& cell : cells)
        rowTaken[cell.row] = true;
    const auto within = [](double y, const TableCell& cell) { return y > cell.bottom && y < cell.top; };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const PageChar& c = chars[i];
        double x = 0, y = 0;
        Position(c, x, y);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const TableCell& cell = cells[k];
            if (!within(y, cell))
                continue;
            if (x > cell.left && x < cell.right)
                cellOf[i] = int(k);
            // A line running through a cell's side shows that side is no border of cells.
            const bool visible = c.code != ' ' && c.code != 0x3000 && std::isfinite(c.left) && std::isfinite(c.right);
            if (visible && ((c.left < cell.left - 1 && c.right > cell.left + 1) || (c.left < cell.right - 1 && c.right > cell.right + 1)))
                rowTaken[cell.row] = false;
        }
    }
    // A row is read as one line only when all of its text is upright and nothing else stands
    // beside it on the page: within its cells' height, or on one of its lines.
    std::map<int, std::pair<double, double>> baselines;  // of each row's characters, lowest and highest
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (cellOf[i] < 0)
            continue;
        const PageChar& c = chars[i];
        const int row = cells[std::size_t(cellOf[i])].row;
        if (!c.upright)
            rowTaken[row] = false;
        auto [range, added] = baselines.try_emplace(row, c.y, c.y);
        range->second.first = std::min(range->second.first, c.y);
        range->second.second = std::max(range->second.second, c.y);
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const PageChar& c = chars[i];
        if (c.code == ' ' || c.code == 0x3000)
            continue;
        const int own = cellOf[i] >= 0 ? cells[std::size_t(cellOf[i])].row : -1;
        if (own < 0) {
            double x = 0, y = 0;
            Position(c, x, y);
            for (const TableCell& cell : cells) {
                if (within(y, cell))
                    rowTaken[cell.row] = false;
            }
        }
        // Another table's row, or text, on the same line.
        for (const auto& [row, range] : baselines) {
            if (row != own && c.y > range.first - kLineTolerance && c.y < range.second + kLineTolerance)
                rowTaken[row] = false;
        }
    }
    // A word that runs on from one cell into the next shows their side is no border (a mark
    // drawn across the text): two characters in the same line, in neighbouring cells, that
    // nearly touch.
    std::vector<int> order;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const PageChar& c = chars[i];
        if (cellOf[i] >= 0 && c.code != ' ' && c.code != 0x3000 && std::isfinite(c.left) && std::isfinite(c.right))
            order.push_back(int(i));
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return chars[std::size_t(a)].left < chars[std::size_t(b)].left; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        const PageChar& a = chars[std::size_t(order[k])];
        const TableCell& cell = cells[std::size_t(cellOf[std::size_t(order[k])])];
        const double touch = kTouching * std::fabs(a.top - a.bottom);
        for (std::size_t j = k + 1; j < order.size() && chars[std::size_t(order[j])].left <= a.right + touch; ++j) {
            const PageChar& b = chars[std::size_t(order[j])];
            const int other = cellOf[std::size_t(order[j])];
            if (std::fabs(b.y - a.y) < kLineTolerance && cells[std::size_t(other)].left >= cell.right - kSamePlace
                && cells[std::size_t(other)].row == cell.row)
                rowTaken[cell.row] = false;
        }
    }
    std::vector<std::vector<const PageChar*>> inCell(cells.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (cellOf[i] >= 0)
            inCell[std::size_t(cellOf[i])].push_back(&chars[i]);
    }
    // One cell of a row may wrap; where several hold lines, those are rows the rules leave
    // unruled, and the row is read line by line.
    std::vector<QString> texts(cells.size());
    std::map<int, int> wrapped;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        int lines = 0;
        texts[k] = CellText(inCell[k], lines);
        wrapped[cells[k].row] += lines > 1 ? 1 : 0;
    }
    for (const auto& [row, count] : wrapped) {
        if (count > 1)
            rowTaken[row] = false;
    }
    // The spaces between a taken row's cells go: the row sets its own.
    const auto betweenCells = [&](const PageChar& c) {
        if (c.code != ' ' && c.code != 0x3000)
            return false;
        double x = 0, y = 0;
        Position(c, x, y);
        return std::any_of(cells.begin(), cells.end(), [&](const TableCell& cell) {
            const auto range = baselines.find(cell.row);
            return rowTaken[cell.row]
                && (within(y, cell)
                    || (range != baselines.end() && c.y > range->second.first - kLineTolerance
                        && c.y < range->second.second + kLineTolerance));
        });
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const PageChar& c = chars[i];
        if (cellOf[i] >= 0 ? !rowTaken[cells[std::size_t(cellOf[i])].row] : !betweenCells(c))
            builder.Add(c.code, c.x, c.y, -1, c.group);
    }
    // Each row from the baseline of its highest character to that of its lowest.
    struct RowLine {
        QString text;
        double top = -PageLineBuilder::kCoordinateLimit;
        double bottom = PageLineBuilder::kCoordinateLimit;
    };
    std::map<int, RowLine> rows;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const QString& text = texts[k];
        if (text.isEmpty() || !rowTaken[cells[k].row])
            continue;
        RowLine& row = rows[cells[k].row];
        if (!row.text.isEmpty())
            row.text.append(u' ');
        row.text.append(text);
        for (const PageChar* c : inCell[k]) {
            row.top = std::max(row.top, c->y);
            row.bottom = std::min(row.bottom, c->y);
        }
    }
    for (const auto& [index, row] : rows)
        builder.AddFixedLine(row.text, row.top, row.bottom);
}
