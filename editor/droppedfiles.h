#pragma once

#include <QStringList>

class QMimeData;

// The local files a drag carries, in the order of the drag; links of other kinds are not files.
QStringList DroppedFiles(const QMimeData* data);
