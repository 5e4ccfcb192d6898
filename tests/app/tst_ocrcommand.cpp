/*
 * Runs the recognition command of the main window from its menu entry to the saved PDF, using
 * scans drawn from known sentences. A test opens a scan, triggers the command, waits until the
 * progress dialog is gone or the split view appears, and then compares the editor's text, the page
 * positions, the title and the saved file with what went in. Dialogs are announced to the scripted
 * platform before the action that raises them. Each test gets its own temporary folder and a
 * window set up again through the shared fixture. Recognition goes on while the event loop runs,
 * so its results are polled for with a long timeout.
 */
#include "app/korvatelledlg.h"
#include "document/extract.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "ocr/tessdata.h"
#include "res/resource.h"
#include "tests/support/fixtures.h"
#include "tests/support/scans.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QFile>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// The text of each page serves twice: the scan is drawn from it, and the recognized text is
// measured against it. The two sentences differ, so pages that came back in the wrong order would
// fail the error rate check.
const scans::TextPage kFirst = {QStringLiteral("今日の会議は午後三時からです。"), 12.0, false, 400, 150};
const scans::TextPage kSecond = {QStringLiteral("資料はPDFで二部配ります。"), 12.0, false, 400, 150};
constexpr int kRecognitionTimeout = 120000;  // milliseconds; a loaded machine is slow, not broken

}  // namespace

// Qt Test calls the private slots itself: initTestCase() once, then every test between its own
// init() and cleanup().
class TestOcrCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandEndsTheEditMenuAndNeedsADocument();
    void scanBecomesModifiedTextBelowItsPages();
    void pageThatTakesTheDrawingDownStandsAsOneLine();
    void savingCountsTextPagesFromTheCaret();
    void layoutSaveWritesTheTextOverTheScansPages();
    void cancelLeavesDocumentAndEditorAsTheyWere();
    void textDocumentIsAskedAboutItsChangesFirst();
    void missingDataIsReportedAndChangesNothing();

private:
    // Returns the path of the written file. Names such as scan.pdf can recur between tests because
    // m_dir is a new folder each time.
    QString Fixture(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir->path(), name, bytes); }
    void Recognize();
    // Looks the dialog up anew on each call and gives null when the window has no such child, so a
    // null result is how the tests see that recognition has ended or never began.
    QDialog* Progress() const { return m_window->findChild<QDialog*>(QStringLiteral("recognitionProgress")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    // A reference to the owning pointer, not to the window, so it stays valid when the fixture
    // puts another window into it. Both references must come after m_fixture, whose members they
    // name.
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestOcrCommand::initTestCase()
{
    // A skip here leaves out all tests of the class, so a machine without the data reports a skip
    // instead of failures.
    if (FindTessdataFolder().isEmpty())
        QSKIP("the Japanese recognition data (tesseract-ocr-jpn, tesseract-ocr-jpn-vert) is not installed");
}

void TestOcrCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(800, 600));
}

void TestOcrCommand::cleanup()
{
    // Qt Test runs cleanup() after a failed check too, so the empty folder that the missing data
    // test puts into the environment cannot reach the next test.
    qunsetenv("TESSDATA_PREFIX");
    m_fixture.TearDown();
}

void TestOcrCommand::Recognize()
{
    TriggerAction(m_window.get(), QStringLiteral("actionEditOcr"));
}

void TestOcrCommand::commandEndsTheEditMenuAndNeedsADocument()
{
    QAction* action = m_window->MenuAction(ID_EDIT_OCR);
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("文字認識(&O)"));
    // Index 1 is the second menu of the bar. The entry is found by its command id above and by its
    // place here, and both ways must lead to the same action.
    const QList<QAction*> edit = m_window->menuBar()->actions().at(1)->menu()->actions();
    QCOMPARE(edit.last(), action);
    QVERIFY(!action->isEnabled());
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("scan.pdf"), fixtures::ImagePdf())));
    QVERIFY(action->isEnabled());
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("text.pdf"), fixtures::TextPdf())));
    QVERIFY(action->isEnabled());
    // Starting a new file drops the open PDF, so the command goes back to being disabled. Nothing
    // was edited, so no question is scripted.
    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    QVERIFY(!action->isEnabled());
}

