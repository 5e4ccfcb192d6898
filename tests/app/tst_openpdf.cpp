/*
 * Opens PDFs of different kinds in the main window and checks which of its layouts follows: editor
 * alone, page pictures alone, or both side by side. Other tests make the open fail or be cancelled
 * and check what remains of the previous document. The files are generated into a folder that
 * lives for one test, and expected questions, warnings and file dialogs are scripted before the
 * call that raises them. The order matters in OpenPdf(): unsaved changes are asked about first,
 * and Cancel there keeps everything, while a file that fails afterwards has already cost the
 * window its old document.
 */
#include "app/korvatelledlg.h"
#include "app/splitterbar.h"
#include "res/resource.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "tests/support/asuser.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {
const QString kOpenFailed = QStringLiteral("PDFを開けませんでした。");
const QString kQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kTooLarge = QStringLiteral(
    "PDFのテキストが大きすぎるため開けませんでした。\n（編集できるのは 20,000,000 文字、500,000 行、1 行 15,000 "
    "文字までです。）");
}  // namespace

class TestOpenPdf : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textDocument();
    void imagePdf();
    void splitLayout();
    void neitherTextNorImage();
    void attachmentGivesTextPages();
    void longestLineTheEditorTakes_data();
    void longestLineTheEditorTakes();
    void unreadableFiles_data();
    void unreadableFiles();
    void failedOpenShowsTheClosedState_data();
    void failedOpenShowsTheClosedState();
    void pathsWithSpacesAndJapanese();
    void openCommand();
    void cancelAtTheQuestionKeepsEverything();
    void closeTwiceIsHarmless();

private:
    QString Fixture(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir->path(), name, bytes); }
    QAction* ImageItem() const { return m_window->MenuAction(ID_VIEW_IMAGE_MODE); }

    // Replaced in init(), so files, folders and changed permissions from one test are not met by
    // the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestOpenPdf::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(800, 600));
}

void TestOpenPdf::cleanup()
{
    m_fixture.TearDown();
}

void TestOpenPdf::textDocument()
{
    const QString path = Fixture(QStringLiteral("text.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(path));
    // Extracted lines end in CR LF in the editor, and a blank line stands between pages.
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page"));
    QVERIFY(!m_window->IsImageOnly() && !m_window->IsSplitView() && !m_window->IsImageMode());
    QCOMPARE(m_window->PageCount(), 2);
    // The second page starts at 21: 10 units for "First page", 2 for CR LF, 5 for the Japanese
    // line and 4 for the separator.
    QCOMPARE(m_window->PageStarts(), (QList<int>{0, 21}));
    QCOMPARE(m_window->FilePath(), path);
    QVERIFY(!m_window->IsModified());
    // With a text document the image mode is a choice, so the item is enabled and off. A pure scan
    // has it on and disabled, as there is no text to go back to.
    QVERIFY(ImageItem()->isEnabled() && !ImageItem()->isChecked());
    QCoreApplication::processEvents();  // the view's page message is ignored for a text document
    QCOMPARE(m_window->windowTitle(), QStringLiteral("text.pdf - 1 / 2 ページ - 100%"));
    QVERIFY(m_window->Editor()->isVisible());
}

void TestOpenPdf::imagePdf()
{
    m_window->Editor()->SetWindowText(QStringLiteral("kept"));
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);  // an untitled edit is asked about too
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("scan.pdf"), fixtures::ImagePdf())));
    QVERIFY(m_window->IsImageOnly() && m_window->IsImageMode() && !m_window->IsSplitView());
    QVERIFY(ImageItem()->isChecked() && !ImageItem()->isEnabled());
    // A scan brings no text of its own, so the editor is hidden but keeps what it held, even
    // though the question was answered with No.
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("kept"));
    QVERIFY(!m_window->Editor()->isVisible());
    QVERIFY(m_window->ImageView()->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("scan.pdf - 1 / 2 ページ - 100%"));
}

