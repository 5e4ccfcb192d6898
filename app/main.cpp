#include "app/korvatelleapp.h"
#include "document/readerworker.h"
#include "platform/qtplatform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
    QApplication application(argc, argv);
    QtPlatform platform;
    CKorvatelleApp app(platform);
    return app.InitInstance(application, argc, argv);
}
