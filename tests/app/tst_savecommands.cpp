/*
 * Drives the main window's save, save-as, A4-save, close and open commands against real files,
 * with scripted answers in place of dialogs and message boxes. A test puts text in the editor or
 * opens a fixture PDF, queues the answers the window will ask for, triggers a menu action, then
 * compares the window's title, path and modified state with what was written. Files are checked by
 * reading them back: the attached edit text, the layout mark, the page count or the laid-out
 * lines. Answers have to be queued before the command runs, in the order the window asks. A fresh
 * folder and window are set up for each test, so no test depends on another.
 */
#include "app/korvatelledlg.h"
#include "res/resource.h"
#include "document/attachment.h"
#include "document/filename.h"
#include "editor/editorcontrol.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"
#include "tests/writer/writtenpdf.h"

#include <QAction>
#include <QMenuBar>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These texts are compared with what the window shows, so a change of wording in the program has
// to be made here too. The title suffixes start with two spaces and a dash, and the two failure
// reasons start with the line break that joins them to a failure message.
const QString kQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kImageOnlyCommand = QStringLiteral("画像PDFは表示専用です。保存できません。");
const QString kSaveFailed = QStringLiteral("PDF保存に失敗しました。");
const QString kA4SaveFailed = QStringLiteral("A4形式のPDF保存に失敗しました。");
const QString kNoFolder = QStringLiteral("\n保存先が見つかりません。");
const QString kNotMade = QStringLiteral("\nPDFを作成できませんでした。");
const QString kSaved = QStringLiteral("  -  PDFを保存しました");
const QString kA4Saved = QStringLiteral("  -  A4形式PDFを保存しました");
const QString kLayoutSaved = QStringLiteral("  -  元のレイアウトでPDFを保存しました");
const QString kReplaceOriginal = QStringLiteral(
    "このPDFはこのプログラムで保存したものではありません。テキストだけのPDFで上書きすると、"
    "元のPDFの画像やレイアウトは失われます。\n\nどのように保存しますか？");

// The edited text a written file carries, or a null string when it has none.
QString SavedText(const QString& path)
{
    // The path goes to PDFium as valid UTF-8, so this cannot reach a folder whose name holds stray
    // bytes; the test for such a folder checks the file through its raw bytes instead. QCOMPARE
    // treats a null and an empty string as equal, so the tests compare with text that is not
    // empty.
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    QString text;
    if (!document || !ReadEditTextAttachment(document.get(), text))
        return {};
    return text;
}

// A file that cannot be opened reads as empty, so a match with non-empty bytes also shows that the
// file is still there.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the file carries the layout-keeping save's mark.
bool IsLayoutFile(const QString& path)
{
    // False also stands for a file that does not load, so a caller expecting false should first
    // check that the file can be read, as the replace test does through SavedText.
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    return document && HasLayoutSaveMark(document.get());
}