void TestOpenPdf::splitLayout()
{
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("split.pdf"), fixtures::SplitPdf())));
    // The three states exclude each other here: a split document shows pictures and text together
    // without being in image mode.
    QVERIFY(m_window->IsSplitView() && !m_window->IsImageOnly() && !m_window->IsImageMode());
    QVERIFY(ImageItem()->isEnabled() && !ImageItem()->isChecked());
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("Caption\r\n\r\nBody"));
    QVERIFY(m_window->ImageView()->isVisible() && m_window->Editor()->isVisible());
}

void TestOpenPdf::neitherTextNorImage()
{
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("blank.pdf"), fixtures::BlankPdf())));
    QVERIFY(!m_window->IsImageOnly() && !m_window->IsSplitView());
    QVERIFY(m_window->Editor()->WindowText().isEmpty());
    // With neither text nor pictures the window falls back to the empty editor, so an open blank
    // document can be typed into.
    QVERIFY(m_window->Editor()->isVisible());
}

void TestOpenPdf::attachmentGivesTextPages()
{
    // Forty-five lines ending in LF, then one last line with a lone CR inside it.
    const QString text = QStringLiteral("line\n").repeated(45) + QStringLiteral("last\rjoined");
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("saved.pdf"), fixtures::AttachmentPdf(text))));
    QCOMPARE(m_window->PageCount(), 2);  // 46 lines; the lone CR does not end a line
    // The second page begins after 41 lines of five units, "line" and its LF, at 205. These
    // offsets count the attachment's own line ends: in the editor's CR LF text the same line would
    // begin at 246.
    QCOMPARE(m_window->PageStarts(), (QList<int>{0, 41 * 5}));
    // For the editor the lone CR does become a line end, although it was not counted as one when
    // the pages were divided.
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("line\r\n").repeated(45) + QStringLiteral("last\r\njoined"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("saved.pdf - 1 / 2 ページ - 100%"));
}

void TestOpenPdf::longestLineTheEditorTakes_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<bool>("opens");
    // The two rows stand on either side of the limit: 15,000 units is the longest line accepted,
    // and one more refuses the whole file.
    QTest::newRow("15,000 units, then another line") << 15000 << true;
    QTest::newRow("15,001 units, then another line") << 15001 << false;
}

// Lines before the last are measured without their CR LF.
void TestOpenPdf::longestLineTheEditorTakes()
{
    QFETCH(int, units);
    QFETCH(bool, opens);
    const QString path = Fixture(QStringLiteral("long.pdf"), fixtures::AttachmentPdf(QString(units, u'a') + QStringLiteral("\nnext")));
    // The warning is scripted only for the row that must fail; the other row has to open without a
    // message.
    if (!opens)
        m_platform.ExpectWarning(kTooLarge);
    QCOMPARE(m_window->OpenPdf(path), opens);
    // The window is fresh in each row, so a refused file leaves the editor empty, the path empty
    // and no document.
    QCOMPARE(m_window->Editor()->WindowText(), opens ? QString(units, u'a') + QStringLiteral("\r\nnext") : QString());
    QCOMPARE(m_window->FilePath(), opens ? path : QString());
    QCOMPARE(bool(m_window->Document()), opens);
}

void TestOpenPdf::unreadableFiles_data()
{
    // Null and empty differ: QByteArray() is null and no file is written, while QByteArray("") is
    // not null and gives a file of zero bytes.
    QTest::addColumn<QByteArray>("bytes");  // null: the path names a folder or nothing
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");  // empty: the password question, cancelled
    const QByteArray good = fixtures::TextPdf();
    const QString damaged = kOpenFailed + QStringLiteral("\nPDFファイルではないか、壊れています。");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("missing.pdf")
                             << kOpenFailed + QStringLiteral("\nファイルが見つかりません。");
    QTest::newRow("folder") << QByteArray() << QStringLiteral("folder.pdf")
                            << kOpenFailed + QStringLiteral("\n通常のファイルではありません。");
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("empty.pdf") << kOpenFailed + QStringLiteral("\nファイルが空です。");
    // The first 40 bytes of a good file, so the start is right and the rest is missing. It must
    // give the same message as a file that was never a PDF.
    QTest::newRow("truncated") << good.left(40) << QStringLiteral("truncated.pdf") << damaged;
    QTest::newRow("not a pdf") << QByteArray("PK\x03\x04 this is a zip, not a PDF") << QStringLiteral("archive.pdf") << damaged;
    QTest::newRow("no permission to read") << good << QStringLiteral("unreadable.pdf")
                                           << kOpenFailed + QStringLiteral("\n読み取る権限がありません。");
    QTest::newRow("password, cancelled") << fixtures::PasswordPdf() << QStringLiteral("locked.pdf") << QString();
}

