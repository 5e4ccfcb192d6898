#include "app/korvatelleapp.h"

#include "app/korvatelledlg.h"
#include "document/filename.h"

#include <QApplication>

// The profile's organisation: the default name the program's first build was generated with.
// The placement has always been stored under it, so it stays; another name would lose every
// stored placement.
const char kProfileOrganization[] = "アプリケーション ウィザードで生成されたローカル アプリケーション";

int CKorvatelleApp::InitInstance(QApplication& application, int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QString::fromUtf8(kProfileOrganization));
    CKorvatelleDlg window(m_platform);
    // The file names as the system gave them, whatever their encoding.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(DecodeFileName(QByteArray(argv[i])));
    window.OnInitDialog(args);
    window.ShowAsPlaced();
    application.exec();
    return 0;
}
