// CleanText, the line-break normalisation and the blank test on arbitrary UTF-16 units.
#include "document/cleantext.h"
#include "fuzz/check.h"

namespace {

bool Dropped(char16_t u)
{
    return (u <= 0x08) || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x200B || u == 0xFEFF
        || (u >= 0xFE00 && u <= 0xFE0F);
}

QString WithoutLineBreaks(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c != u'\r' && c != u'\n')
            out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));

    QString cleaned = input;
    CleanText(cleaned);
    QString expected;
    for (const QChar c : input) {
        if (!Dropped(c.unicode()))
            expected += c;
    }
    FUZZ_CHECK_EQUAL_TEXT(cleaned, expected);
    QString again = cleaned;
    CleanText(again);
    FUZZ_CHECK_EQUAL_TEXT(again, cleaned);

    // Every break becomes CR LF; nothing else moves. A lone CR, a lone LF and CR LF each count
    // as one break.
    const QString normalized = NormalizeLineBreaks(input);
    for (qsizetype i = 0; i < normalized.size(); ++i) {
        if (normalized.at(i) == u'\r')
            FUZZ_CHECK(i + 1 < normalized.size() && normalized.at(i + 1) == u'\n');
        if (normalized.at(i) == u'\n')
            FUZZ_CHECK(i > 0 && normalized.at(i - 1) == u'\r');
    }
    FUZZ_CHECK_EQUAL_TEXT(WithoutLineBreaks(normalized), WithoutLineBreaks(input));
    const qsizetype breaks = input.count(u'\n') + input.count(u'\r') - input.count(QStringLiteral("\r\n"));
    FUZZ_CHECK(normalized.count(QStringLiteral("\r\n")) == breaks);
    FUZZ_CHECK_EQUAL_TEXT(NormalizeLineBreaks(normalized), normalized);

    bool blank = true;
    for (const QChar c : input)
        blank = blank && c.isSpace();
    FUZZ_CHECK(IsBlankText(input) == blank);
    return 0;
}
