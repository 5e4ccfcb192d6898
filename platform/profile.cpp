#include "platform/profile.h"

#include <QCoreApplication>
#include <QSettings>

namespace {
const char kPlacementKey[] = "Window/Placement";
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
