// The program's start as main makes it, over the scripted platform: what the application sets up
// before the window, and the file named on the command line.
#include "app/korvatelleapp.h"
#include "app/korvatelledlg.h"
#include "document/filename.h"
#include "editor/editorcontrol.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

class TestKorvatelleApp : public QObject {
    Q_OBJECT

private slots:
    void startOpensTheNamedFileWithJapaneseStandardButtons();
};

// The name is Shift_JIS, not UTF-8: the window gets it as the bytes the file system holds.
void TestKorvatelleApp::startOpensTheNamedFileWithJapaneseStandardButtons()
{
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm")))
        QSKIP("Qt's Japanese translation (qt6-translations-l10n) is not installed");
    QTemporaryDir folder;
    QTemporaryDir state;  // the start keeps its recovery copies here, not in the user's own folder
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QByteArray name = QFile::encodeName(folder.path()) + "/\x82\xa0\x82\xa2.pdf";  // あい
    const QByteArray pdf = fixtures::TextPdf();
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(descriptor >= 0);
    QCOMPARE(::write(descriptor, pdf.constData(), size_t(pdf.size())), ssize_t(pdf.size()));
    ::close(descriptor);

    QByteArray program = "korvatelle";
    char* argv[] = {program.data(), name.data(), nullptr};
    ScriptedPlatform platform;
    QString filePath;
    QString text;
    QString noButton;
    // Polls from the application's event loop until the window is shown, which is after the
    // open: looks, then closes it. The open's own waiting runs the loop too, before the window shows.
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    connect(&poll, &QTimer::timeout, this, [&] {
        CKorvatelleDlg* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            window = window ? window : qobject_cast<CKorvatelleDlg*>(widget);
        if (!window || !window->isVisible()) {
            if (clock.elapsed() > 60000)
                QCoreApplication::quit();
            return;
        }
        poll.stop();
        filePath = window->FilePath();
        text = window->Editor()->WindowText();
        // The buttons the save-changes question gets from Qt.
        QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, window);
        noButton = buttons.button(QDialogButtonBox::No)->text();
        window->close();
        QCoreApplication::quit();
    });
    poll.start(20);
    CKorvatelleApp app(platform);
    app.InitInstance(*qApp, 2, argv);

    QCOMPARE(noButton, QStringLiteral("いいえ(&N)"));
    QVERIFY(QFileInfo(state.path() + QStringLiteral("/korvatelle/recovery")).isDir());
    QCOMPARE(filePath, DecodeFileName(name));
    QCOMPARE(text, QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page"));
    const QString failures = platform.Verify();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    ::unlink(name.constData());  // Qt's own removal cannot name it
}

KORVATELLE_GUI_TEST_MAIN(TestKorvatelleApp)
#include "tst_korvatelleapp.moc"
