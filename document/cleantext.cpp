#include "document/cleantext.h"

namespace {

bool IsRemoved(char16_t u)
{
    if (u < 0x20)
        return u != u'\t' && u != u'\n' && u != u'\r';
    return u == 0x200B || u == 0xFEFF || (u >= 0xFE00 && u <= 0xFE0F);
}

}  // namespace

void CleanText(QString& text, QList<int>& offsets)
{
    qsizetype next = 0;  // the first offset not yet moved
    qsizetype kept = 0;
    const auto moveUpTo = [&](qsizetype position) {
        for (; next < offsets.size() && offsets[next] <= position; ++next)
            offsets[next] = int(kept);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        moveUpTo(i);
        if (!IsRemoved(text.at(i).unicode()))
            ++kept;
    }
    moveUpTo(text.size());
    for (; next < offsets.size(); ++next)  // beyond the text: they keep their distance from its end
        offsets[next] -= int(text.size() - kept);
    CleanText(text);
}

void CleanTextWithSources(QString& text, std::vector<int>& sources)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsRemoved(text.at(i).unicode()))
            continue;
        sources[std::size_t(kept)] = sources[std::size_t(i)];
        ++kept;
    }
    sources.resize(std::size_t(kept));
    CleanText(text);
}

void CleanText(QString& text)
{
    // Kept units slide down over removed ones: in A, U+200B, B the B moves from index 2 to 1 and
    // the size becomes 2. kept never passes i, so no unread unit is overwritten.
    qsizetype kept = 0;
    QChar* units = nullptr;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (IsRemoved(u)) {
            if (!units)
                units = text.data();  // detach only when something is removed
            continue;
        }
        if (units)
            units[kept] = QChar(u);
        ++kept;
    }
    if (units)
        text.truncate(kept);
}

QString NormalizeLineBreaks(const QString& text)
{
    // A text whose breaks are all CR LF already (the program's own) is handed back as it is.
    bool normal = true;
    for (qsizetype i = text.indexOf(u'\n'); normal && i >= 0; i = text.indexOf(u'\n', i + 1))
        normal = i > 0 && text.at(i - 1) == u'\r';
    for (qsizetype i = text.indexOf(u'\r'); normal && i >= 0; i = text.indexOf(u'\r', i + 1))
        normal = i + 1 < text.size() && text.at(i + 1) == u'\n';
    if (normal)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += u"\r\n";
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool IsBlankText(const QString& text)
{
    // Unicode white space (ideographic space included), as the wide-character class counts it.
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    // Empty text ends here too and counts as blank.
    return true;
}
