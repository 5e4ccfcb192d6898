#include "app/korvatelleapp.h"
#include "document/readerworker.h"
#include "platform/qtplatform.h"
#include "platform/translation.h"

#include <QApplication>
#include <QLibraryInfo>

int main(int argc, char* argv[])
{
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
    QApplication application(argc, argv);
    // Without the translation the standard buttons and file dialogs stay in English.
    InstallQtJapanese(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QtPlatform platform;
    CKorvatelleApp app(platform);
    return app.InitInstance(application, argc, argv);
}
