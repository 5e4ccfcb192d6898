// The window's recovery copy: written a while after an edit, gone once the text is saved or given
// up, and offered at the start when the process that wrote it has ended.
#include "app/korvatelledlg.h"
#include "document/filename.h"
#include "recovery/recoverystore.h"
#include "editor/editorcontrol.h"
#include "res/resource.h"
#include "tests/support/encryptedpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Asked once at the start of a window, unlike kSaveQuestion, which comes up when unsaved text is
// about to be given up.
const QString kRecoverQuestion = QStringLiteral("前回、保存されていない編集内容があります。復元しますか？");
const QString kSaveQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kAsk = QStringLiteral("このPDFはパスワードで保護されています。パスワードを入力してください。");
const QString kAskAgain = QStringLiteral("パスワードが違います。もう一度入力してください。");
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
    void protectedTextIsSealedAndRestoredWithItsPassword_data();
    void protectedTextIsSealedAndRestoredWithItsPassword();
    void cancelledPasswordKeepsTheSealedCopy();
    void newTextAfterAProtectedOneIsCopiedInTheClear();

private:
    // Starts the window keeping copies in the test's folder; before runs after the platform's reset.
    void Start(const std::function<void()>& before = {});
    // A folder that does not exist yet gives an empty list, so this can be asked before the first
    // copy is written.
    QStringList Copies() const { return QDir(m_folder).entryList({QStringLiteral("*.recovery")}, QDir::Files); }
    // A sealed copy decodes without a password but keeps its text in sealed until
    // UnsealRecoveryCopy is called.
    RecoveryCopy ReadCopy(const QString& name) const;
    void WriteOrphan(const QString& name, const RecoveryCopy& copy) const;
    void Type(const QString& text);
    // Opens a PDF locked with 開け胡麻, edits its text and waits for the copy; returns the file.
    QString EditProtectedDocument();
    // The first file of the state folder holding one of the protected words, in UTF-8 or UTF-16.
    QString FileWithPlainWords() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestRecoveryCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Only the path is set here. Tests that plant a copy before the window starts have to make the
    // folder themselves.
    m_folder = m_dir->path() + QStringLiteral("/state/korvatelle/recovery");
}

void TestRecoveryCommands::cleanup()
{
    // Torn down without closing the window, so unsaved text brings no question to answer. A copy
    // left behind disappears with m_dir.
    m_fixture.TearDown();
}

void TestRecoveryCommands::Start(const std::function<void()>& before)
{
    // Folder and delay are set before the window looks for copies at its start. The delay is short
    // so that the polling checks, which wait up to five seconds, see the copy in time.
    m_fixture.SetUp(QSize(800, 600), [&](CKorvatelleDlg& window) {
        window.SetRecoveryFolder(m_folder);
        window.SetRecoveryDelay(200);
        // Calling an empty std::function throws, and most tests pass none.
        if (before)
            before();
    });
}

RecoveryCopy TestRecoveryCommands::ReadCopy(const QString& name) const
{
    QFile file(m_folder + QLatin1Char('/') + name);
    RecoveryCopy copy;
    // A file that is missing or does not decode gives a text no test expects, so it cannot pass
    // for a copy of an empty text. Polling checks simply try again.
    if (!file.open(QIODevice::ReadOnly) || !DecodeRecoveryCopy(file.readAll(), copy))
        copy.text = QStringLiteral("(no copy)");
    return copy;
}

void TestRecoveryCommands::WriteOrphan(const QString& name, const RecoveryCopy& copy) const
{
    // No window has run yet, so nothing has made the folder. Names follow the process number
    // pattern of real copies, but no process holds a lock on the file.
    QVERIFY(QDir().mkpath(m_folder));
    fixtures::Write(m_folder, name, EncodeRecoveryCopy(copy));
}

