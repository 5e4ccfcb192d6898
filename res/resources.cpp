#include "res/resources.h"

#include <QDir>

// Q_INIT_RESOURCE declares a function, so it must be used outside any namespace.
static void InitKorvatelleResources()
{
    Q_INIT_RESOURCE(korvatelle);
}

void InitResources()
{
    static const bool registered = (InitKorvatelleResources(), true);
    Q_UNUSED(registered);
}

QString IconResource(int size)
{
    return QStringLiteral(":/icons/hicolor/%1x%1/apps/korvatelle.png").arg(size);
}
