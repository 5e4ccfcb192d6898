#include "app/korvatelleapp.h"

#include "app/korvatelledlg.h"

#include <QApplication>

// The profile key under which the window placement is kept.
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
