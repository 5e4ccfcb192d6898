#include "app/korvatelleapp.h"

#include "app/korvatelledlg.h"
#include "document/filename.h"
#include "recovery/recoverycopy.h"
#include "platform/translation.h"

#include <QApplication>
#include <QLibraryInfo>

#include <cstdio>

// The profile's organisation: the default name the program's first build was generated with.
// The placement has always been stored under it, so it stays; another name would lose every
// stored placement.
const char kProfileOrganization[] = "アプリケーション ウィザードで生成されたローカル アプリケーション";

int CKorvatelleApp::InitInstance(QApplication& application, int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QString::fromUtf8(kProfileOrganization));
    // Without the translation the standard buttons and file dialogs stay in English.
    InstallQtJapanese(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    CKorvatelleDlg window(m_platform);
    window.SetRecoveryFolder(RecoveryFolder());
    // The file names as the system gave them, whatever their encoding.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(DecodeFileName(QByteArray(argv[i])));
    if (args.size() > 1) {
        // Only the first file is opened; the others are named, so they are not lost unnoticed.
        const QString note = QStringLiteral("%1: 開くのは最初のファイルだけです。次の引数は無視しました: %2\n")
                                 .arg(QCoreApplication::applicationName(), args.mid(1).join(QLatin1Char(' ')));
        std::fputs(note.toUtf8().constData(), stderr);
    }
    window.OnInitDialog(args);
    window.ShowAsPlaced();
    application.exec();
    return 0;
}
