/*
 * Cleans the engine's page text into lines for the editor and joins the pages into one string.
 * TidyPageText works on a single page: it unifies the line breaks, runs CleanText, then filters
 * line by line. JoinPages puts finished pages together and notes where each begins, so page texts
 * must not change length afterwards.
 */
#include "ocr/recognizedtext.h"

#include "document/cleantext.h"

namespace {

// Japanese script, CJK punctuation and full-width forms: text that is written without spaces.
bool IsWrittenWithoutSpaces(char32_t c)
{
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

QString DropSpacesBetweenJapanese(const QString& line)
{
    // Working in whole code points lets a character beyond U+FFFF, two units in a QString, be
    // tested as one.
    const QList<uint> chars = line.toUcs4();
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars.at(i) == U' ') {
            qsizetype next = i;
            while (next < chars.size() && chars.at(next) == U' ')
                ++next;
            // Both neighbours must be Japanese: "日  本" becomes "日本", while "PDF 文書" keeps its
            // space. A run at either end of the line is kept here; TidyPageText trims the trailing
            // one.
            if (i > 0 && next < chars.size() && IsWrittenWithoutSpaces(chars.at(i - 1))
                && IsWrittenWithoutSpaces(chars.at(next))) {
                // The loop's own increment then lands on the character after the run.
                i = next - 1;
                continue;
            }
        }
        const char32_t c = chars.at(i);
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

}  // namespace

QString UnreadablePageLine()
{
    return QStringLiteral("（このページは文字認識できませんでした）");
}

QString TidyPageText(const QByteArray& utf8)
{
    QString text = QString::fromUtf8(utf8);
    // Pairs go first; replacing lone CRs first would turn each CR LF into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    CleanText(text);
    QStringList lines;
    bool previousEmpty = true;  // no empty line at the start
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        QString line = DropSpacesBetweenJapanese(raw);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line.isEmpty() && previousEmpty)
            continue;
        lines.append(line);
        previousEmpty = line.isEmpty();
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1String("\r\n"));
}

QString JoinPages(const QStringList& pages, QList<int>& pageStarts)
{
    pageStarts.clear();
    QString text;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            text += QLatin1String("\r\n\r\n");
        // The start is taken after the separator. Pages "ab" and "c" start at 0 and 6: two
        // characters plus the four of CR LF CR LF. An empty page gets a start too.
        pageStarts.append(int(text.size()));
        text += pages.at(i);
    }
    return text;
}