// The keys go in where the cursor stands: at the start after an open or a restore, so "!" comes
// before the text. keyClicks sends Latin-1 only; Japanese words and U+2028 are put in with
// ReplaceSelection instead.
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
    // Checked right after the edit, before the delay can run out: an edit alone writes nothing.
    QVERIFY(Copies().isEmpty());
    // A window's copy is named after its process, which lets a test tell it from a planted one.
    const QString own = QString::number(::getpid()) + QStringLiteral(".recovery");
    QTRY_COMPARE(Copies(), QStringList{own});
    const RecoveryCopy copy = ReadCopy(own);
    // Return becomes CR LF while U+2028 stays as it is inside the line; the two must not be mixed
    // up in the copy.
    QCOMPARE(copy.text, QStringLiteral("abc\r\nx\u2028y"));
    QCOMPARE(copy.filePath, QByteArray());
    // An untitled text has no file, so the copy has neither a path nor a stamp.
    QVERIFY(!copy.fileStamp.IsKnown());
    QCOMPARE(copy.verticalColumns, false);
}

void TestRecoveryCommands::saveRemovesTheCopyAndTheNextEditNamesTheSavedFile()
{
    Start();
    Type(QStringLiteral("saved text"));
    // Waits for the copy first, since without one its removal below would show nothing.
    QTRY_COMPARE(Copies().size(), 1);
    // Not UTF-8: the copy names the file by its bytes.
    const QString path = DecodeFileName(QFile::encodeName(m_dir->path()) + "/\x82\xa0.pdf");
    m_platform.ExpectSaveDialog(path);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSave"));
    QVERIFY(!m_window->IsModified());
    // Compared without waiting: the copy is gone by the time the save command returns.
    QCOMPARE(Copies(), QStringList());

    // The cursor is still behind the typed words, so this goes to the end of the text.
    Type(QStringLiteral(" and more"));
    QTRY_COMPARE(Copies().size(), 1);
    const RecoveryCopy copy = ReadCopy(Copies().first());
    QCOMPARE(copy.text, QStringLiteral("saved text and more"));
    QCOMPARE(copy.filePath, EncodeFileName(path));
    QVERIFY(copy.fileStamp.IsKnown());
    // The stamp is that of the file as just saved. A later start compares it to see whether the
    // file was written since.
    QCOMPARE(copy.fileStamp, StampOfFile(EncodeFileName(path)));
    ::unlink(EncodeFileName(path).constData());  // Qt's own removal cannot name it
}

void TestRecoveryCommands::givingUpTheTextRemovesTheCopy_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Platform::Answer>("answer");
    // Whether the text, and with it the copy, survives the answer: cancelling keeps both, No drops
    // both.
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
    // A closed window is told by its visibility, a new text by the modified mark. For "closing
    // cancelled" the window must still be visible, for "New, not saved" the text must be
    // unmodified.
    QCOMPARE(command == QStringLiteral("close") ? m_window->isVisible() : m_window->IsModified(), kept);
}

void TestRecoveryCommands::startRestoresACopyOfAnEndedProcess_data()
{
    // What happened to the original after the copy was made; the null string is a text that never
    // had a file.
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
    // Both settings are switched on in the copy, so that the checks on the window and its menu
    // show they came from there.
    copy.verticalColumns = true;
    copy.formValues = true;
    QString pdf;
    if (!original.isEmpty()) {
        pdf = fixtures::Write(m_dir->path(), QStringLiteral("元の文書.pdf"), fixtures::TextPdf());
        copy.filePath = EncodeFileName(pdf);
        // The stamp is taken before the steps below rewrite or remove the file. In the "changed"
        // row it therefore no longer fits, and in the "gone" row there is nothing to compare it
        // with.
        copy.fileStamp = StampOfFile(copy.filePath);
    }
    if (original == QStringLiteral("changed"))
        fixtures::Write(m_dir->path(), QStringLiteral("元の文書.pdf"), fixtures::TextPdf() + "\n% written again\n");
    if (original == QStringLiteral("gone"))
        QVERIFY(QFile::remove(pdf));
    WriteOrphan(QStringLiteral("4000000.recovery"), copy);

    // The question comes up inside Start. Its answer is queued in the callback, as one queued
    // earlier would be lost when the platform is reset.
    Start([&] { m_platform.ExpectYesNoQuestion(kRecoverQuestion, Platform::Answer::Yes); });
    // Only an unchanged original is opened again. In the other rows the same text comes back
    // without a file, so a save cannot write over a newer version.
    QCOMPARE(m_window->FilePath(), reopened ? pdf : QString());
    QCOMPARE(m_window->Document() != nullptr, reopened);
    QCOMPARE(m_window->Editor()->WindowText(), kRecovered);
    // Restored text has never been saved, so it counts as modified even though nobody has typed
    // yet.
    QVERIFY(m_window->IsModified());
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" *")));
    QVERIFY(m_window->ReadsVerticalColumns());
    QVERIFY(m_window->MenuAction(ID_VIEW_VERTICAL_COLUMNS)->isChecked());
    QVERIFY(m_window->ReadsFormValues());
    QVERIFY(m_window->MenuAction(ID_VIEW_FORM_VALUES)->isChecked());
    // The copy is this window's own now, so it outlives another crash before the next edit.
    const QString own = QString::number(::getpid()) + QStringLiteral(".recovery");
    // One file under this process's name: the planted 4000000.recovery has been replaced, not
    // added to.
    QCOMPARE(Copies(), QStringList{own});
    QCOMPARE(ReadCopy(own).text, kRecovered);

    // The next copy names the reopened file as it is, or no file.
    Type(QStringLiteral("!"));
    // The copy exists already, so the wait is for its content and not for the number of files.
    QTRY_COMPARE(ReadCopy(own).text, QStringLiteral("!") + kRecovered);
    const RecoveryCopy next = ReadCopy(own);
    QCOMPARE(next.filePath, reopened ? copy.filePath : QByteArray());
    // An untitled text goes back to the unknown stamp; the one of the changed or lost original is
    // not carried along.
    QCOMPARE(next.fileStamp, reopened ? copy.fileStamp : FileStamp{});
    QVERIFY(next.verticalColumns);
    QVERIFY(next.formValues);
}