void TestOcrCommand::scanBecomesModifiedTextBelowItsPages()
{
    const QString path = Fixture(QStringLiteral("scan.pdf"), scans::Scan({kFirst, kSecond}));
    QVERIFY(m_window->OpenPdf(path));
    QVERIFY(m_window->IsImageOnly());
    Recognize();
    QVERIFY(Progress());
    QVERIFY(Progress()->isVisible());
    QVERIFY(Progress()->isModal());
    // Pages may already be finished when the label is read, so any count from 0 to 2 passes; only
    // the total is fixed.
    QVERIFY(Progress()->findChild<QLabel*>()->text().contains(QRegularExpression(QStringLiteral("^文字認識中… [0-2] / 2 ページ$"))));
    QTRY_VERIFY_WITH_TIMEOUT(!Progress(), kRecognitionTimeout);
    // Polled on its own, which leaves room for the split view to appear after the dialog has gone.
    QTRY_VERIFY(m_window->IsSplitView());

    const QString text = m_window->Editor()->WindowText();
    // A blank line, CR LF twice, separates the pages. The split gives the right number only while
    // no page's own text contains a blank line.
    const QStringList pages = text.split(QStringLiteral("\r\n\r\n"));
    QCOMPARE(pages.size(), 2);
    // Recognition may misread a character, so the text has to be close to the original, not equal
    // to it. The whole text is printed on failure.
    QVERIFY2(scans::CharacterErrorRate(kFirst.text, pages.at(0)) < 0.1, qPrintable(text));
    QVERIFY2(scans::CharacterErrorRate(kSecond.text, pages.at(1)) < 0.1, qPrintable(text));
    QVERIFY(!m_window->IsImageOnly());
    QVERIFY(!m_window->IsImageMode());
    QVERIFY(m_window->IsModified());
    QCOMPARE(m_window->FilePath(), path);
    // Page starts are offsets into the CR LF text. The second page begins after the first page's
    // characters and the four units of the separator: a first page of 15 characters would put it
    // at 19.
    QCOMPARE(m_window->PageStarts(), QList<int>({0, int(pages.at(0).size()) + 4}));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("scan.pdf - 1 / 2 ページ - 100% *"));
    QVERIFY(m_window->ImageView()->isVisible());
    QVERIFY(m_window->Editor()->isVisible());
    QVERIFY(!m_window->Editor()->isReadOnly());
    QAction* imageMode = m_window->MenuAction(ID_VIEW_IMAGE_MODE);
    QVERIFY(!imageMode->isChecked());
    QVERIFY(imageMode->isEnabled());

    // The caret on the second page turns the title and the page view to it.
    QTextCursor cursor = m_window->Editor()->textCursor();
    // ToPosition() is needed because WindowText() counts a line end as two units, while a
    // QTextCursor counts it as one position. The added 1 puts the caret inside the second page,
    // not on its edge.
    cursor.setPosition(m_window->Editor()->ToPosition(m_window->PageStarts().at(1) + 1));
    m_window->Editor()->setTextCursor(cursor);
    QTRY_COMPARE(m_window->CurrentPage(), 2);
    // PageIndex() counts from 0 and CurrentPage() from 1, so both lines speak of the second page.
    QTRY_COMPARE(m_window->ImageView()->PageIndex(), 1);

    const QString saved = m_dir->filePath(QStringLiteral("text.pdf"));
    m_platform.ExpectSaveDialog(saved);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveAs"));
    QVERIFY(QFile::exists(saved));
    QVERIFY(!m_window->IsModified());
}

