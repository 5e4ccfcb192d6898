// The window's recovery copy: written a while after an edit, gone once the text is saved or given
// up, and offered at the start when the process that wrote it has ended.
#include "app/korvatelledlg.h"
#include "document/filename.h"
#include "recovery/recoverystore.h"
#include "editor/editorcontrol.h"
#include "res/resource.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

const QString kRecoverQuestion = QStringLiteral("前回、保存されていない編集内容があります。復元しますか？");
const QString kSaveQuestion = QStringLiteral("変更があります。保存しますか？");
// Every kind of unit a line of the editor can hold back, U+2028 among them.
const QString kRecovered = QStringLiteral("戻った文\r\n区切り\u2028の後\r\n\r\n最後");

}  // namespace

class TestRecoveryCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void editIsCopiedAfterTheDelay();
    void saveRemovesTheCopyAndTheNextEditNamesTheSavedFile();
    void givingUpTheTextRemovesTheCopy_data();
    void givingUpTheTextRemovesTheCopy();
    void startRestoresACopyOfAnEndedProcess_data();
    void startRestoresACopyOfAnEndedProcess();
    void noKeepsTheCopyUntilTheFirstEdit();
    void copyOfARunningProcessIsLeftAlone();
    void unreadableCopyIsNotOffered();

private:
    // Starts the window keeping copies in the test's folder; before runs after the platform's reset.
    void Start(const std::function<void()>& before = {});
    QStringList Copies() const { return QDir(m_folder).entryList({QStringLiteral("*.recovery")}, QDir::Files); }
    RecoveryCopy ReadCopy(const QString& name) const;
    void WriteOrphan(const QString& name, const RecoveryCopy& copy) const;
    void Type(const QString& text);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestRecoveryCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->path() + QStringLiteral("/state/korvatelle/recovery");
}

void TestRecoveryCommands::cleanup()
{
    m_fixture.TearDown();
}

void TestRecoveryCommands::Start(const std::function<void()>& before)
{
    m_fixture.SetUp(QSize(800, 600), [&](CKorvatelleDlg& window) {
        window.SetRecoveryFolder(m_folder);
        window.SetRecoveryDelay(200);
        if (before)
            before();
    });
}

RecoveryCopy TestRecoveryCommands::ReadCopy(const QString& name) const
{
    QFile file(m_folder + QLatin1Char('/') + name);
    RecoveryCopy copy;
    if (!file.open(QIODevice::ReadOnly) || !DecodeRecoveryCopy(file.readAll(), copy))
        copy.text = QStringLiteral("(no copy)");
    return copy;
}

void TestRecoveryCommands::WriteOrphan(const QString& name, const RecoveryCopy& copy) const
{
    QVERIFY(QDir().mkpath(m_folder));
    fixtures::Write(m_folder, name, EncodeRecoveryCopy(copy));
}

void TestRecoveryCommands::Type(const QString& text)
{
    m_window->Editor()->setFocus();
    QTest::keyClicks(m_window->Editor(), text);
}

void TestRecoveryCommands::editIsCopiedAfterTheDelay()
{
    Start();
    Type(QStringLiteral("abc"));
    QTest::keyClick(m_window->Editor(), Qt::Key_Return);
    m_window->Editor()->ReplaceSelection(QStringLiteral("x\u2028y"));
    QVERIFY(Copies().isEmpty());
    const QString own = QString::number(::getpid()) + QStringLiteral(".recovery");
    QTRY_COMPARE(Copies(), QStringList{own});
    const RecoveryCopy copy = ReadCopy(own);
    QCOMPARE(copy.text, QStringLiteral("abc\r\nx\u2028y"));
    QCOMPARE(copy.filePath, QByteArray());
    QVERIFY(!copy.fileStamp.IsKnown());
    QCOMPARE(copy.verticalColumns, false);
}

void TestRecoveryCommands::saveRemovesTheCopyAndTheNextEditNamesTheSavedFile()
{
    Start();
    Type(QStringLiteral("saved text"));
    QTRY_COMPARE(Copies().size(), 1);
    // Not UTF-8: the copy names the file by its bytes.
    const QString path = DecodeFileName(QFile::encodeName(m_dir->path()) + "/\x82\xa0.pdf");
    m_platform.ExpectSaveDialog(path);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSave"));
    QVERIFY(!m_window->IsModified());
    QCOMPARE(Copies(), QStringList());

    Type(QStringLiteral(" and more"));
    QTRY_COMPARE(Copies().size(), 1);
    const RecoveryCopy copy = ReadCopy(Copies().first());
    QCOMPARE(copy.text, QStringLiteral("saved text and more"));
    QCOMPARE(copy.filePath, EncodeFileName(path));
    QVERIFY(copy.fileStamp.IsKnown());
    QCOMPARE(copy.fileStamp, StampOfFile(EncodeFileName(path)));
    ::unlink(EncodeFileName(path).constData());  // Qt's own removal cannot name it
}

void TestRecoveryCommands::givingUpTheTextRemovesTheCopy_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Platform::Answer>("answer");
    QTest::addColumn<bool>("kept");
    QTest::newRow("New, not saved") << QStringLiteral("actionFileNew") << Platform::Answer::No << false;
    QTest::newRow("closing, not saved") << QStringLiteral("close") << Platform::Answer::No << false;
    QTest::newRow("closing cancelled") << QStringLiteral("close") << Platform::Answer::Cancel << true;
    QTest::newRow("New cancelled") << QStringLiteral("actionFileNew") << Platform::Answer::Cancel << true;
}

