#include "app/korvatelleapp.h"
#include "platform/qtplatform.h"
#include "platform/translation.h"

#include <QApplication>
#include <QLibraryInfo>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Without the translation the standard buttons and file dialogs stay in English.
    InstallQtJapanese(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QtPlatform platform;
    CKorvatelleApp app(platform);
    return app.InitInstance(application);
}
