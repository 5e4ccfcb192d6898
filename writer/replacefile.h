#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path so that a failure never damages what was there: the bytes go to a new
// file in the same folder, which is flushed to disk and then renamed over path, keeping an
// existing file's mode, and its owner and group where the process may set them. A symbolic link
// is followed: the file it names is replaced and the link stays; a link that leads nowhere fails.
// On failure the new file is removed, path is untouched and error, when given, holds the errno of
// the step that failed.
bool ReplaceFileContents(const QString& path, const QByteArray& bytes, int* error = nullptr);
