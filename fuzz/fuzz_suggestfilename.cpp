// The suggested file name on arbitrary first lines, against the rule applied step by step.
#include "fuzz/check.h"
#include "writer/suggestfilename.h"

namespace {

QString Expected(const QString& text, bool a4)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
        ++end;
    QString name = text.left(end);
    while (!name.isEmpty() && name.front().isSpace())
        name.remove(0, 1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        if (u < 0x20 || u == u'\\' || u == u'/' || u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<'
            || u == u'>' || u == u'|')
            name[i] = u'_';
    }
    while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'.'))
        name.chop(1);
    if (name.size() > 100)
        name.truncate(name.at(99).isHighSurrogate() ? 99 : 100);  // never half a character
    if (name.isEmpty())
        name = QStringLiteral("document");
    return name + (a4 ? QStringLiteral("_A4.pdf") : QStringLiteral(".pdf"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool a4 = data[0] & 1;
    // Units from pairs of bytes; single bytes below 0x80 as ASCII, so that the special characters
    // and spaces come up often.
    QString text;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] < 0x80 || i + 1 == size)
            text += QChar(char16_t(data[i]));
        else {
            text += QChar(char16_t(data[i] << 8 | data[i + 1]));
            ++i;
        }
    }
    const QString name = SuggestFileName(text, a4);
    FUZZ_CHECK_EQUAL_TEXT(name, Expected(text, a4));
    FUZZ_CHECK(!name.contains(u'\r') && !name.contains(u'\n'));
    FUZZ_CHECK(name.size() <= 100 + 7);
    return 0;
}