void TestRecoveryCommands::noKeepsTheCopyUntilTheFirstEdit()
{
    RecoveryCopy copy;
    copy.text = kRecovered;
    WriteOrphan(QStringLiteral("4000001.recovery"), copy);
    Start([&] { m_platform.ExpectYesNoQuestion(kRecoverQuestion, Platform::Answer::No); });
    QCOMPARE(m_window->Editor()->WindowText(), QString());
    QVERIFY(!m_window->IsModified());
    // Answering No starts with an empty text but deletes nothing: the old copy still lies there
    // under its own name.
    QCOMPARE(Copies(), QStringList{QStringLiteral("4000001.recovery")});
    Type(QStringLiteral("new"));
    // The list holds this process's copy alone, so the first edit has also removed the declined
    // one.
    QTRY_COMPARE(Copies(), QStringList{QString::number(::getpid()) + QStringLiteral(".recovery")});
}

// The running process here is the test's own: a store of its own holds the lock on its copy.
void TestRecoveryCommands::copyOfARunningProcessIsLeftAlone()
{
    QVERIFY(QDir().mkpath(m_folder));
    // Lives to the end of the test, so its lock is held all the while the window runs.
    RecoveryStore running;
    QVERIFY(running.Open(m_folder));
    RecoveryCopy copy;
    copy.text = kRecovered;
    running.Write(copy);
    // The writing may still be going on when Write returns; without the wait the window could
    // start before the file is there.
    running.WaitForWrites();
    const QByteArray bytes = EncodeRecoveryCopy(copy);
    Start();  // no question
    QCOMPARE(m_window->Editor()->WindowText(), QString());
    QFile file(QFile::decodeName(running.CopyPath()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: the window has neither taken over nor rewritten the other's copy.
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
    // Three bytes off the end are enough to make the decoding fail.
    QVERIFY(file.resize(file.size() - 3));  // cut short
    Start();  // no question
    QCOMPARE(m_window->Editor()->WindowText(), QString());
    QVERIFY(!m_window->IsModified());
    // A copy that cannot be read is passed over silently, but it stays on disk.
    QCOMPARE(Copies(), QStringList{QStringLiteral("4000002.recovery")});
}

// Every failure returns an empty path, a missing qpdf among them. Callers ask Available() again,
// to skip in that case and fail in the others.
QString TestRecoveryCommands::EditProtectedDocument()
{
    if (!encryptedpdf::Available())
        return {};
    const QByteArray locked =
        encryptedpdf::Encrypt(fixtures::TextPdf(), QStringLiteral("開け胡麻"), QStringLiteral("持ち主"), encryptedpdf::Cipher::Aes256);
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("locked.pdf"), locked);
    Start();
    m_platform.ExpectPassword(kAsk, QStringLiteral("開け胡麻"));
    if (!m_window->OpenPdf(path))
        return {};
    // Typed at the start of the text, followed by the Japanese words, so the text begins "secret
    // 機密メモ First page".
    Type(QStringLiteral("secret "));
    m_window->Editor()->ReplaceSelection(QStringLiteral("機密メモ "));
    // Callers tear the window down right afterwards, so the copy must be on disk before this
    // returns.
    if (!QTest::qWaitFor([&] { return Copies().size() == 1; }))
        return {};
    return path;
}

QString TestRecoveryCommands::FileWithPlainWords() const
{
    // Words from both edits and from the document's own pages, since the copy holds the whole
    // text.
    const QStringList words = {QStringLiteral("secret"), QStringLiteral("機密メモ"), QStringLiteral("日本語の行"), QStringLiteral("First page"),
                               QStringLiteral("Second page")};
    // Goes through the whole state folder, hidden files and subfolders included, so that words
    // left in a file beside the copy are found too.
    QDirIterator files(m_dir->path() + QStringLiteral("/state"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString name = files.next();
        QFile file(name);
        // A file that cannot be read counts as a find, because nothing shows that it is free of
        // the words.
        if (!file.open(QIODevice::ReadOnly))
            return name;
        const QByteArray bytes = file.readAll();
        for (const QString& word : words) {
            // The second search takes the UTF-16 units as they lie in memory, two bytes each: 12
            // bytes for "secret".
            if (bytes.contains(word.toUtf8())
                || bytes.contains(QByteArrayView(reinterpret_cast<const char*>(word.utf16()), word.size() * 2)))
                return name;
        }
    }
    return {};
}

void TestRecoveryCommands::protectedTextIsSealedAndRestoredWithItsPassword_data()
{
    QTest::addColumn<QStringList>("typed");  // at the restore; the last one opens the copy
    QTest::addColumn<bool>("written");  // the original since, so the text comes back untitled
    QTest::newRow("its password: the original reopened without asking again")
        << QStringList{QStringLiteral("開け胡麻")} << false;
    // The owner's password opens the document, not a copy sealed for the user's.
    QTest::newRow("wrong, the owner's, then its own")
        << QStringList{QStringLiteral("開け"), QStringLiteral("持ち主"), QStringLiteral("開け胡麻")} << false;
    QTest::newRow("original written since: untitled, still sealed") << QStringList{QStringLiteral("開け胡麻")} << true;
}

// No word of a protected document reaches the state folder in the clear, neither in the copy
// written while it is open nor in the one written after the restore.
void TestRecoveryCommands::protectedTextIsSealedAndRestoredWithItsPassword()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, written);
    const QString path = EditProtectedDocument();
    // Skips only when qpdf is the reason; with qpdf there, an empty path fails the check below.
    if (path.isEmpty() && !encryptedpdf::Available())
        QSKIP("qpdf is not installed");
    QVERIFY(!path.isEmpty());
    QCOMPARE(FileWithPlainWords(), QString());
    // Read now, as the window holding the text is gone after TearDown.
    const QString edited = m_window->Editor()->WindowText();
    QVERIFY(edited.startsWith(QStringLiteral("secret 機密メモ First page")));
    m_fixture.TearDown();  // the process "ends": its copy stays, its lock goes
    if (written) {
        QFile file(path);
        // Appending changes the file under the same name, so the stamp in the copy no longer fits
        // it.
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("\n% written again\n") > 0);
    }

    // The recovery question comes first, then the passwords in the order typed. The last one opens
    // the copy and, where the original is unchanged, the document too, without another question.
    Start([&] {
        m_platform.ExpectYesNoQuestion(kRecoverQuestion, Platform::Answer::Yes);
        for (qsizetype i = 0; i < typed.size(); ++i)
            m_platform.ExpectPassword(i == 0 ? kAsk : kAskAgain, typed.at(i));
    });
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
    QCOMPARE(m_window->Editor()->WindowText(), edited);
    QVERIFY(m_window->IsModified());
    // With the original rewritten the text is restored alone: no path and no document.
    QCOMPARE(m_window->FilePath(), written ? QString() : path);
    QCOMPARE(m_window->Document() != nullptr, !written);

    const QStringList before = Copies();
    QCOMPARE(before.size(), 1);
    const QByteArray first = ReadCopy(before.first()).sealed;
    Type(QStringLiteral("!"));
    // A different sealed content shows that the copy was written after the edit, so the search for
    // plain words looks at the new file, not the restored one.
    QTRY_VERIFY(ReadCopy(before.first()).sealed != first);
    QCOMPARE(FileWithPlainWords(), QString());
    RecoveryCopy next = ReadCopy(before.first());
    // Unsealing fills in text, hence a copy that is not const. It still opens with the user
    // password, also when the text came back untitled.
    QVERIFY(UnsealRecoveryCopy(next, DocumentPassword(QStringLiteral("開け胡麻"))));
    QCOMPARE(next.text, QStringLiteral("!") + edited);
}

