#include "editor/droppedfiles.h"

#include "document/filename.h"

#include <QMimeData>
#include <QUrl>

namespace {

// A file URL's path as the bytes it names: percent escapes may stand for any byte.
QString FileUrlPath(const QByteArray& url)
{
    QByteArray rest;
    if (url.startsWith("file:///"))
        rest = url.mid(7);
    else if (url.startsWith("file://localhost/"))
        rest = url.mid(16);
    else
        return {};
    return DecodeFileName(QByteArray::fromPercentEncoding(rest));
}

}  // namespace

// The list is read as sent, so that a name that is not UTF-8 keeps its bytes.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    if (!list.isEmpty()) {
        for (QByteArray line : list.split('\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QString name = FileUrlPath(line);
            if (!name.isEmpty())
                names.append(name);
        }
        return names;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    }
    return names;
}
