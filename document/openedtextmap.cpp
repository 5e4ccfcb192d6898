/*
 * Keeps two line tables, one for the text as the PDF was read and one for the text now in the
 * editor, and translates places between them. SetOpened fills the opened lines and starts the
 * current tables as their exact copy; SetCurrent then rebuilds the current side through
 * AlignLines. The queries find a line by its start, cross to the other table through
 * m_currentOpened or m_openedCurrent, and carry a column over only where the line stayed the very
 * same.
 */
#include "document/openedtextmap.h"

#include "document/editortext.h"
#include "writer/linediff.h"

#include <algorithm>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The start of each line of text, in units; the last line runs to the end.
std::vector<int> LineStarts(const QString& text)
{
    // Even an empty text has one line, starting at 0. A text that ends in a line break has an
    // empty last line: "ab\r\n" gives 0 and 4.
    std::vector<int> starts{0};
    for (qsizetype at = text.indexOf(kLineBreak); at >= 0; at = text.indexOf(kLineBreak, at + 2))
        starts.push_back(int(at + 2));
    return starts;
}

}  // namespace

void OpenedTextMap::Clear()
{
    *this = OpenedTextMap();
}

void OpenedTextMap::SetOpened(const QString& readText, const QList<int>& pageStarts)
{
    Clear();
    for (qsizetype p = 0; p < pageStarts.size(); ++p) {
        const int start = pageStarts.at(p);
        const int end = p + 1 < pageStarts.size() ? pageStarts.at(p + 1) : int(readText.size());
        QString page = readText.mid(start, std::max(0, end - start));
        // The joint between two pages is two line breaks, 4 units. It is cut off so that it adds
        // no lines to the page; the separator line appended below stands for it.
        if (p + 1 < pageStarts.size() && page.endsWith(QStringLiteral("\r\n\r\n")))
            page.chop(4);
        // This comes before the splitting, so m_lineStart counts units of the text as the editor
        // shows it, not of readText.
        page = EditorText(page);
        m_pageFirstLine.push_back(int(m_lines.size()));
        for (const int lineStart : LineStarts(page)) {
            const qsizetype lineEnd = page.indexOf(kLineBreak, lineStart);
            m_lines.append(page.mid(lineStart, (lineEnd < 0 ? page.size() : lineEnd) - lineStart));
            m_linePage.push_back(int(p));
            m_lineStart.push_back(lineStart);
        }
        if (p + 1 < pageStarts.size()) {
            m_lines.append(QString());
            m_linePage.push_back(int(p));
            m_lineStart.push_back(-1);
        }
    }
    // Each line takes its length plus 2 for CR LF: the pages "ab" and "c" give the lines "ab", ""
    // and "c", starting at 0, 4 and 6.
    int offset = 0;
    for (const QString& line : std::as_const(m_lines)) {
        m_currentStart.push_back(offset);
        m_currentLength.push_back(int(line.size()));
        offset += int(line.size()) + 2;
    }
    const int count = int(m_lines.size());
    m_currentOpened.resize(std::size_t(count));
    m_openedCurrent.resize(std::size_t(count));
    for (int k = 0; k < count; ++k)
        m_currentOpened[std::size_t(k)] = m_openedCurrent[std::size_t(k)] = k;
    m_currentEqual.assign(std::size_t(count), true);
}

QString OpenedTextMap::PageText(int page) const
{
    if (page < 0 || page >= PageCount())
        return {};
    const int first = m_pageFirstLine[std::size_t(page)];
    QStringList lines;
    // The start of -1 ends the loop at the separator, so the joint between pages is not part of
    // the page's text.
    for (int k = first; k < int(m_lines.size()) && m_linePage[std::size_t(k)] == page && m_lineStart[std::size_t(k)] >= 0; ++k)
        lines.append(m_lines.at(k));
    return lines.join(kLineBreak);
}

