#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path so that a failure never damages what was there: the bytes go to a new
// file in the same folder, which is flushed to disk and then renamed over path, keeping an
// existing file's permissions. On failure the new file is removed and path is untouched.
bool ReplaceFileContents(const QString& path, const QByteArray& bytes);
