#include "writer/linediff.h"

#include <algorithm>
#include <cstdint>

namespace {

// Cells of the subsequence table beyond this are paired in order instead: 64 MB of counts.
constexpr qint64 kMaxTableCells = 16'000'000;

// Half-open line ranges, one in each text; either may be empty.
struct Block {
    int oldFirst;
    int oldEnd;
    int newFirst;
    int newEnd;
};

// Pairs the unmatched lines between two matches in order. Where one side has more lines, its
// blank ones are the spare ones first: a blank line (the one between two pages' texts, say) paired
// with a line of text would put that text where nothing stands and take the line it replaces away.
void EmitGap(const QStringList& oldKeys, const QStringList& newKeys, const Block& gap, std::vector<LineStep>& steps)
{
    const auto spare = [](const QStringList& keys, int first, int end, int count) {
        std::vector<bool> spared(std::size_t(end - first), false);
        for (int k = first; k < end && count > 0; ++k) {
            if (keys.at(k).isEmpty()) {
                spared[std::size_t(k - first)] = true;
                --count;
            }
        }
        // Any still spare are the last ones, as without blank lines.
        for (int k = end - 1; k >= first && count > 0; --k) {
            if (!spared[std::size_t(k - first)]) {
                spared[std::size_t(k - first)] = true;
                --count;
            }
        }
        return spared;
    };
    const int oldCount = gap.oldEnd - gap.oldFirst;
    const int newCount = gap.newEnd - gap.newFirst;
    const std::vector<bool> deleted = spare(oldKeys, gap.oldFirst, gap.oldEnd, oldCount - newCount);
    const std::vector<bool> inserted = spare(newKeys, gap.newFirst, gap.newEnd, newCount - oldCount);
    int o = gap.oldFirst;
    int n = gap.newFirst;
    while (o < gap.oldEnd || n < gap.newEnd) {
        if (o < gap.oldEnd && deleted[std::size_t(o - gap.oldFirst)]) {
            steps.push_back({LineStep::Delete, o++, -1});
        } else if (n < gap.newEnd && inserted[std::size_t(n - gap.newFirst)]) {
            steps.push_back({LineStep::Insert, o - 1, n++});
        } else {
            steps.push_back({LineStep::Change, o++, n++});
        }
    }
}

void AlignMiddle(const QStringList& oldKeys, const QStringList& newKeys, const Block& block,
                 std::vector<LineStep>& steps)
{
    const int rows = block.oldEnd - block.oldFirst;
    const int cols = block.newEnd - block.newFirst;
    if (rows == 0 || cols == 0 || qint64(rows + 1) * (cols + 1) > kMaxTableCells) {
        EmitGap(oldKeys, newKeys, block, steps);
        return;
    }
    // table[i][j]: the longest common subsequence of the old lines from i and the new from j.
    const int width = cols + 1;
    std::vector<uint32_t> table(std::size_t(rows + 1) * std::size_t(width), 0);
    for (int i = rows - 1; i >= 0; --i) {
        for (int j = cols - 1; j >= 0; --j) {
            uint32_t& cell = table[std::size_t(i) * width + j];
            if (oldKeys.at(block.oldFirst + i) == newKeys.at(block.newFirst + j))
                cell = table[std::size_t(i + 1) * width + j + 1] + 1;
            else
                cell = std::max(table[std::size_t(i + 1) * width + j], table[std::size_t(i) * width + j + 1]);
        }
    }
    int i = 0;
    int j = 0;
    Block gap{block.oldFirst, block.oldFirst, block.newFirst, block.newFirst};
    while (i < rows && j < cols) {
        if (oldKeys.at(block.oldFirst + i) == newKeys.at(block.newFirst + j)) {
            gap.oldEnd = block.oldFirst + i;
            gap.newEnd = block.newFirst + j;
            EmitGap(oldKeys, newKeys, gap, steps);
            steps.push_back({LineStep::Equal, block.oldFirst + i, block.newFirst + j});
            ++i;
            ++j;
            gap = {block.oldFirst + i, block.oldFirst + i, block.newFirst + j, block.newFirst + j};
        } else if (table[std::size_t(i + 1) * width + j] >= table[std::size_t(i) * width + j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    gap.oldEnd = block.oldEnd;
    gap.newEnd = block.newEnd;
    EmitGap(oldKeys, newKeys, gap, steps);
}

// Letters and digits of scripts that separate words by spaces: a change takes their whole word.
bool IsWordUnit(QChar c)
{
    // From U+2E80 on, and for surrogate halves, a character changes by itself.
    return c.unicode() < 0x2E80 && (c.isLetterOrNumber() || c.isMark());
}

}  // namespace

QString CollapseWhiteSpace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // A space is only noted here and written before the next visible character, so leading
            // and trailing runs vanish.
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

std::vector<LineStep> AlignLines(const QStringList& oldLines, const QStringList& newLines)
{
    const int oldCount = int(oldLines.size());
    const int newCount = int(newLines.size());
    // The common ends are found without collapsing lines that are equal as they stand: an edit
    // of a long document leaves most of its lines so.
    const auto same = [&](int o, int n) {
        return oldLines.at(o) == newLines.at(n) || CollapseWhiteSpace(oldLines.at(o)) == CollapseWhiteSpace(newLines.at(n));
    };
    int head = 0;
    while (head < oldCount && head < newCount && same(head, head))
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head && same(oldCount - 1 - tail, newCount - 1 - tail))
        ++tail;
    // Keys for the middle only; the ends stay empty.
    QStringList oldKeys(oldCount);
    QStringList newKeys(newCount);
    for (int k = head; k < oldCount - tail; ++k)
        oldKeys[k] = CollapseWhiteSpace(oldLines.at(k));
    for (int k = head; k < newCount - tail; ++k)
        newKeys[k] = CollapseWhiteSpace(newLines.at(k));

    std::vector<LineStep> steps;
    steps.reserve(std::size_t(std::max(oldCount, newCount)) + 1);
    for (int k = 0; k < head; ++k)
        steps.push_back({LineStep::Equal, k, k});
    AlignMiddle(oldKeys, newKeys, {head, oldCount - tail, head, newCount - tail}, steps);
    for (int k = tail; k > 0; --k)
        steps.push_back({LineStep::Equal, oldCount - k, newCount - k});
    return steps;
}

ChangedSpan FindChangedSpan(const QString& oldLine, const QString& newLine)
{
    const int oldSize = int(oldLine.size());
    const int newSize = int(newLine.size());
    int from = 0;
    while (from < oldSize && from < newSize && oldLine.at(from) == newLine.at(from))
        ++from;
    // Two pairs can share their high half and differ in the low one; stepping back keeps the pair
    // whole. The tail gets the same care below.
    if (from > 0 && from < std::max(oldSize, newSize)
        && ((from < oldSize && oldLine.at(from).isLowSurrogate()) || (from < newSize && newLine.at(from).isLowSurrogate())))
        --from;
    int tail = 0;
    while (tail < oldSize - from && tail < newSize - from
           && oldLine.at(oldSize - 1 - tail) == newLine.at(newSize - 1 - tail))
        ++tail;
    if (tail > 0 && oldLine.at(oldSize - tail).isLowSurrogate())
        --tail;
    // A word changes as a whole: its new form then takes all of the old one's room.
    while (from > 0 && IsWordUnit(oldLine.at(from - 1))
           && ((from < oldSize && IsWordUnit(oldLine.at(from))) || (from < newSize && IsWordUnit(newLine.at(from)))))
        --from;
    // "color red" to "colour red" first gives from 4 and tail 5. Widening moves from to 0 and tail
    // to 4, so the span is {0, 5, 6}: "color" becomes "colour". The start is widened first because
    // the tail's limits depend on it.
    while (tail > 0 && IsWordUnit(oldLine.at(oldSize - tail))
           && ((tail < oldSize - from && IsWordUnit(oldLine.at(oldSize - tail - 1)))
               || (tail < newSize - from && IsWordUnit(newLine.at(newSize - tail - 1)))))
        --tail;
    return {from, oldSize - tail, newSize - tail};
}

QString WithoutWhiteSpace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}