void OpenedTextMap::SetCurrent(const QString& windowText)
{
    // Without opened lines the current tables stay empty, which the queries rely on to answer -1
    // or an empty span.
    if (IsEmpty())
        return;
    QStringList lines;
    m_currentStart = LineStarts(windowText);
    m_currentLength.clear();
    for (std::size_t k = 0; k < m_currentStart.size(); ++k) {
        // The next line's start less its CR LF; the last line has no break to take off.
        const int end = k + 1 < m_currentStart.size() ? m_currentStart[k + 1] - 2 : int(windowText.size());
        m_currentLength.push_back(end - m_currentStart[k]);
        lines.append(windowText.mid(m_currentStart[k], m_currentLength.back()));
    }
    const std::size_t count = m_currentStart.size();
    m_currentOpened.assign(count, 0);
    m_currentEqual.assign(count, false);
    // An opened line counts as gone until an equal step below proves otherwise, so deleted and
    // changed lines keep -1.
    m_openedCurrent.assign(std::size_t(m_lines.size()), -1);
    // Lines the alignment calls equal differ in white space at most; only the very same line
    // keeps its characters' places.
    for (const LineStep& step : AlignLines(m_lines, lines)) {
        if (step.kind == LineStep::Delete)
            continue;
        const std::size_t current = std::size_t(step.newLine);
        // A line inserted before the first opened one has no line to follow; the clamp to 0 gives
        // it the first line's page.
        const int opened = step.kind == LineStep::Insert ? std::max(step.oldLine, 0) : step.oldLine;
        m_currentOpened[current] = opened;
        if (step.kind == LineStep::Equal && m_lines.at(step.oldLine) == lines.at(step.newLine)) {
            m_currentEqual[current] = true;
            m_openedCurrent[std::size_t(step.oldLine)] = step.newLine;
        }
    }
}

int OpenedTextMap::CurrentLine(int offset) const
{
    const auto after = std::upper_bound(m_currentStart.begin(), m_currentStart.end(), offset);
    return std::max(0, int(after - m_currentStart.begin()) - 1);
}

int OpenedTextMap::PageAt(int offset) const
{
    if (IsEmpty() || m_currentStart.empty())
        return -1;
    return m_linePage[std::size_t(m_currentOpened[std::size_t(CurrentLine(offset))])];
}

int OpenedTextMap::PageUnit(int offset, int page) const
{
    if (IsEmpty() || m_currentStart.empty())
        return -1;
    const int line = CurrentLine(offset);
    const int opened = m_currentOpened[std::size_t(line)];
    const int column = offset - m_currentStart[std::size_t(line)];
    // The separator between pages has no place on its page, and a column at the line's length or
    // beyond is in the line break, which is no unit of the line.
    if (!m_currentEqual[std::size_t(line)] || m_linePage[std::size_t(opened)] != page
        || m_lineStart[std::size_t(opened)] < 0 || column < 0 || column >= m_currentLength[std::size_t(line)])
        return -1;
    return m_lineStart[std::size_t(opened)] + column;
}

// The last line of the page starting at or before unit, so a unit in a line break gives the line
// before it. The search ends at the separator, whose start is -1.
int OpenedTextMap::OpenedLineOf(int page, int unit) const
{
    if (page < 0 || page >= PageCount() || unit < 0)
        return -1;
    const int first = m_pageFirstLine[std::size_t(page)];
    const int end = page + 1 < PageCount() ? m_pageFirstLine[std::size_t(page) + 1] : int(m_lines.size());
    int line = -1;
    for (int k = first; k < end && m_lineStart[std::size_t(k)] >= 0 && m_lineStart[std::size_t(k)] <= unit; ++k)
        line = k;
    return line;
}

int OpenedTextMap::OffsetOf(int page, int unit) const
{
    const int opened = OpenedLineOf(page, unit);
    if (opened < 0)
        return -1;
    const int column = unit - m_lineStart[std::size_t(opened)];
    const int current = m_openedCurrent[std::size_t(opened)];
    // A column equal to the length is let through, so the end of a line has an offset here
    // although PageUnit gives none for it.
    if (current < 0 || column > m_lines.at(opened).size())
        return -1;
    return m_currentStart[std::size_t(current)] + column;
}

std::pair<int, int> OpenedTextMap::PageSpan(int page) const
{
    // The current lines come from opened lines in their order, so a page's lines follow each other.
    const auto pageOf = [this](int line) { return m_linePage[std::size_t(m_currentOpened[std::size_t(line)])]; };
    const int count = int(m_currentStart.size());
    int lo = 0, hi = count;  // the first line of page or later
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (pageOf(mid) < page)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int first = lo;
    hi = count;  // the first line past page
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (pageOf(mid) <= page)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (IsEmpty() || first >= lo)
        return {0, 0};
    const std::size_t last = std::size_t(lo - 1);
    return {m_currentStart[std::size_t(first)], m_currentStart[last] + m_currentLength[last]};
}

std::pair<int, int> OpenedTextMap::LineAround(int offset) const
{
    if (m_currentStart.empty())
        return {0, 0};
    const std::size_t line = std::size_t(CurrentLine(offset));
    return {m_currentStart[line], m_currentStart[line] + m_currentLength[line]};
}