int SavedPageCount(const QString& path)
{
    // A document that does not load counts as 0 pages, which no expected count here equals.
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    return document ? FPDF_GetPageCount(document.get()) : 0;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test, and once for each row of a data-driven one.
// The fixture keeps the scripted platform and the window; the class reaches both through
// references.
class TestSaveCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void saveOnUntitledAsksForAName();
    void cancelledDialogKeepsEverything();
    void pdfExtensionRule_data();
    void pdfExtensionRule();
    void saveWritesTheCurrentFileSilently();
    void savingOverAFileWeDidNotWriteAsksOnce_data();
    void savingOverAFileWeDidNotWriteAsksOnce();
    void closingCanStopAtTheReplaceQuestion();
    void overwriteQuestionForTheFinalName();
    void dialogsStartInTheDocumentFolder();
    void saveAsInAFolderThatIsNotUtf8();
    void saveAsA4ThenSaveWritesTheA4FileNormally();
    void a4WrapsAtTheScreenDpi();
    void suffixLastsUntilTheNextEdit();
    void confirmSaveChanges_data();
    void confirmSaveChanges();
    void closingAsksTheRealQuestion();
    void openingAsksAboutAnUntitledText();
    void imagePdfRefusesToSave();
    void writeFailures_data();
    void writeFailures();
    void failedSaveOverTheCurrentFileShowsNoSuffix();

private:
    QString Path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    void Type(const QString& text) { m_window->Editor()->SetWindowText(text); }  // counts as an edit
    void Command(const QString& action) { TriggerAction(m_window.get(), action); }
    QString BaseTitle(int page, int count) const
    {
        // Builds the title of an unmodified window without a save suffix, for example "doc.pdf - 1
        // / 1 ページ - 100%"; callers append the suffix or " *". The name is taken from the window's
        // current path, so call this after the command that may change it. No digit follows the
        // last percent sign, so arg() leaves it alone.
        const QString name = m_window->FilePath().isEmpty() ? QStringLiteral("無題") : QFileInfo(m_window->FilePath()).fileName();
        return QStringLiteral("%1 - %2 / %3 ページ - 100%").arg(name).arg(page).arg(count);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Must stay above the two references below: members are initialised in declaration order, and
    // both bind to parts of this one.
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    // Refers to the fixture's smart pointer, not to the window itself, so it stays valid when the
    // fixture replaces or drops the window.
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestSaveCommands::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, since the saves need this font to
    // write their text.
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
}

void TestSaveCommands::init()
{
    // Assigning a new folder destroys the previous QTemporaryDir, which deletes that folder with
    // its files.
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp();
}

void TestSaveCommands::cleanup()
{
    // Several tests, and a test that stops at a failed check, leave unsaved text behind. Closing
    // such a window asks the save question, so No is queued first and the window is closed before
    // the fixture is taken down.
    if (m_window && m_window->IsModified()) {
        m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
        m_window->close();
    }
    m_fixture.TearDown();
}

void TestSaveCommands::saveOnUntitledAsksForAName()
{
    // The first line has outer spaces, a colon and a slash, so it shows how the suggested name is
    // made: the spaces are trimmed, ":" and "/" each become "_", and ".pdf" is added. The saved
    // text must keep all of them.
    Type(QStringLiteral("  議事録: 4/1 \r\n本文"));
    // The dialog returns a name without an extension, and the file is written with ".pdf" added.
    m_platform.ExpectSaveDialog(Path(QStringLiteral("議事録")));
    Command(QStringLiteral("actionFileSave"));
    QCOMPARE(m_platform.LastRecord().text, QStringLiteral("議事録_ 4_1.pdf"));  // the suggested name
    const QString path = Path(QStringLiteral("議事録.pdf"));
    QCOMPARE(m_window->FilePath(), path);
    QVERIFY(!m_window->IsModified());
    QCOMPARE(m_window->windowTitle(), BaseTitle(1, 1) + kSaved);
    QCOMPARE(SavedText(path), QStringLiteral("  議事録: 4/1 \r\n本文"));
}

void TestSaveCommands::cancelledDialogKeepsEverything()
{
    Type(QStringLiteral("some text to keep"));
    // Selects the characters from 5 up to 9, the word "text", with the anchor before the cursor,
    // so that a lost or reversed selection would show.
    QTextCursor cursor = m_window->Editor()->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    m_window->Editor()->setTextCursor(cursor);
    const QString title = m_window->windowTitle();
    for (const QString& command : {QStringLiteral("actionFileSave"), QStringLiteral("actionFileSaveAs"), QStringLiteral("actionFileSaveA4")}) {
        // Takes the focus away from the editor, so the focus check below proves that the cancelled
        // command gave it back.
        m_window->menuBar()->setFocus();
        // An empty string from the dialog means it was cancelled.
        m_platform.ExpectSaveDialog(QString());
        Command(command);
        QVERIFY(m_window->IsModified());
        QVERIFY(m_window->FilePath().isEmpty());
        QCOMPARE(m_window->windowTitle(), title);
        QCOMPARE(m_window->Editor()->textCursor().anchor(), 5);
        QCOMPARE(m_window->Editor()->textCursor().position(), 9);
        QVERIFY(m_window->Editor()->hasFocus());
    }
    // The last command in the loop is the A4 save, whose suggested name has "_A4" before the
    // extension.
    QCOMPARE(m_platform.LastRecord().text, QStringLiteral("some text to keep_A4.pdf"));
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestSaveCommands::pdfExtensionRule_data()
{
    // Only a real ".pdf" ending, in upper, lower or mixed case, is left as it is. Any other name
    // gets ".pdf" added and keeps its own ending, so "report.txt" becomes "report.txt.pdf" rather
    // than "report.pdf".
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("other extension") << QStringLiteral("report.txt") << QStringLiteral("report.txt.pdf");
    QTest::newRow("capital PDF kept") << QStringLiteral("REPORT.PDF") << QStringLiteral("REPORT.PDF");
    QTest::newRow("mixed case kept") << QStringLiteral("Report.Pdf") << QStringLiteral("Report.Pdf");
    QTest::newRow("no extension") << QStringLiteral("報告 書") << QStringLiteral("報告 書.pdf");
    QTest::newRow("pdf without the dot") << QStringLiteral("reportpdf") << QStringLiteral("reportpdf.pdf");
}

void TestSaveCommands::pdfExtensionRule()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    Type(QStringLiteral("text"));
    m_platform.ExpectSaveDialog(Path(chosen));
    Command(QStringLiteral("actionFileSaveAs"));
    QCOMPARE(m_window->FilePath(), Path(written));
    // The folder must hold exactly one file, so neither a file under the chosen name nor a
    // leftover temporary one may remain.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(SavedText(Path(written)), QStringLiteral("text"));

    // The dialog asks about the name it returns; the file ".pdf" makes of it now exists.
    Type(QStringLiteral("A4 text"));
    m_platform.ExpectSaveDialog(Path(chosen));
    // The window asks for itself only when it changed the name. For "REPORT.PDF" the chosen and
    // written names are equal, the dialog has already asked about it, and no second question is
    // expected.
    if (chosen != written)
        m_platform.ExpectOverwrite(Path(written), true);
    Command(QStringLiteral("actionFileSaveA4"));
    QCOMPARE(m_window->FilePath(), Path(written));
    QCOMPARE(SavedText(Path(written)), QStringLiteral("A4 text"));
}

// A file this program wrote is saved over without a dialog or a question.
void TestSaveCommands::saveWritesTheCurrentFileSilently()
{
    // This fixture carries the edit text attachment, which makes the window treat the file as the
    // program's own.
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("opened.pdf"),
                                         fixtures::AttachmentPdf(QStringLiteral("written here")));
    QVERIFY(m_window->OpenPdf(path));
    Type(QStringLiteral("line\r\n").repeated(42));
    Command(QStringLiteral("actionFileSave"));  // no dialog, no overwrite question
    QVERIFY(!m_window->IsModified());
    QCOMPARE(m_window->windowTitle(), BaseTitle(1, 2) + kSaved);  // 43 lines: two text pages
    QCOMPARE(SavedText(path), QStringLiteral("line\r\n").repeated(42));
    QCOMPARE(SavedPageCount(path), 2);
}

