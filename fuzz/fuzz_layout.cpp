// The cutting of a text into layout lines, plain and wrapped with a fake measure, against the
// wrap rule that measures every whole candidate line.
#include "fuzz/check.h"
#include "writer/linebreak.h"
#include "writer/textlayout.h"
#include "writer/textmeasure.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

// Widths that add up: each character weighs what a table says, small or huge.
class FakeMeasure : public TextMeasure {
public:
    FakeMeasure(const uint8_t* table, bool huge, int limit) : m_limit(limit)
    {
        for (int i = 0; i < 16; ++i)
            // Huge, but a piece of two code points still measures within int, as real widths do.
            m_weights[i] = huge ? int(table[i]) << 22 : table[i];
    }
    int Width(QStringView text) const override { return int(std::min<qint64>(Sum(text), INT_MAX)); }
    int WrapLimit() const override { return m_limit; }
    // Eight spaces, as a real measure's half-width cells.
    int TabInterval() const override { return int(std::min<qint64>(8 * qint64(m_weights[u' ' & 15]), INT_MAX)); }

    qint64 Sum(QStringView text) const
    {
        qint64 sum = 0;
        for (const char32_t c : text.toUcs4())
            sum += m_weights[c & 15];
        return sum;
    }

private:
    int m_weights[16];
    int m_limit;
};

QStringList Expected(const QString& text, const FakeMeasure* measure)
{
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        line.remove(u'\r');
        if (!measure) {
            lines.append(line);
            continue;
        }
        // A line's width is the sum of its pieces' widths: a piece (one unit, or a high surrogate
        // with the unit after it) is measured on its own, so malformed surrogates never pair up
        // across a break.
        // A tab reaches to the next multiple of the tab interval, from where it stands.
        QString current;
        qint64 width = 0;
        const qint64 interval = measure->TabInterval();
        const auto pieceWidth = [&](const QString& piece) -> qint64 {
            if (piece != QStringLiteral("\t"))
                return measure->Sum(piece);
            return interval > 0 ? (width / interval + 1) * interval - width : 0;
        };
        for (qsizetype i = 0; i < line.size();) {
            const qsizetype length = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
            const QString piece = line.mid(i, length);
            if (!current.isEmpty() && width + pieceWidth(piece) > measure->WrapLimit()) {
                lines.append(current);
                current.clear();
                width = 0;
            }
            width += pieceWidth(piece);
            current += piece;
            i += length;
        }
        lines.append(current);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Header: mode byte (bit 0 wrap, bit 1 huge weights), 4 bytes of limit, 16 weights.
    constexpr size_t kHeader = 21;
    if (size < kHeader)
        return 0;
    int32_t limit;
    std::memcpy(&limit, data + 1, sizeof limit);
    const FakeMeasure measure(data + 5, data[0] & 2, limit);
    const bool wrap = data[0] & 1;

    // The text: units below 0x100 stand for the characters that matter to the layout.
    static const char16_t kSpecial[8] = {u'\n', u'\r', u'a', u' ', 0xD842, 0xDF9F, 0x3042, u'\t'};
    QString text;
    for (size_t i = kHeader; i + 1 < size; i += 2) {
        const char16_t u = char16_t(data[i] | data[i + 1] << 8);
        text += QChar(u < 0x100 ? kSpecial[u % 8] : u);
    }

    const QStringList lines = LayoutLines(text, wrap ? &measure : nullptr);
    const QStringList expected = Expected(text, wrap ? &measure : nullptr);
    // Characters that Japanese line breaking keeps from a line's start or end, or hangs past it,
    // move breaks the plain rule would make: such a text only has to keep its characters.
    const QList<uint> characters = text.toUcs4();
    const bool japaneseBreaks = wrap && std::any_of(characters.begin(), characters.end(), [](uint c) {
        return NoLineStart(c) || NoLineEnd(c) || HangsAtLineEnd(c);
    });
    if (japaneseBreaks) {
        FUZZ_CHECK_EQUAL_TEXT(lines.join(QString()), expected.join(QString()));
    } else {
        FUZZ_CHECK(lines.size() == expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            FUZZ_CHECK_EQUAL_TEXT(lines.at(i), expected.at(i));
    }
    FUZZ_CHECK(LayoutPageCount(lines.size()) == std::max<qsizetype>(1, (lines.size() + 40) / 41));
    return 0;
}
