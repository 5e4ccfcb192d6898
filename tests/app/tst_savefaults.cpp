// Saving when the system fails underneath: the file outgrows its size limit, the folder refuses new files, the
// saved file has become a folder or a link to nothing, the font file is gone or cut short. Each save fails with the
// program's messages, each saying why, and loses nothing: the text stays modified and untouched in the editor, and
// the file saved before keeps every byte.
#include "app/korvatelledlg.h"
#include "res/resource.h"
#include "document/attachment.h"
#include "editor/editorcontrol.h"
#include "tests/support/asuser.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Runs one save test over a table of rows, each naming a fault, a menu command and the warnings it
// must raise. For each row, init makes a fresh folder and window, and the test saves a file, edits
// the text, sets up the fault and triggers the command against scripted dialogs. It then compares
// the window and the folder with what was recorded before the fault. Cleanup must undo a read-only
// folder first, because a failed check leaves the test early and the folder still has to be
// deleted.
const QString kQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kSaveFailed = QStringLiteral("PDF保存に失敗しました。");
const QString kA4SaveFailed = QStringLiteral("A4形式のPDF保存に失敗しました。");
const QString kSavedText = QStringLiteral(u"保存した版\r\n二行目");
// Differs from the saved text and adds a character outside the BMP, which takes two UTF-16 units,
// so the comparison after the save would also notice a split pair.
const QString kEditedText = QStringLiteral(u"保存した版\r\n二行目を直した\r\n\U00020B9F 三行目");

// The switch in failedSavesLoseNothing turns each value into a real condition, so a new value
// needs a case there. A fault that adds files to the folder or replaces the target also needs its
// own expectation in the closing checks.
enum class Fault { DiskFull, ReadOnlyFolder, TargetIsFolder, TargetIsDanglingLink, FontMissing, FontFirst4K, FontFirstHalf };

// A file that cannot be opened gives the same empty array as an empty file, so callers must rule
// that out before comparing two reads.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder in which nothing can be created or renamed, for its owner.
bool MakeReadOnly(const QString& folder, bool readOnly)
{
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Read and execute stay set, so the folder can still be listed and the files in it reached;
    // only changes to its entries are refused.
    return QFile::setPermissions(folder, readOnly ? all & ~QFile::Permissions(QFile::WriteOwner) : all);
}

}  // namespace

// Lets Fault be stored in a QVariant, which the data column and QFETCH need. The macro specialises
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Fault)

class TestSaveFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failedSavesLoseNothing_data();
    void failedSavesLoseNothing();

private:
    QString Path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }

    // Replaced for every row; destroying the old QTemporaryDir deletes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    // This reference and the next bind into m_fixture, so m_fixture must be declared before them.
    // m_window refers to the fixture's pointer, not to the window, and so follows it when a new
    // window is made.
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
    // Tells cleanup that the folder has lost its write permission, even if the test returned
    // early.
    bool m_readOnly = false;
};

void TestSaveFaults::initTestCase()
{
    // A skip here skips the whole class. Without the font, the rows that cut it would have nothing
    // to cut.
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
}

void TestSaveFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp();
}

void TestSaveFaults::cleanup()
{
    // Entries of a folder without write permission cannot be deleted, so the permission has to
    // return before init replaces m_dir.
    if (m_readOnly)
        MakeReadOnly(m_dir->path(), false);
    m_readOnly = false;
    // A failed save leaves the text modified, so closing the window asks about it; the answer must
    // be scripted before close().
    if (m_window && m_window->IsModified()) {
        m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
        m_window->close();
    }
    m_fixture.TearDown();
}

void TestSaveFaults::failedSavesLoseNothing_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("messages");
    const QString missing = QStringLiteral("試験明朝.ttfが見つかりません。");
    const QString unloadable = QStringLiteral("試験明朝フォントをPDFに読み込めません。");
    // Builds one message of two lines, such as "PDF保存に失敗しました。", a newline and "書き込む権限がありません。".
    const auto failed = [](const QString& reason) { return QStringList{kSaveFailed + u'\n' + reason}; };
    const auto failedA4 = [](const QString& reason) { return QStringList{kA4SaveFailed + u'\n' + reason}; };
    const QString tooLarge = QStringLiteral("ファイルが大きすぎて書き込めません。");
    const QString noPermission = QStringLiteral("書き込む権限がありません。");
    const QString notMade = QStringLiteral("PDFを作成できませんでした。");
    QTest::newRow("file size limit, save") << Fault::DiskFull << QStringLiteral("actionFileSave") << failed(tooLarge);
    QTest::newRow("file size limit, A4") << Fault::DiskFull << QStringLiteral("actionFileSaveA4") << failedA4(tooLarge);
    QTest::newRow("read-only folder, save") << Fault::ReadOnlyFolder << QStringLiteral("actionFileSave") << failed(noPermission);
    QTest::newRow("read-only folder, A4") << Fault::ReadOnlyFolder << QStringLiteral("actionFileSaveA4") << failedA4(noPermission);
    QTest::newRow("saved file became a folder, save") << Fault::TargetIsFolder << QStringLiteral("actionFileSave")
                                                      << failed(QStringLiteral("同じ名前のフォルダーがあります。"));
    QTest::newRow("saved file became a dangling link, save") << Fault::TargetIsDanglingLink << QStringLiteral("actionFileSave")
                                                             << failed(QStringLiteral("保存先が見つかりません。"));
    // Font faults expect two separate warnings: first what is wrong with the font, then the failed
    // save with its general reason.
    QTest::newRow("font missing, save") << Fault::FontMissing << QStringLiteral("actionFileSave") << QStringList{missing} + failed(notMade);
    QTest::newRow("font missing, A4") << Fault::FontMissing << QStringLiteral("actionFileSaveA4") << QStringList{missing} + failedA4(notMade);
    QTest::newRow("font cut to 4 KiB, save") << Fault::FontFirst4K << QStringLiteral("actionFileSave")
                                             << QStringList{unloadable} + failed(notMade);
    QTest::newRow("font cut to 4 KiB, A4") << Fault::FontFirst4K << QStringLiteral("actionFileSaveA4")
                                           << QStringList{unloadable} + failedA4(notMade);
    QTest::newRow("font cut in half, save") << Fault::FontFirstHalf << QStringLiteral("actionFileSave")
                                            << QStringList{unloadable} + failed(notMade);
    QTest::newRow("font cut in half, A4") << Fault::FontFirstHalf << QStringLiteral("actionFileSaveA4")
                                          << QStringList{unloadable} + failedA4(notMade);
}