void TestSaveCommands::savingOverAFileWeDidNotWriteAsksOnce_data()
{
    // An index into the question's buttons, in the order checked in the test: 0 keeps the layout,
    // 1 writes a text-only PDF, 2 cancels.
    QTest::addColumn<int>("answer");  // the button chosen
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("layoutKept");
    QTest::newRow("the layout-keeping save") << 0 << true << true;
    QTest::newRow("a text PDF over the original") << 1 << true << false;
    QTest::newRow("cancel writes nothing") << 2 << false << false;
}

// The question says what each answer does, and Enter writes nothing. Once the file is ours, the
// next save keeps the kind it was given without a question.
void TestSaveCommands::savingOverAFileWeDidNotWriteAsksOnce()
{
    QFETCH(int, answer);
    QFETCH(bool, written);
    QFETCH(bool, layoutKept);
    // This fixture is a plain text PDF without the program's attachment, so saving over it must
    // ask.
    const QString original = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), fixtures::TextPdf());
    const QByteArray before = ReadFile(original);
    QVERIFY(m_window->OpenPdf(original));
    // A real key press adds to the loaded text instead of replacing it as Type() would. The cursor
    // is at the start after opening, so the text becomes "xFirst page".
    QTest::keyClick(m_window->Editor(), Qt::Key_X);
    m_platform.ExpectChoice(kReplaceOriginal, answer);
    Command(QStringLiteral("actionFileSave"));
    // The choice is the one thing shown: the file keeps its path, so no save dialog comes before
    // or after it.
    QCOMPARE(m_platform.Records().size(), 1);
    QCOMPARE(m_platform.LastRecord().buttons, (QStringList{QStringLiteral("レイアウトを保って保存(&L)"),
                                                            QStringLiteral("テキストだけのPDFで上書き(&T)"),
                                                            QStringLiteral("キャンセル")}));
    QCOMPARE(m_platform.LastRecord().defaultButton, 2);
    QCOMPARE(m_window->FilePath(), original);
    if (!written) {
        QVERIFY(m_window->IsModified());
        QCOMPARE(ReadFile(original), before);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
        // Still not written by us: the next save asks again.
        m_platform.ExpectChoice(kReplaceOriginal, 2);
        Command(QStringLiteral("actionFileSave"));
        // The cancel row ends here with its edit still unsaved; cleanup() answers the question
        // that follows from it.
        return;
    }
    QVERIFY(!m_window->IsModified());
    // Neither suffix is an ending of the other, because each begins with its own dash, so
    // endsWith() tells the two kinds of save apart.
    QVERIFY(m_window->windowTitle().endsWith(layoutKept ? kLayoutSaved : kSaved));
    QVERIFY(SavedText(original).startsWith(QStringLiteral("xFirst page\r\n")));
    QCOMPARE(IsLayoutFile(original), layoutKept);
    // The key goes in after the "x", giving "xyFirst page". No answer is queued for the save that
    // follows, and the file must stay the kind chosen the first time.
    QTest::keyClick(m_window->Editor(), Qt::Key_Y);
    Command(QStringLiteral("actionFileSave"));
    QVERIFY(!m_window->IsModified());
    QVERIFY(SavedText(original).startsWith(QStringLiteral("xyFirst page\r\n")));
    QCOMPARE(IsLayoutFile(original), layoutKept);
}

