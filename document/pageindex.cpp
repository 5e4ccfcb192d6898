/*
 * Walks the text from line feed to line feed and records the offset after every 41st, even when
 * the text ends there.
 */
#include "document/pageindex.h"

QList<int> TextPageStarts(const QString& text)
{
    QList<int> starts{0};
    int line = 0;
    const qsizetype length = text.size();
    for (qsizetype pos = text.indexOf(u'\n'); pos >= 0; pos = text.indexOf(u'\n', pos + 1)) {
        if (++line % kLinesPerPage == 0)
            starts.append(int(pos + 1));
        if (pos + 1 >= length)
            break;
    }
    return starts;
}
