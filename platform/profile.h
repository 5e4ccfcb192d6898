// The application profile: the window placement and the folder a file dialog last chose from.
#pragma once

#include <QByteArray>
#include <QString>

QByteArray ReadProfilePlacement();
void WriteProfilePlacement(const QByteArray& bytes);

// Empty when none is stored.
QString ReadProfileLastFolder();
void WriteProfileLastFolder(const QString& folder);

// Where a file dialog starts: the document's folder, else the folder last chosen from, else the
// home folder. A folder that is gone is passed over.
QString DialogStartFolder(const QString& documentFolder, const QString& lastFolder);
