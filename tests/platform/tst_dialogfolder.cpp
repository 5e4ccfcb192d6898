// A file dialog started in a folder whose name is not UTF-8, and the names chosen in it.
#include "document/filename.h"
#include "platform/dialogfolder.h"
#include "tests/support/testmain.h"

#include <QFileDialog>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestDialogFolder : public QObject {
    Q_OBJECT

private slots:
    void folderThatIsNotUtf8_data();
    void folderThatIsNotUtf8();
    void utf8FolderIsPassedAsItIs();
};

void TestDialogFolder::folderThatIsNotUtf8_data()
{
    QTest::addColumn<QString>("typed");      // what the user types or picks in the dialog
    QTest::addColumn<QByteArray>("chosen");  // the bytes of the name it stands for, in the folder
    QTest::newRow("a new name") << QStringLiteral("新しい.pdf") << QByteArray("新しい.pdf");
    QTest::newRow("an existing file") << QStringLiteral("既存.pdf") << QByteArray("既存.pdf");
}

// The dialog lists the folder's files and a name chosen there comes back in the folder's bytes.
void TestDialogFolder::folderThatIsNotUtf8()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, chosen);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/\x82\xa0";  // あ in Shift_JIS
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const int descriptor = ::open((folder + "/既存.pdf").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(descriptor >= 0);
    ::close(descriptor);

    const DialogFolder start(DecodeFileName(folder));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(start.Path());
    QVERIFY(dialog.directory().exists());
    QCOMPARE(dialog.directory().entryList(QDir::Files).size(), 1);
    dialog.selectFile(typed);
    QCOMPARE(dialog.selectedFiles().size(), 1);
    QCOMPARE(EncodeFileName(ResolveFileName(start.RealName(dialog.selectedFiles().first()))), folder + '/' + chosen);
    ::unlink((folder + "/既存.pdf").constData());
    ::rmdir(folder.constData());
}

void TestDialogFolder::utf8FolderIsPassedAsItIs()
{
    QTemporaryDir dir;
    const DialogFolder start(dir.path());
    QCOMPARE(start.Path(), dir.path());
    QCOMPARE(start.RealName(dir.filePath(QStringLiteral("a.pdf"))), dir.filePath(QStringLiteral("a.pdf")));
}

KORVATELLE_GUI_TEST_MAIN(TestDialogFolder)
#include "tst_dialogfolder.moc"
