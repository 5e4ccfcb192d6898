#include "writer/textlayout.h"

#include "document/pageindex.h"
#include "writer/textmeasure.h"

namespace {

constexpr float kTopReference = 791.89f;
constexpr float kLineSpacing = 18.0f;

void AppendWrapped(const QString& line, const TextMeasure& measure, qint64 tabInterval, QStringList& out)
{
    const int limit = measure.WrapLimit();
    QString current;
    // Widths add up, so the candidate line need not be measured again; the sum is kept wide
    // enough that no pair of int widths overflows it.
    qint64 currentWidth = 0;
    // A tab reaches from where it stands to the next tab stop, so it is as wide as its place
    // leaves; at the start of a line, after a break, a whole interval.
    const auto tabWidth = [tabInterval](qint64 x) -> qint64 {
        return tabInterval > 0 ? tabInterval - x % tabInterval : 0;
    };
    qsizetype i = 0;
    while (i < line.size()) {
        const qsizetype length = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QStringView piece = QStringView(line).mid(i, length);
        const bool tab = line.at(i) == u'\t';
        const auto widthAt = [&](qint64 x) { return tab ? tabWidth(x) : qint64(measure.Width(piece)); };
        qint64 pieceWidth = widthAt(currentWidth);
        if (!current.isEmpty() && currentWidth + pieceWidth > limit) {
            out.append(current);
            current.clear();
            currentWidth = 0;
            pieceWidth = widthAt(0);
        }
        current += piece;
        currentWidth += pieceWidth;
        i += length;
    }
    out.append(current);
}

}  // namespace

QStringList LayoutLines(const QString& text, const TextMeasure* wrap)
{
    const qint64 tabInterval = wrap ? wrap->TabInterval() : 0;
    QStringList lines;
    qsizetype start = 0;
    while (true) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QString line = text.mid(start, end - start);
        line.remove(u'\r');
        if (wrap)
            AppendWrapped(line, *wrap, tabInterval, lines);
        else
            lines.append(line);
        if (end == text.size())
            break;
        start = end + 1;
    }
    return lines;
}

double LineBaseline(int slot)
{
    const float y = kTopReference - kLineSpacing * float(slot);
    return double(y);
}

int LayoutPageCount(qsizetype lineCount)
{
    const qsizetype pages = (lineCount + kLinesPerPage - 1) / kLinesPerPage;
    return pages < 1 ? 1 : int(pages);
}