void TestOpenPdf::unreadableFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QString previous = Fixture(QStringLiteral("previous.pdf"), fixtures::TextPdf());
    // A document is open and edited before each attempt, so every row also shows what a failure
    // does to the previous state.
    QVERIFY(m_window->OpenPdf(previous));
    m_window->Editor()->SetWindowText(QStringLiteral("typed"));  // counts as an edit
    // The document closes whatever the outcome: its page count goes, the name and the text stay.
    const QString title = QStringLiteral("previous.pdf - 1 / 1 ページ - 100% *");

    QString path = QDir(m_dir->path()).filePath(name);
    if (name == QLatin1String("folder.pdf"))
        QDir(m_dir->path()).mkdir(name);
    else if (!bytes.isNull())
        Fixture(name, bytes);

    const bool unreadable = name == QLatin1String("unreadable.pdf");
    // Only the right to write is left, so the file exists and is found but cannot be read.
    if (unreadable)
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));

    // The unsaved edit is asked about before the new file is looked at, so even a missing file
    // brings this question. No goes on without saving.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    if (message.isEmpty())
        m_platform.ExpectPassword(QStringLiteral("このPDFはパスワードで保護されています。パスワードを入力してください。"), QString());
    else
        m_platform.ExpectWarning(message);
    {
        // Permission bits do not hold back a privileged account on Unix, so this row needs the
        // guard to be active, or the file would open. The optional creates it for this row alone,
        // and the braces end it straight after the open.
        std::optional<WithoutOverridingPermissions> asUser;
        if (unreadable)
            QVERIFY(asUser.emplace().IsActive());
        QVERIFY(!m_window->OpenPdf(path));
    }
    QVERIFY(!m_window->Document());
    QVERIFY(!m_window->IsImageOnly() && !m_window->IsSplitView() && !m_window->IsImageMode());
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("typed"));
    QCOMPARE(m_window->FilePath(), previous);
    // Answering No did not discard the text: it stays in the editor under the old path and still
    // counts as unsaved.
    QVERIFY(m_window->IsModified());
    QVERIFY(m_window->PageStarts().isEmpty());
    QCOMPARE(m_window->windowTitle(), title);
    QVERIFY(!ImageItem()->isEnabled() && !ImageItem()->isChecked());
    // Whichever dialog came last, warning or password question, must carry the application's name
    // as its caption.
    QCOMPARE(m_platform.LastRecord().caption, QString::fromLatin1(kTestApplicationName));
}

void TestOpenPdf::failedOpenShowsTheClosedState_data()
{
    QTest::addColumn<QByteArray>("previous");
    // One row starts with the editor hidden, the other with the splitter and both panes showing,
    // so the closed state is reached from both layouts.
    QTest::newRow("after an image PDF") << fixtures::ImagePdf();
    QTest::newRow("after a split document") << fixtures::SplitPdf();
}

