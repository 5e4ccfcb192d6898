#include "app/korvatelleapp.h"

#include "app/korvatelledlg.h"

#include <QApplication>

// The profile's organisation: the default name the program's first build was generated with.
// The placement has always been stored under it, so it stays; another name would lose every
// stored placement.
const char kProfileOrganization[] = "アプリケーション ウィザードで生成されたローカル アプリケーション";

int CKorvatelleApp::InitInstance(QApplication& application)
{
    QCoreApplication::setOrganizationName(QString::fromUtf8(kProfileOrganization));
    CKorvatelleDlg window(m_platform);
    const QStringList args = QCoreApplication::arguments().mid(1);
    window.OnInitDialog(args);
    window.ShowAsPlaced();
    application.exec();
    return 0;
}
