#include "app/korvatelleapp.h"
#include "platform/qtplatform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QtPlatform platform;
    CKorvatelleApp app(platform);
    return app.InitInstance(application);
}