// Yes to the save-changes question saves over the file too, so it asks first; Cancel stops the
// closing as Cancel to the first question does.
void TestSaveCommands::closingCanStopAtTheReplaceQuestion()
{
    const QString original = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), fixtures::TextPdf());
    const QByteArray before = ReadFile(original);
    QVERIFY(m_window->OpenPdf(original));
    QTest::keyClick(m_window->Editor(), Qt::Key_X);
    // Two questions come in turn: whether to save, then how to replace the original. Cancel at the
    // second must leave the window open, the text modified and the file's bytes as they were.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Yes);
    m_platform.ExpectChoice(kReplaceOriginal, 2);
    Command(QStringLiteral("actionFileExit"));
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->IsModified());
    QCOMPARE(ReadFile(original), before);

    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Yes);
    // Button 1 writes the text-only PDF; with that save done, the same exit command closes the
    // window.
    m_platform.ExpectChoice(kReplaceOriginal, 1);
    Command(QStringLiteral("actionFileExit"));
    QVERIFY(!m_window->isVisible());
    QVERIFY(SavedText(original).startsWith(QStringLiteral("xFirst page")));
}

// The dialog confirmed "report.txt"; the file written is "report.txt.pdf", so that one is asked
// about, and No goes back to the dialog.
void TestSaveCommands::overwriteQuestionForTheFinalName()
{
    const QString existing = fixtures::Write(m_dir->path(), QStringLiteral("report.txt.pdf"), "keep me");
    Type(QStringLiteral("new text"));
    // Three steps are queued: the dialog returns a name, the window asks about the file that name
    // turns into, and after No the dialog comes back and is cancelled.
    m_platform.ExpectSaveDialog(Path(QStringLiteral("report.txt")));
    m_platform.ExpectOverwrite(existing, false);
    m_platform.ExpectSaveDialog(QString());
    Command(QStringLiteral("actionFileSaveAs"));
    // The last record belongs to the second dialog, which must offer the typed name and not the
    // one with ".pdf" added.
    QCOMPARE(m_platform.LastRecord().text, QStringLiteral("report.txt"));  // shown again as typed
    QCOMPARE(m_platform.LastRecord().folder, m_dir->path());
    QCOMPARE(ReadFile(existing), QByteArray("keep me"));
    QVERIFY(m_window->IsModified());

    m_platform.ExpectSaveDialog(Path(QStringLiteral("report.txt")));
    m_platform.ExpectOverwrite(existing, false);
    // "other.txt" becomes "other.txt.pdf", which does not exist, so no overwrite question is
    // queued for it.
    m_platform.ExpectSaveDialog(Path(QStringLiteral("other.txt")));  // a name that is free
    Command(QStringLiteral("actionFileSaveA4"));
    QCOMPARE(ReadFile(existing), QByteArray("keep me"));
    QCOMPARE(SavedText(Path(QStringLiteral("other.txt.pdf"))), QStringLiteral("new text"));

    // The A4 save above left the text unmodified and the window on "other.txt.pdf". Save-as must
    // still write the file and move the window to the new path.
    m_platform.ExpectSaveDialog(Path(QStringLiteral("report.txt")));
    m_platform.ExpectOverwrite(existing, true);
    Command(QStringLiteral("actionFileSaveAs"));
    QCOMPARE(SavedText(existing), QStringLiteral("new text"));
    QCOMPARE(m_window->FilePath(), existing);
}