// No blank page pane, no splitter over nothing, no old page numbers: the editor with its old
// text, as after a close.
void TestOpenPdf::failedOpenShowsTheClosedState()
{
    QFETCH(QByteArray, previous);
    m_window->Editor()->SetWindowText(QStringLiteral("old text"));
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("previous.pdf"), previous)));
    QCoreApplication::processEvents();
    QVERIFY(m_window->ImageView()->isVisible());
    // Read back instead of written out because the rows differ: the scan leaves "old text" in
    // place, while the split document puts in its own text.
    const QString text = m_window->Editor()->WindowText();

    // No save question is scripted: the first open left the window unmodified, so the second goes
    // straight to the warning.
    m_platform.ExpectWarning(kOpenFailed + QStringLiteral("\nファイルが見つかりません。"));
    QVERIFY(!m_window->OpenPdf(QDir(m_dir->path()).filePath(QStringLiteral("missing.pdf"))));
    QCoreApplication::processEvents();
    QVERIFY(m_window->Editor()->isVisible());
    QVERIFY(!m_window->ImageView()->isVisible());
    QVERIFY(!m_window->Splitter()->isVisible());
    // The editor takes the whole client area again, with margins of 35 at the sides and 15 above
    // and below. A client area of 800 by 600 would give it 730 by 570.
    QCOMPARE(m_window->Editor()->geometry(), QRect(35, 15, m_window->Client()->width() - 70, m_window->Client()->height() - 30));
    QCOMPARE(m_window->Editor()->WindowText(), text);
    // The name stays, but the count falls back to a single page, as it does whenever no document
    // is open.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("previous.pdf - 1 / 1 ページ - 100%"));
}

void TestOpenPdf::pathsWithSpacesAndJapanese()
{
    // The fixture's name below includes this folder, so the folder is made first.
    QDir(m_dir->path()).mkdir(QStringLiteral("私の 書類"));
    const QString path = Fixture(QStringLiteral("私の 書類/報告 書.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(path));
    QCOMPARE(m_window->FilePath(), path);
    QVERIFY(m_window->Editor()->WindowText().startsWith(QStringLiteral("First page")));
}

void TestOpenPdf::openCommand()
{
    m_platform.ExpectOpenDialog(QString());  // cancelled: nothing happens
    // The dialog returns an empty path when cancelled, and the command must take that as no choice
    // and not as a file to open.
    TriggerAction(m_window.get(), QStringLiteral("actionFileOpen"));
    QVERIFY(!m_window->Document());

    const QString path = Fixture(QStringLiteral("text.pdf"), fixtures::TextPdf());
    m_platform.ExpectOpenDialog(path);
    TriggerAction(m_window.get(), QStringLiteral("actionFileOpen"));
    QCOMPARE(m_window->FilePath(), path);
}

void TestOpenPdf::cancelAtTheQuestionKeepsEverything()
{
    const QString first = Fixture(QStringLiteral("first.pdf"), fixtures::SplitPdf());
    QVERIFY(m_window->OpenPdf(first));
    m_window->Editor()->SetWindowText(QStringLiteral("edited"));
    const QString title = m_window->windowTitle();
    // Kept only to compare addresses: the same object afterwards shows that the document was never
    // closed, not that it was opened again.
    const DrawingClient* document = m_window->Document();

    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Cancel);
    // OpenPdf() returns false for a cancel as it does for a failure, but here the layout, the
    // path, the edit and the title must all be untouched.
    QVERIFY(!m_window->OpenPdf(Fixture(QStringLiteral("second.pdf"), fixtures::TextPdf())));
    QCOMPARE(m_window->Document(), document);
    QVERIFY(m_window->IsSplitView() && m_window->IsModified());
    QCOMPARE(m_window->FilePath(), first);
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("edited"));
    QCOMPARE(m_window->windowTitle(), title);
}

void TestOpenPdf::closeTwiceIsHarmless()
{
    // Closing is tried in a window that has never had a document, then with a scan open, then once
    // more straight after.
    m_window->ClosePdf();
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("scan.pdf"), fixtures::ImagePdf())));
    m_window->ClosePdf();
    m_window->ClosePdf();
    QVERIFY(!m_window->Document());
    // Without a document the count is 1 and not 0, which fits the 1 / 1 shown in the title after a
    // failed open.
    QCOMPARE(m_window->PageCount(), 1);
    QVERIFY(!ImageItem()->isEnabled() && !ImageItem()->isChecked());
}

KORVATELLE_GUI_TEST_MAIN(TestOpenPdf)
#include "tst_openpdf.moc"
