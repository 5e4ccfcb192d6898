/*
 * Turns the first line of a text into a file name for a PDF and tests names for that extension,
 * working on strings alone.
 */
#include "writer/suggestfilename.h"

namespace {

constexpr qsizetype kMaxNameUnits = 100;

bool IsForbidden(QChar c)
{
    return c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c);
}

}  // namespace

QString SuggestFileName(const QString& text, bool a4)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
        ++end;
    QString name = text.left(end).trimmed();
    for (QChar& c : name) {
        if (IsForbidden(c))
            c = u'_';
    }
    qsizetype keep = name.size();
    // Dots and spaces go in one loop because removing one can expose the other: "a. ." becomes
    // "a", and "..." becomes empty and gets the default name.
    while (keep > 0 && (name.at(keep - 1) == u' ' || name.at(keep - 1) == u'.'))
        --keep;
    name.truncate(keep);
    if (name.size() > kMaxNameUnits) {
        // A cut between the halves of a surrogate pair would leave half a character in the name.
        const bool splitsPair = name.at(kMaxNameUnits - 1).isHighSurrogate();
        name.truncate(splitsPair ? kMaxNameUnits - 1 : kMaxNameUnits);
    }
    if (name.isEmpty())
        name = QStringLiteral("document");
    // The suffixes come after the cut, so the whole name can reach 107 units.
    if (a4)
        name += QStringLiteral("_A4");
    return name + QStringLiteral(".pdf");
}

bool HasPdfExtension(const QString& name)
{
    return name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}