void TestSaveFaults::failedSavesLoseNothing()
{
    QFETCH(Fault, fault);
    QFETCH(QString, command);
    QFETCH(QStringList, messages);

    // A saved file, then an edit: the state a failed save must keep.
    const QString target = Path(QStringLiteral("保存先.pdf"));
    m_window->Editor()->SetWindowText(kSavedText);
    m_platform.ExpectSaveDialog(target);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveAs"));
    QVERIFY(!m_window->IsModified());
    const QByteArray saved = ReadFile(target);
    // Also rejects an unreadable file, whose empty bytes would otherwise match a second failed
    // read at the end.
    QVERIFY(saved.startsWith("%PDF-"));
    m_window->Editor()->SetWindowText(kEditedText);
    QVERIFY(m_window->IsModified());
    // Taken after the edit, so it is the title of the modified state that must survive the failed
    // save.
    const QString title = m_window->windowTitle();

    const QString fontPath = Path(QStringLiteral("試験明朝.ttf"));
    // Declared outside the switch so that both last until the command has run; they are also
    // destroyed if a QVERIFY returns early.
    std::unique_ptr<FileSizeLimit> limit;
    std::unique_ptr<WithoutOverridingPermissions> asUser;
    switch (fault) {
    case Fault::DiskFull:
        limit = std::make_unique<FileSizeLimit>(4 * 1024);  // even the cut font is larger
        QVERIFY(limit->IsActive());
        break;
    case Fault::ReadOnlyFolder:
        m_readOnly = MakeReadOnly(m_dir->path(), true);
        QVERIFY(m_readOnly);
        // The permission bits do not bind root, so the row goes on only once this object reports
        // that it is active.
        asUser = std::make_unique<WithoutOverridingPermissions>();
        QVERIFY(asUser->IsActive());
        break;
    case Fault::TargetIsDanglingLink:
        QVERIFY(QFile::remove(target));
        // The link's target is a bare name, resolved against the folder that holds the link, and
        // no such file is there.
        QVERIFY(QFile::link(QStringLiteral("消えた.pdf"), target));
        break;
    case Fault::TargetIsFolder:
        QVERIFY(QFile::remove(target));
        QVERIFY(QDir().mkdir(target));
        break;
    case Fault::FontMissing:
        // Nothing was written at fontPath, so the window gets the path of a font that does not
        // exist.
        m_window->SetWriterFont({fontPath, QStringLiteral("試験明朝")});
        break;
    case Fault::FontFirst4K:
    case Fault::FontFirstHalf: {
        const QByteArray font = ReadFile(FixtureFontPath());
        // The cut font lies in the same folder as the saved file, which the listing at the end
        // allows for.
        fixtures::Write(m_dir->path(), QStringLiteral("試験明朝.ttf"),
                        font.left(fault == Fault::FontFirst4K ? 4096 : font.size() / 2));
        m_window->SetWriterFont({fontPath, QStringLiteral("試験明朝")});
        break;
    }
    }

    // The A4 save asks for a name; answering with the saved file aims it at the same bytes the
    // plain save would overwrite.
    if (command == QStringLiteral("actionFileSaveA4"))
        m_platform.ExpectSaveDialog(target);
    // Scripted before the trigger, because the warnings appear while the command is still running.
    for (const QString& message : messages)
        m_platform.ExpectWarning(message);
    TriggerAction(m_window.get(), command);
    // Ends the limit and the changed permissions before the checks, which then run under normal
    // conditions.
    limit.reset();
    asUser.reset();

    QVERIFY(m_window->IsModified());
    QCOMPARE(m_window->GetEditorText(), kEditedText);
    QCOMPARE(m_window->FilePath(), target);
    QCOMPARE(m_window->windowTitle(), title);
    // Where the fault replaced the saved file, the replacement itself must survive.
    // symLinkTarget() gives an absolute path, hence Path() around the link's bare name.
    if (fault == Fault::TargetIsFolder)
        QVERIFY(QFileInfo(target).isDir());
    else if (fault == Fault::TargetIsDanglingLink)
        QCOMPARE(QFileInfo(target).symLinkTarget(), Path(QStringLiteral("消えた.pdf")));
    else
        QVERIFY(ReadFile(target) == saved);
    // No half-written file is left beside the target.
    QStringList expected{QStringLiteral("保存先.pdf")};
    // Appended second because the listing is sorted by name and 保 (U+4FDD) comes before 試
    // (U+8A66).
    if (fault == Fault::FontFirst4K || fault == Fault::FontFirstHalf)
        expected.append(QStringLiteral("試験明朝.ttf"));
    // QDir::System is needed for the dangling link, which QDir does not list among files or
    // folders.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System, QDir::Name), expected);
}

KORVATELLE_GUI_TEST_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