void TestSaveCommands::dialogsStartInTheDocumentFolder()
{
    Type(QStringLiteral("untitled"));
    m_platform.ExpectSaveDialog(QString());
    Command(QStringLiteral("actionFileSaveAs"));
    QCOMPARE(m_platform.LastRecord().folder, QString());  // the platform's own choice

    QDir(m_dir->path()).mkdir(QStringLiteral("書類"));
    const QString folder = Path(QStringLiteral("書類"));
    const QString path = fixtures::Write(folder, QStringLiteral("ours.pdf"), fixtures::AttachmentPdf(QStringLiteral("t")));
    // The untitled text is still unsaved, so opening asks first; No drops it and lets the open go
    // on.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    QVERIFY(m_window->OpenPdf(path));
    for (const QString& command : {QStringLiteral("actionFileSaveAs"), QStringLiteral("actionFileSaveA4"), QStringLiteral("actionFileOpen")}) {
        // Nothing has been edited since the file was opened, so the open command goes straight to
        // its dialog without the save question.
        if (command == QStringLiteral("actionFileOpen"))
            m_platform.ExpectOpenDialog(QString());
        else
            m_platform.ExpectSaveDialog(QString());
        Command(command);
        QCOMPARE(m_platform.LastRecord().folder, folder);
    }
}

// The dialog gives the folder's name in lossy form (U+FFFD for each stray byte); the file goes
// into the folder as its bytes name it, and the next dialog starts there.
void TestSaveCommands::saveAsInAFolderThatIsNotUtf8()
{
    const QByteArray folder = QFile::encodeName(m_dir->path()) + "/\x82\xa0";  // あ in Shift_JIS
    // The folder is made with the system call because its name is raw bytes: 0x82 cannot start a
    // UTF-8 sequence, so no correctly encoded QString yields this name.
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const QString lossyFolder = QString::fromUtf8(folder);
    // The form in which the window is expected to hold the path: decoded from the real bytes,
    // unlike the lossy string the dialog returns.
    const QString saved = DecodeFileName(folder + "/新しい.pdf");
    Type(QStringLiteral("new text"));
    m_platform.ExpectSaveDialog(lossyFolder + QStringLiteral("/新しい.pdf"));
    Command(QStringLiteral("actionFileSaveAs"));
    QVERIFY(!m_window->IsModified());
    QCOMPARE(m_window->FilePath(), saved);
    // Checks the file under its exact bytes, so a file written into a folder with the lossy name
    // would not pass.
    QCOMPARE(::access((folder + "/新しい.pdf").constData(), F_OK), 0);

    // The same name typed without ".pdf" is asked about as the existing file.
    Type(QStringLiteral("changed"));
    m_platform.ExpectSaveDialog(lossyFolder + QStringLiteral("/新しい"));
    m_platform.ExpectOverwrite(saved, true);
    Command(QStringLiteral("actionFileSaveA4"));
    // Record 0 is the first save's dialog and record 1 the second's. The overwrite question comes
    // after that, so the last record would be the wrong one to look at.
    QCOMPARE(m_platform.Records().at(1).folder, DecodeFileName(folder));
    QVERIFY(!m_window->IsModified());
    QCOMPARE(m_window->FilePath(), saved);
    ::unlink((folder + "/新しい.pdf").constData());  // Qt's own removal cannot name it
}