void TestOcrCommand::pageThatTakesTheDrawingDownStandsAsOneLine()
{
    DrawingClient::Limits limits;
    limits.fault = "abort:0";
    // The limits are set while no document is open, so they are in place when OpenPdf() starts its
    // work.
    m_window->SetDrawLimits(limits);
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("scan.pdf"), scans::Scan({kFirst, kSecond}))));
    Recognize();
    QTRY_VERIFY_WITH_TIMEOUT(!Progress(), kRecognitionTimeout);
    const QStringList pages = m_window->Editor()->WindowText().split(QStringLiteral("\r\n\r\n"));
    // The failed page keeps its place in the text. If it were dropped, the second page's text
    // would move up and no longer match its picture.
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0), QStringLiteral("（このページは文字認識できませんでした）"));
    QVERIFY2(scans::CharacterErrorRate(kSecond.text, pages.at(1)) < 0.1, qPrintable(pages.at(1)));
    QVERIFY(m_window->IsModified());
}

// Saving counts the text's pages anew, here fewer than the scan's: the caret's page is one of them.
void TestOcrCommand::savingCountsTextPagesFromTheCaret()
{
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("scan.pdf"), scans::Scan({kFirst, kSecond, kFirst}))));
    Recognize();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->IsSplitView(), kRecognitionTimeout);
    m_window->activateWindow();
    m_window->Editor()->setFocus();
    // Ctrl+End takes the caret to the last page's text, which the page view follows to index 2,
    // the third page.
    QTest::keyClick(m_window->Editor(), Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(m_window->ImageView()->PageIndex(), 2);
    QCoreApplication::processEvents();  // the page view's report
    QCOMPARE(m_window->windowTitle(), QStringLiteral("scan.pdf - 3 / 3 ページ - 100% *"));

    m_platform.ExpectSaveDialog(m_dir->filePath(QStringLiteral("text.pdf")));
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveAs"));
    QCoreApplication::processEvents();
    // Three short sentences with blank lines between them fit on one text page, so 3 / 3 becomes 1
    // / 1. The title also takes the new file name and loses its asterisk.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("text.pdf - 1 / 1 ページ - 100%  -  PDFを保存しました"));
    QCOMPARE(m_window->CurrentPage(), 1);
}

// After recognition the layout-keeping save writes the edited text as an invisible layer over the
// scan's own pages.
void TestOcrCommand::layoutSaveWritesTheTextOverTheScansPages()
{
    const QByteArray scan = scans::Scan({kFirst, kSecond});
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("scan.pdf"), scan)));
    QAction* layoutSave = m_window->MenuAction(ID_FILE_SAVE_LAYOUT);
    // A scan without text has nothing to lay over its pages, so the command becomes available only
    // after recognition.
    QVERIFY(!layoutSave->isEnabled());
    Recognize();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->IsSplitView(), kRecognitionTimeout);
    QVERIFY(layoutSave->isEnabled());

    m_window->activateWindow();
    m_window->Editor()->setFocus();
    QTest::keyClick(m_window->Editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(m_window->Editor(), Qt::Key_Return);
    // The new line is typed at the end of the last page, so it must later be found on the second
    // page of the saved file and must not create a third.
    QTest::keyClicks(m_window->Editor(), QStringLiteral("Room 12"));
    const QString text = m_window->Editor()->WindowText();
    QVERIFY(text.endsWith(QStringLiteral("\r\nRoom 12")));

    const QString target = m_dir->filePath(QStringLiteral("searchable.pdf"));
    m_platform.ExpectSaveDialog(target);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY(!m_window->IsModified());
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral("  -  元のレイアウトでPDFを保存しました")));
    QCOMPARE(m_window->FilePath(), target);

    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The text layer is invisible, so the pages drawn from the saved file must equal those of the
    // original scan at the same scale.
    QCOMPARE(scans::RenderPages(saved, 72), scans::RenderPages(scan, 72));
    // PDFium reads from the given buffer for as long as the document is open and makes no copy.
    // The byte array is declared first and is therefore destroyed after the document.
    ScopedPdfDocument document(FPDF_LoadMemDocument64(saved.constData(), size_t(saved.size()), nullptr));
    QVERIFY(document);
    QString extracted;
    QList<int> starts;
    ExtractPdfText(document.get(), extracted, starts);
    // Extraction may break lines and place spaces differently from the editor, so only the other
    // characters and their order are compared. The parameter is a copy because remove() changes
    // the string in place.
    const auto bare = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    QCOMPARE(bare(extracted), bare(text));
    QCOMPARE(starts.size(), 2);
    QVERIFY(extracted.mid(starts.at(1)).contains(QStringLiteral("Room 12")));

    // 上書き保存 of the file written so keeps it a scan with its text layer, without a question.
    QTest::keyClicks(m_window->Editor(), QStringLiteral("3"));
    TriggerAction(m_window.get(), QStringLiteral("actionFileSave"));
    QVERIFY(!m_window->IsModified());
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral("  -  元のレイアウトでPDFを保存しました")));
    // The file is opened again because the first readAll() left the position at the end, and the
    // save has written to the path since.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray resaved = file.readAll();
    QCOMPARE(scans::RenderPages(resaved, 72), scans::RenderPages(scan, 72));
    ScopedPdfDocument layered(FPDF_LoadMemDocument64(resaved.constData(), size_t(resaved.size()), nullptr));
    QVERIFY(layered);
    QString layer;
    ExtractPdfText(layered.get(), layer, starts);
    QVERIFY(layer.contains(QStringLiteral("Room 123")));
}

