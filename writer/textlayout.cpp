#include "writer/textlayout.h"

#include "document/pageindex.h"
#include "writer/linebreak.h"
#include "writer/textmeasure.h"

#include <vector>

namespace {

constexpr float kTopReference = 791.89f;
constexpr float kLineSpacing = 18.0f;

// One unit of a line that is never split: a character, or a surrogate pair. A high surrogate
// takes the unit after it whatever that is.
struct Piece {
    qsizetype start;
    qsizetype length;
    char32_t c;  // the code point, for the breaking rules
};

std::vector<Piece> Pieces(const QString& line)
{
    std::vector<Piece> pieces;
    pieces.reserve(size_t(line.size()));
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype length = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const char32_t c = length == 2 && line.at(i + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(line.at(i), line.at(i + 1))
                               : char32_t(line.at(i).unicode());
        pieces.push_back({i, length, c});
        i += length;
    }
    return pieces;
}

// Where the layout line from piece first on ends, given that piece overflow (after first) no
// longer fits: after it when it is small punctuation that may hang (and what follows may begin
// a line), else before the last piece that leaves no line beginning with a closing mark and
// none ending with an opening one, pushing characters over to the next line. When no such
// place is on the line, before overflow.
size_t BreakBefore(const std::vector<Piece>& pieces, size_t first, size_t overflow)
{
    const size_t next = overflow + 1;
    if (HangsAtLineEnd(pieces[overflow].c) && (next == pieces.size() || !NoLineStart(pieces[next].c)))
        return next;
    for (size_t b = overflow; b > first; --b) {
        if (!NoLineStart(pieces[b].c) && !NoLineEnd(pieces[b - 1].c))
            return b;
    }
    return overflow;
}

void AppendWrapped(const QString& line, const TextMeasure& measure, qint64 tabInterval, QStringList& out)
{
    const int limit = measure.WrapLimit();
    const std::vector<Piece> pieces = Pieces(line);
    // A tab reaches from where it stands to the next tab stop, so it is as wide as its place
    // leaves; at the start of a line, after a break, a whole interval.
    const auto widthAt = [&](const Piece& piece, qint64 x) -> qint64 {
        if (piece.c == U'\t')
            return tabInterval > 0 ? tabInterval - x % tabInterval : 0;
        return measure.Width(QStringView(line).mid(piece.start, piece.length));
    };
    const auto append = [&](size_t from, size_t to) {
        const qsizetype start = from < pieces.size() ? pieces[from].start : line.size();
        const qsizetype end = to < pieces.size() ? pieces[to].start : line.size();
        out.append(line.mid(start, end - start));
    };
    size_t first = 0;
    // Widths add up, so the candidate line need not be measured again; the sum is kept wide
    // enough that no pair of int widths overflows it.
    qint64 x = 0;
    for (size_t i = 0; i < pieces.size();) {
        const qint64 width = widthAt(pieces[i], x);
        if (i > first && x + width > limit) {
            const size_t b = BreakBefore(pieces, first, i);
            append(first, b);
            first = b;
            i = b;
            x = 0;
            continue;
        }
        x += width;
        ++i;
    }
    // An empty line is one empty layout line; punctuation hung at the end leaves nothing over.
    if (first < pieces.size() || pieces.empty())
        append(first, pieces.size());
}

// The width of what a line shows, up to its first NUL (where PDFium ends a line's text).
qint64 ShownWidth(const QString& line, const TextMeasure& measure, qint64 tabInterval)
{
    const qsizetype nul = line.indexOf(QChar(0));
    const QStringView shown = QStringView(line).first(nul < 0 ? line.size() : nul);
    qint64 x = 0;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= shown.size(); ++i) {
        if (i < shown.size() && shown[i] != u'\t')
            continue;
        x += measure.Width(shown.mid(runStart, i - runStart));
        if (i < shown.size() && tabInterval > 0)
            x += tabInterval - x % tabInterval;
        runStart = i + 1;
    }
    return x;
}

// The text lines: split at LF, every CR deleted.
template <typename Set>
void ForEachTextLine(const QString& text, Set set)
{
    qsizetype start = 0;
    while (true) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QString line = text.mid(start, end - start);
        line.remove(u'\r');
        set(line);
        if (end == text.size())
            break;
        start = end + 1;
    }
}

}  // namespace

QStringList LayoutLines(const QString& text, const TextMeasure* wrap)
{
    const qint64 tabInterval = wrap ? wrap->TabInterval() : 0;
    QStringList lines;
    ForEachTextLine(text, [&](const QString& line) {
        if (wrap)
            AppendWrapped(line, *wrap, tabInterval, lines);
        else
            lines.append(line);
    });
    return lines;
}

QStringList PageLines(const QString& text, const TextMeasure& measure, qint64 room)
{
    const qint64 tabInterval = measure.TabInterval();
    QStringList lines;
    ForEachTextLine(text, [&](const QString& line) {
        if (ShownWidth(line, measure, tabInterval) > room)
            AppendWrapped(line, measure, tabInterval, lines);
        else
            lines.append(line);
    });
    return lines;
}

double LineBaseline(int slot)
{
    const float y = kTopReference - kLineSpacing * float(slot);
    return double(y);
}

int LayoutPageCount(qsizetype lineCount)
{
    // Rounds up: 41 lines give 1 page, 42 give 2.
    const qsizetype pages = (lineCount + kLinesPerPage - 1) / kLinesPerPage;
    return pages < 1 ? 1 : int(pages);
}
