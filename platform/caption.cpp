#include "platform/caption.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ProgramCaption()
{
    const QString name = QCoreApplication::applicationName();
    // Unset, Qt takes the executable's file name, which is lower case.
    if (name == QFileInfo(QCoreApplication::applicationFilePath()).baseName())
        return QStringLiteral("Korvatelle");
    return name;
}