void TestRecoveryCommands::givingUpTheTextRemovesTheCopy()
{
    QFETCH(QString, command);
    QFETCH(Platform::Answer, answer);
    QFETCH(bool, kept);
    Start();
    Type(QStringLiteral("given up"));
    QTRY_COMPARE(Copies().size(), 1);
    m_platform.ExpectQuestion(kSaveQuestion, answer);
    if (command == QStringLiteral("close"))
        m_window->close();
    else
        TriggerAction(m_window.get(), command);
    QCOMPARE(Copies().size(), kept ? 1 : 0);
    QCOMPARE(command == QStringLiteral("close") ? m_window->isVisible() : m_window->IsModified(), kept);
}

void TestRecoveryCommands::startRestoresACopyOfAnEndedProcess_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("original unchanged: reopened") << QStringLiteral("unchanged") << true;
    QTest::newRow("original written since: untitled") << QStringLiteral("changed") << false;
    QTest::newRow("original gone: untitled") << QStringLiteral("gone") << false;
    QTest::newRow("an untitled text") << QString() << false;
}

void TestRecoveryCommands::startRestoresACopyOfAnEndedProcess()
{
    QFETCH(QString, original);
    QFETCH(bool, reopened);
    RecoveryCopy copy;
    copy.text = kRecovered;
    copy.verticalColumns = true;
    QString pdf;
    if (!original.isEmpty()) {
        pdf = fixtures::Write(m_dir->path(), QStringLiteral("元の文書.pdf"), fixtures::TextPdf());
        copy.filePath = EncodeFileName(pdf);
        copy.fileStamp = StampOfFile(copy.filePath);
    }
    if (original == QStringLiteral("changed"))
        fixtures::Write(m_dir->path(), QStringLiteral("元の文書.pdf"), fixtures::TextPdf() + "\n% written again\n");
    if (original == QStringLiteral("gone"))
        QVERIFY(QFile::remove(pdf));
    WriteOrphan(QStringLiteral("4000000.recovery"), copy);

    Start([&] { m_platform.ExpectYesNoQuestion(kRecoverQuestion, Platform::Answer::Yes); });
    QCOMPARE(m_window->FilePath(), reopened ? pdf : QString());
    QCOMPARE(m_window->Document() != nullptr, reopened);
    QCOMPARE(m_window->Editor()->WindowText(), kRecovered);
    QVERIFY(m_window->IsModified());
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" *")));
    QVERIFY(m_window->ReadsVerticalColumns());
    QVERIFY(m_window->MenuAction(ID_VIEW_VERTICAL_COLUMNS)->isChecked());
    // The copy is this window's own now, so it outlives another crash before the next edit.
    const QString own = QString::number(::getpid()) + QStringLiteral(".recovery");
    QCOMPARE(Copies(), QStringList{own});
    QCOMPARE(ReadCopy(own).text, kRecovered);

    // The next copy names the reopened file as it is, or no file.
    Type(QStringLiteral("!"));
    QTRY_COMPARE(ReadCopy(own).text, QStringLiteral("!") + kRecovered);
    const RecoveryCopy next = ReadCopy(own);
    QCOMPARE(next.filePath, reopened ? copy.filePath : QByteArray());
    QCOMPARE(next.fileStamp, reopened ? copy.fileStamp : FileStamp{});
    QVERIFY(next.verticalColumns);
}

void TestRecoveryCommands::noKeepsTheCopyUntilTheFirstEdit()
{
    RecoveryCopy copy;
    copy.text = kRecovered;
    WriteOrphan(QStringLiteral("4000001.recovery"), copy);
    Start([&] { m_platform.ExpectYesNoQuestion(kRecoverQuestion, Platform::Answer::No); });
    QCOMPARE(m_window->Editor()->WindowText(), QString());
    QVERIFY(!m_window->IsModified());
    QCOMPARE(Copies(), QStringList{QStringLiteral("4000001.recovery")});
    Type(QStringLiteral("new"));
    QTRY_COMPARE(Copies(), QStringList{QString::number(::getpid()) + QStringLiteral(".recovery")});
}

// The running process here is the test's own: a store of its own holds the lock on its copy.
void TestRecoveryCommands::copyOfARunningProcessIsLeftAlone()
{
    QVERIFY(QDir().mkpath(m_folder));
    RecoveryStore running;
    QVERIFY(running.Open(m_folder));
    RecoveryCopy copy;
    copy.text = kRecovered;
    running.Write(copy);
    running.WaitForWrites();
    const QByteArray bytes = EncodeRecoveryCopy(copy);
    Start();  // no question
    QCOMPARE(m_window->Editor()->WindowText(), QString());
    QFile file(QFile::decodeName(running.CopyPath()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    Type(QStringLiteral("second window"));
    QTRY_COMPARE(Copies().size(), 2);  // each keeps its own
}

void TestRecoveryCommands::unreadableCopyIsNotOffered()
{
    RecoveryCopy copy;
    copy.text = kRecovered;
    WriteOrphan(QStringLiteral("4000002.recovery"), copy);
    QFile file(m_folder + QStringLiteral("/4000002.recovery"));
    QVERIFY(file.resize(file.size() - 3));  // cut short
    Start();  // no question
    QCOMPARE(m_window->Editor()->WindowText(), QString());
    QVERIFY(!m_window->IsModified());
    QCOMPARE(Copies(), QStringList{QStringLiteral("4000002.recovery")});
}

KORVATELLE_GUI_TEST_MAIN(TestRecoveryCommands)
#include "tst_recoverycommands.moc"
