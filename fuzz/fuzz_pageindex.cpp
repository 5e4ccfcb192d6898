// The text page starts on arbitrary UTF-16 units, against the rule counted line by line.
#include "document/pageindex.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Mostly line breaks and CRs, so that pages fill up within small inputs: each byte is one
    // unit, with a few values standing for LF, CR and a surrogate half.
    QString text;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        text += b < 0x80 ? QChar(u'\n') : b < 0xA0 ? QChar(u'\r') : b < 0xB0 ? QChar(char16_t(0xD800 + b)) : QChar(char16_t(b));
    }

    QList<int> lineStarts;
    for (qsizetype pos = 0;;) {
        lineStarts.append(int(pos));
        if (pos >= text.size())
            break;
        const qsizetype lf = text.indexOf(u'\n', pos);
        if (lf < 0)
            break;
        pos = lf + 1;
    }
    QList<int> expected;
    for (qsizetype i = 0; i < lineStarts.size(); i += kLinesPerPage)
        expected.append(lineStarts.at(i));

    const QList<int> starts = TextPageStarts(text);
    FUZZ_CHECK(starts == expected);
    FUZZ_CHECK(starts.size() == (lineStarts.size() + kLinesPerPage - 1) / kLinesPerPage);
    for (const int start : starts)
        FUZZ_CHECK(start == 0 || (start <= text.size() && text.at(start - 1) == u'\n'));
    return 0;
}
