// File names as the file system holds them: any bytes but '/' and NUL. A name that is not UTF-8
// keeps its stray bytes as the lone surrogates U+DC80..U+DCFF, so that it survives a QString and
// comes back as the same bytes. Valid UTF-8 never yields a lone surrogate, so nothing is mistaken.
#pragma once

#include <QByteArray>
#include <QString>

// The name for display and for keeping in a QString.
QString DecodeFileName(const QByteArray& bytes);

// The bytes to hand to the system.
QByteArray EncodeFileName(const QString& name);

// A name a dialog or a drop gave in lossy form (stray bytes shown as U+FFFD) matched against the
// folder's entries; a name no entry matches, as for a new file, keeps its own last part in the
// resolved folder. The name itself when it exists or several entries match.
QString ResolveFileName(const QString& name);