void TestSaveCommands::saveAsA4ThenSaveWritesTheA4FileNormally()
{
    // 45 characters end on the page, in its right margin: the A4 layout wraps them, the normal one
    // does not.
    const QString line = QStringLiteral("あ").repeated(45);
    Type(line);
    m_platform.ExpectSaveDialog(Path(QStringLiteral("a4.pdf")));
    Command(QStringLiteral("actionFileSaveA4"));
    // The whole line of 45 characters is used for the suggested name, uncut, with "_A4.pdf" after
    // it.
    QCOMPARE(m_platform.LastRecord().text, line + QStringLiteral("_A4.pdf"));
    QCOMPARE(m_window->windowTitle(), BaseTitle(1, 1) + kA4Saved);
    QCOMPARE(ReadWrittenPages(ReadFile(Path(QStringLiteral("a4.pdf")))).first().lines.size(), 2);  // 41 + 4

    // A plain save after an A4 save goes to the same file without a dialog, but in the normal
    // layout: the 45 characters are back on one line and the title shows the normal suffix. Unlike
    // the layout-keeping save, A4 is not remembered.
    Command(QStringLiteral("actionFileSave"));
    QCOMPARE(m_window->FilePath(), Path(QStringLiteral("a4.pdf")));
    QCOMPARE(ReadWrittenPages(ReadFile(Path(QStringLiteral("a4.pdf")))).first().lines.size(), 1);
    QCOMPARE(m_window->windowTitle(), BaseTitle(1, 1) + kSaved);
}

void TestSaveCommands::a4WrapsAtTheScreenDpi()
{
    // At 100 dpi a full-width character is 17 pixels and the line 688: 40 fit, not 41.
    m_platform.dpi = 100;
    // 41 characters need 41 x 17 = 697 pixels, more than 688, so the last one moves to a second
    // line. The A4 test above fits 41 on a line at its own dpi, so the result depends on the value
    // set here.
    Type(QStringLiteral("あ").repeated(41));
    m_platform.ExpectSaveDialog(Path(QStringLiteral("dpi.pdf")));
    Command(QStringLiteral("actionFileSaveA4"));
    const QList<WrittenPage> pages = ReadWrittenPages(ReadFile(Path(QStringLiteral("dpi.pdf"))));
    QCOMPARE(pages.first().lines.size(), 2);
    QCOMPARE(pages.first().lines.at(1).text, QStringLiteral("あ"));
}

void TestSaveCommands::suffixLastsUntilTheNextEdit()
{
    Type(QStringLiteral("first"));
    m_platform.ExpectSaveDialog(Path(QStringLiteral("doc.pdf")));
    Command(QStringLiteral("actionFileSaveA4"));
    QCOMPARE(m_window->windowTitle(), BaseTitle(1, 1) + kA4Saved);
    // The edit must remove the save suffix and put " *" in its place, not after it.
    QTest::keyClick(m_window->Editor(), Qt::Key_X);
    QCOMPARE(m_window->windowTitle(), BaseTitle(1, 1) + QStringLiteral(" *"));
}

void TestSaveCommands::confirmSaveChanges_data()
{
    QTest::addColumn<bool>("titled");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("dialogChoice");  // for an untitled Yes; empty: cancelled
    // What ConfirmSaveChanges() returns: true lets the caller go on, false stops it. No gives true
    // without writing, so this differs from the "written" column.
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("written");
    QTest::newRow("titled, yes") << true << int(Platform::Answer::Yes) << QString() << true << true;
    QTest::newRow("titled, no") << true << int(Platform::Answer::No) << QString() << true << false;
    QTest::newRow("titled, cancel") << true << int(Platform::Answer::Cancel) << QString() << false << false;
    QTest::newRow("untitled, yes, named") << false << int(Platform::Answer::Yes) << QStringLiteral("named") << true << true;
    QTest::newRow("untitled, yes, dialog cancelled") << false << int(Platform::Answer::Yes) << QString() << false << false;
    QTest::newRow("untitled, no") << false << int(Platform::Answer::No) << QString() << true << false;
}

