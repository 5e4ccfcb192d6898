#include "writer/replacefile.h"

#include <QSaveFile>

bool ReplaceFileContents(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes a temporary file beside the target, syncs it on commit and renames it over
    // the target; without commit (any failure) it removes the temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
