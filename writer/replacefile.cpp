#include "writer/replacefile.h"

#include <QSaveFile>

bool ReplaceFileContents(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes a temporary file beside the target, syncs it on commit and renames it over
    // the target; without commit (any failure) it removes the temporary file.
    // Unbuffered: a write QSaveFile buffers fails only at commit's flush, and commit does not
    // notice that, so a short PDF cut off by a full disk would still replace the target.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