void TestSaveCommands::confirmSaveChanges()
{
    QFETCH(bool, titled);
    QFETCH(int, answer);
    QFETCH(QString, dialogChoice);
    QFETCH(bool, result);
    QFETCH(bool, written);
    QVERIFY(m_window->ConfirmSaveChanges());  // nothing changed: no question
    // The dialog's "named" gets ".pdf" added. In the untitled rows that save nothing, this file
    // does not exist, so SavedText() gives a null string and the comparison is false.
    QString target = Path(QStringLiteral("named.pdf"));
    if (titled) {
        target = fixtures::Write(m_dir->path(), QStringLiteral("titled.pdf"), fixtures::AttachmentPdf(QStringLiteral("before")));
        QVERIFY(m_window->OpenPdf(target));
    }
    Type(QStringLiteral("changed"));
    m_platform.ExpectQuestion(kQuestion, Platform::Answer(answer));
    // Only an untitled text needs a name. The empty case is handled apart because Path() of an
    // empty name gives the folder, not the empty string that means cancelled.
    if (!titled && answer == int(Platform::Answer::Yes))
        m_platform.ExpectSaveDialog(dialogChoice.isEmpty() ? QString() : Path(dialogChoice));
    QCOMPARE(m_window->ConfirmSaveChanges(), result);
    QCOMPARE(SavedText(target) == QStringLiteral("changed"), written);
    // Answering No does not clear the modified state; only a completed save does.
    QCOMPARE(m_window->IsModified(), !written);
}

void TestSaveCommands::closingAsksTheRealQuestion()
{
    Type(QStringLiteral("unsaved"));
    // The exit command and a direct close() must both ask, and Cancel must keep the window open
    // with its text.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Cancel);
    Command(QStringLiteral("actionFileExit"));
    QVERIFY(m_window->isVisible());
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Cancel);
    m_window->close();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("unsaved"));

    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Yes);
    m_platform.ExpectSaveDialog(Path(QStringLiteral("kept")));
    m_window->close();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(SavedText(Path(QStringLiteral("kept.pdf"))), QStringLiteral("unsaved"));
}

void TestSaveCommands::openingAsksAboutAnUntitledText()
{
    const QString other = fixtures::Write(m_dir->path(), QStringLiteral("other.pdf"), fixtures::TextPdf());
    Type(QStringLiteral("a note"));

    // Cancel must stop the open before anything is replaced: no document is loaded and the note
    // stays modified.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Cancel);
    QVERIFY(!m_window->OpenPdf(other));
    QVERIFY(!m_window->Document());
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("a note"));
    QVERIFY(m_window->IsModified());

    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Yes);
    m_platform.ExpectSaveDialog(QString());  // a cancelled save stops the open too
    QVERIFY(!m_window->OpenPdf(other));
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("a note"));

    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Yes);
    // The note is saved first and the other file opened afterwards, so the window ends on the
    // opened file's path and not on "note.pdf".
    m_platform.ExpectSaveDialog(Path(QStringLiteral("note")));
    QVERIFY(m_window->OpenPdf(other));
    QCOMPARE(SavedText(Path(QStringLiteral("note.pdf"))), QStringLiteral("a note"));
    QCOMPARE(m_window->FilePath(), other);
    QVERIFY(m_window->Editor()->WindowText().startsWith(QStringLiteral("First page")));

    // Unmodified text is replaced without a question.
    QVERIFY(m_window->OpenPdf(Path(QStringLiteral("note.pdf"))));
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("a note"));
}

void TestSaveCommands::imagePdfRefusesToSave()
{
    const QString scan = fixtures::Write(m_dir->path(), QStringLiteral("scan.pdf"), fixtures::ImagePdf());
    QVERIFY(m_window->OpenPdf(scan));
    QVERIFY(m_window->IsImageOnly());
    const QByteArray before = ReadFile(scan);
    // All three commands refuse with one warning, before any dialog is shown.
    for (const QString& command : {QStringLiteral("actionFileSave"), QStringLiteral("actionFileSaveAs"), QStringLiteral("actionFileSaveA4")}) {
        m_platform.ExpectWarning(kImageOnlyCommand);
        Command(command);
    }
    // The question's save goes through the path save, which has its own refusal.
    Type(QStringLiteral("hidden edit"));
    // The edit marks the window modified although the PDF is display-only, so the question still
    // appears. Yes leads to a refused save, which must count as not confirmed and leave the file's
    // bytes alone.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Yes);
    m_platform.ExpectWarning(QStringLiteral("画像PDFは保存できません。"));
    QVERIFY(!m_window->ConfirmSaveChanges());
    QCOMPARE(ReadFile(scan), before);
}