void TestOcrCommand::cancelLeavesDocumentAndEditorAsTheyWere()
{
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("scan.pdf"), scans::Scan({kFirst, kSecond, kFirst, kSecond}))));
    const QString title = m_window->windowTitle();
    Recognize();
    QVERIFY(Progress());
    QTest::mouseClick(Progress()->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    // The dialog may stay for a while after the click, so its end is awaited before the state is
    // checked.
    QTRY_VERIFY_WITH_TIMEOUT(!Progress(), kRecognitionTimeout);
    QVERIFY(m_window->IsImageOnly());
    QVERIFY(m_window->IsImageMode());
    QVERIFY(!m_window->IsSplitView());
    QVERIFY(!m_window->IsModified());
    QCOMPARE(m_window->windowTitle(), title);
    // Pages recognized before the cancel must not reach the editor either: text is taken over for
    // the whole document or not at all.
    QVERIFY(m_window->Editor()->WindowText().isEmpty());
    QVERIFY(!m_window->Editor()->isVisible());
    // The command can run again.
    QVERIFY(m_window->MenuAction(ID_EDIT_OCR)->isEnabled());
}

void TestOcrCommand::textDocumentIsAskedAboutItsChangesFirst()
{
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("text.pdf"), fixtures::TextPdf())));
    QTest::keyClicks(m_window->Editor(), QStringLiteral("x"));
    QVERIFY(m_window->IsModified());
    const QString text = m_window->Editor()->WindowText();
    // Two questions come in turn: whether the present text may be replaced, then what to do with
    // the unsaved edit. Yes to the first and Cancel to the second must stop the command before a
    // progress dialog exists.
    m_platform.ExpectYesNoDefaultNoQuestion(
        QStringLiteral("このPDFには文字があります。文字認識すると、今の文字は画像から読み取った文字に置き換わり、"
                       "読み誤りが入ることがあります。文字認識しますか？"),
        Platform::Answer::Yes);
    m_platform.ExpectQuestion(QStringLiteral("変更があります。保存しますか？"), Platform::Answer::Cancel);
    Recognize();
    QVERIFY(!Progress());
    QCOMPARE(m_window->Editor()->WindowText(), text);
    QVERIFY(m_window->IsModified());
}

void TestOcrCommand::missingDataIsReportedAndChangesNothing()
{
    QTemporaryDir empty;
    // Pointing the variable at an empty folder hides installed data from the lookup. The scan
    // still opens, since only the command needs the data.
    qputenv("TESSDATA_PREFIX", empty.path().toLocal8Bit());
    QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("scan.pdf"), fixtures::ImagePdf())));
    m_platform.ExpectWarning(QStringLiteral("文字認識のデータが見つかりません。"));
    Recognize();
    QVERIFY(!Progress());
    QVERIFY(m_window->IsImageOnly());
    QVERIFY(!m_window->IsModified());
}

// The macro supplies main(). The moc file is included below it because the Q_OBJECT class is
// defined in this source file and not in a header.
KORVATELLE_GUI_TEST_MAIN(TestOcrCommand)
#include "tst_ocrcommand.moc"
