// The application profile: the window placement, the folder a file dialog last chose from, the
// reading of vertical pages, where the page view stands beside the text and the recent files.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

QByteArray ReadProfilePlacement();
void WriteProfilePlacement(const QByteArray& bytes);

// Empty when none is stored.
QString ReadProfileLastFolder();
void WriteProfileLastFolder(const QString& folder);

// False when none is stored.
bool ReadProfileVerticalColumns();
void WriteProfileVerticalColumns(bool on);

// False when none is stored.
bool ReadProfileFormValues();
void WriteProfileFormValues(bool on);
bool ReadProfilePageBeside();
void WriteProfilePageBeside(bool on);

// 0 when none is stored, or what is stored is no share between 0 and 1.
double ReadProfileSplitShare();
void WriteProfileSplitShare(double share);

// The recent files' name bytes, newest first; empty when none are stored.
QList<QByteArray> ReadProfileRecentFiles();
void WriteProfileRecentFiles(const QList<QByteArray>& names);

// Where a file dialog starts: the document's folder, else the folder last chosen from, else the
// home folder. A folder that is gone is passed over.
QString DialogStartFolder(const QString& documentFolder, const QString& lastFolder);
