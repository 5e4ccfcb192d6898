#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const char kPlacementKey[] = "Window/Placement";
const char kLastFolderKey[] = "Dialogs/LastFolder";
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

QString DialogStartFolder(const QString& documentFolder, const QString& lastFolder)
{
    for (const QString& folder : {documentFolder, lastFolder}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}