void TestRecoveryCommands::cancelledPasswordKeepsTheSealedCopy()
{
    const QString path = EditProtectedDocument();
    if (path.isEmpty() && !encryptedpdf::Available())
        QSKIP("qpdf is not installed");
    QVERIFY(!path.isEmpty());
    const QString copyName = Copies().first();
    m_fixture.TearDown();
    // Taken after the window is gone, so these are the bytes the next start finds.
    const QByteArray bytes = ReadCopy(copyName).sealed;
    QVERIFY(!bytes.isEmpty());

    Start([&] {
        m_platform.ExpectYesNoQuestion(kRecoverQuestion, Platform::Answer::Yes);
        m_platform.ExpectPassword(kAsk, QStringLiteral("違う"));
        // The null string is キャンセル, here at the second question.
        m_platform.ExpectPassword(kAskAgain, QString());
    });
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
    // The cancelled restore leaves an empty, unmodified window and no document, while the copy
    // keeps its name and its bytes and can be offered another time.
    QCOMPARE(m_window->Editor()->WindowText(), QString());
    QVERIFY(!m_window->IsModified());
    QVERIFY(!m_window->Document());
    QVERIFY(Copies().contains(copyName));
    QCOMPARE(ReadCopy(copyName).sealed, bytes);
}

// A failed open keeps the protected text in the editor, and its copies sealed; 新規作成 starts a
// text of the user's own.
void TestRecoveryCommands::newTextAfterAProtectedOneIsCopiedInTheClear()
{
    const QString path = EditProtectedDocument();
    if (path.isEmpty() && !encryptedpdf::Available())
        QSKIP("qpdf is not installed");
    QVERIFY(!path.isEmpty());
    const QString own = Copies().first();
    // The edited text brings up the save question before the open goes on; No lets it continue to
    // the password, which is then cancelled.
    m_platform.ExpectQuestion(kSaveQuestion, Platform::Answer::No);
    m_platform.ExpectPassword(kAsk, QString());
    QVERIFY(!m_window->OpenPdf(path));
    QVERIFY(!m_window->Document());
    Type(QStringLiteral("more "));
    // Gives the text of the current copy, or an empty one while it cannot be unsealed, so that it
    // can be polled.
    const auto opened = [&] {
        RecoveryCopy copy = ReadCopy(own);
        return UnsealRecoveryCopy(copy, DocumentPassword(QStringLiteral("開け胡麻"))) ? copy.text : QString();
    };
    // The cursor stayed behind the earlier insertion, so "more " lands before "First page". That
    // the copy still opens with the password shows it is sealed although no document is open.
    QTRY_VERIFY(opened().startsWith(QStringLiteral("secret 機密メモ more First page")));
    QCOMPARE(FileWithPlainWords(), QString());

    // The failed open left the text modified, so the new text asks once more.
    m_platform.ExpectQuestion(kSaveQuestion, Platform::Answer::No);
    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    Type(QStringLiteral("mine"));
    QTRY_COMPARE(Copies().size(), 1);
    // Waits for the content, since the count alone could be met by the old sealed copy.
    QTRY_COMPARE(ReadCopy(Copies().first()).text, QStringLiteral("mine"));
    QVERIFY(!ReadCopy(Copies().first()).IsSealed());
}

// The include that follows brings in moc's code for the class above and so has to come after its
// definition.
KORVATELLE_GUI_TEST_MAIN(TestRecoveryCommands)
#include "tst_recoverycommands.moc"