void TestSaveCommands::writeFailures_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("font");  // "", "missing" or "broken"
    // The warnings in the order they appear. A font problem gives two, first the font's own
    // message and then the general failure; a missing folder gives one that ends with the reason.
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("save as, no folder") << QStringLiteral("actionFileSaveAs") << QString() << QStringList{kSaveFailed + kNoFolder};
    QTest::newRow("A4, no folder") << QStringLiteral("actionFileSaveA4") << QString() << QStringList{kA4SaveFailed + kNoFolder};
    QTest::newRow("save as, font missing")
        << QStringLiteral("actionFileSaveAs") << QStringLiteral("missing")
        << QStringList{QStringLiteral("test-mincho.ttfが見つかりません。"), kSaveFailed + kNotMade};
    QTest::newRow("A4, font broken") << QStringLiteral("actionFileSaveA4") << QStringLiteral("broken")
                                     << QStringList{QStringLiteral("試験明朝フォントをPDFに読み込めません。"), kA4SaveFailed + kNotMade};
}

void TestSaveCommands::writeFailures()
{
    QFETCH(QString, command);
    QFETCH(QString, font);
    QFETCH(QStringList, messages);
    // The parent folder is never created, so the write itself fails. The font rows replace this
    // target with one that exists.
    QString target = Path(QStringLiteral("no such folder/out.pdf"));
    if (!font.isEmpty()) {
        // For "missing" nothing is written at this path; for "broken" a file is there but holds no
        // font.
        const QString fontPath = Path(QStringLiteral("test-mincho.ttf"));
        if (font == QLatin1String("broken"))
            fixtures::Write(m_dir->path(), QStringLiteral("test-mincho.ttf"), "not a font");
        m_window->SetWriterFont({fontPath, QStringLiteral("試験明朝")});
        // The target already has content, which must survive the failed save. Its name ends in
        // ".pdf", so the window asks no overwrite question of its own.
        target = fixtures::Write(m_dir->path(), QStringLiteral("existing.pdf"), "keep me");
    }
    Type(QStringLiteral("text"));
    // Taken after the edit, so the comparison below also covers the modified mark.
    const QString title = m_window->windowTitle();
    m_platform.ExpectSaveDialog(target);
    for (const QString& message : messages)
        m_platform.ExpectWarning(message);
    Command(command);
    QVERIFY(m_window->IsModified());
    QVERIFY(m_window->FilePath().isEmpty());
    QCOMPARE(m_window->windowTitle(), title);
    QCOMPARE(m_platform.LastRecord().caption, QString::fromLatin1(kTestApplicationName));
    if (!font.isEmpty())
        QCOMPARE(ReadFile(target), QByteArray("keep me"));
}

void TestSaveCommands::failedSaveOverTheCurrentFileShowsNoSuffix()
{
    Type(QStringLiteral("saved once"));
    m_platform.ExpectSaveDialog(Path(QStringLiteral("same.pdf")));
    Command(QStringLiteral("actionFileSaveAs"));
    QVERIFY(!m_window->IsModified());

    // The same path again, unmodified, but this time the write fails.
    m_window->SetWriterFont({Path(QStringLiteral("gone.ttf")), QStringLiteral("試験明朝")});
    // The name already ends in ".pdf", so no overwrite question is queued, only the two warnings
    // of a missing font.
    m_platform.ExpectSaveDialog(Path(QStringLiteral("same.pdf")));
    m_platform.ExpectWarning(QStringLiteral("gone.ttfが見つかりません。"));
    m_platform.ExpectWarning(kSaveFailed + kNotMade);
    Command(QStringLiteral("actionFileSaveAs"));
    QCOMPARE(m_window->windowTitle(), BaseTitle(1, 1) + kSaved);  // the first save's title, unchanged
    // The title before the failed save already ended with the suffix, so adding it a second time
    // would show here.
    QVERIFY(!m_window->windowTitle().endsWith(kSaved + kSaved));
    // The failed write must leave the first save's file complete and readable.
    QCOMPARE(SavedText(Path(QStringLiteral("same.pdf"))), QStringLiteral("saved once"));
}

KORVATELLE_GUI_TEST_MAIN(TestSaveCommands)
#include "tst_savecommands.moc"
