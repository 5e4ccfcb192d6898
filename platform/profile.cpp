/*
 * Keeps the program's settings in the QSettings store named by the organization and application
 * name of QCoreApplication, so both names must be set before the first call or the values land
 * elsewhere. Every reader and writer makes its own short-lived QSettings, and nothing is cached
 * here between calls. Readers turn a missing or unusable value into a plain default, so callers
 * need no error path. DialogStartFolder does not touch the store: it is handed its folders and
 * asks the disk which of them still exists.
 */
#include "platform/profile.h"

#include "document/filename.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <sys/stat.h>

namespace {
// The key strings are the stored format: renaming one makes values saved under the old name read
// as missing.
const char kPlacementKey[] = "Window/Placement";
const char kLastFolderKey[] = "Dialogs/LastFolder";
const char kVerticalColumnsKey[] = "View/VerticalColumns";
const char kPageBesideKey[] = "View/PageBeside";
const char kFormValuesKey[] = "View/FormValues";
const char kSplitShareKey[] = "View/SplitShare";
const char kRecentFilesKey[] = "Files/Recent";

// Asked of the bytes the name stands for: QFileInfo cannot find a folder whose name is not UTF-8.
bool IsFolder(const QString& name)
{
    // stat follows symbolic links, so a link to a folder counts as a folder. Any failure counts as
    // no folder.
    struct stat info;
    return ::stat(EncodeFileName(name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}
}

QByteArray ReadProfilePlacement()
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return profile.value(kPlacementKey).toByteArray();
}

void WriteProfilePlacement(const QByteArray& bytes)
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    profile.setValue(kPlacementKey, bytes);
}

QString ReadProfileLastFolder()
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return profile.value(kLastFolderKey).toString();
}

void WriteProfileLastFolder(const QString& folder)
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    profile.setValue(kLastFolderKey, folder);
}

bool ReadProfileVerticalColumns()
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return profile.value(kVerticalColumnsKey, false).toBool();
}

void WriteProfileVerticalColumns(bool on)
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    profile.setValue(kVerticalColumnsKey, on);
}

bool ReadProfileFormValues()
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return profile.value(kFormValuesKey, false).toBool();
}

void WriteProfileFormValues(bool on)
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    profile.setValue(kFormValuesKey, on);
}

bool ReadProfilePageBeside()
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return profile.value(kPageBesideKey, false).toBool();
}

void WriteProfilePageBeside(bool on)
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    profile.setValue(kPageBesideKey, on);
}

double ReadProfileSplitShare()
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    bool ok = false;
    // A missing key or a text that is no number leaves ok false. Both bounds are excluded: 0.35
    // comes back as it is, while 1.0, and a NaN, which fails both comparisons, become 0.0.
    const double share = profile.value(kSplitShareKey).toDouble(&ok);
    return ok && share > 0.0 && share < 1.0 ? share : 0.0;
}

void WriteProfileSplitShare(double share)
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    // Stored unchecked; the range is applied on reading.
    profile.setValue(kSplitShareKey, share);
}

// Kept as byte arrays: a name that is not UTF-8 keeps its bytes.
QList<QByteArray> ReadProfileRecentFiles()
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QList<QByteArray> names;
    // The stored order is kept, and a missing key gives an empty list.
    for (const QVariant& name : profile.value(kRecentFilesKey).toList())
        names.append(name.toByteArray());
    return names;
}

void WriteProfileRecentFiles(const QList<QByteArray>& names)
{
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QVariantList list;
    for (const QByteArray& name : names)
        list.append(name);
    profile.setValue(kRecentFilesKey, list);
}

QString DialogStartFolder(const QString& documentFolder, const QString& lastFolder)
{
    // The order of the braces is the preference. An empty string means no folder and is skipped
    // before the disk is asked.
    for (const QString& folder : {documentFolder, lastFolder}) {
        if (!folder.isEmpty() && IsFolder(folder))
            return folder;
    }
    return QDir::homePath();
}
