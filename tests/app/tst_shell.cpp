/*
 * Drives a whole application window through file drops and the New command and checks the document
 * state left behind. Before each test, init sets up a temporary folder and the window. The test
 * then scripts the answers the window will need, and only after that sends the drop or triggers
 * the action, because questions and warnings come up during that call. Drops go through one helper
 * that plays the drag enter and the drop as Qt events. Path, title, page starts, editor text and
 * flags are checked together, so a half-done reset shows.
 */
#include "app/korvatelledlg.h"
#include "res/resource.h"
#include "app/splitterbar.h"
#include "editor/editorcontrol.h"
#include "editor/findreplacedialog.h"
#include "imageview/pdfimageview.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {
const QString kDropMessage = QStringLiteral("PDFファイルをドロップしてください。");
// The title of an empty untitled window. Two tests compare it whole after New, so a page count or
// zoom left over from before fails them.
const QString kFirstTitle = QStringLiteral("無題 - 1 / 1 ページ - 100%");
const QString kQuestion = QStringLiteral("変更があります。保存しますか？");
}  // namespace

// Qt Test runs a slot once for each row of its _data partner, with init before and cleanup after
// every row, so each row starts from its own set-up.
class TestShell : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dropOpensTheFirstPdf_data();
    void dropOpensTheFirstPdf();
    void dropWithoutPdfShowsTheMessage_data();
    void dropWithoutPdfShowsTheMessage();
    void windowRefusesDragsWithoutFiles();
    void dropAsksAboutUnsavedChangesThroughOpen();
    void newClearsEveryDocumentState_data();
    void newClearsEveryDocumentState();
    void newAfterZoomingTheEditor();
    void newCancelledAtTheQuestionChangesNothing();
    void newLeavesTheFindDialogOpen();

private:
    QString Path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    QString Fixture(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir->path(), name, bytes); }
    // Drops the files on the window's margin or on the editor, as the desktop does.
    void Drop(const QStringList& names, bool onEditor);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Must stay declared before the two references below, which bind to its members during
    // construction. m_window refers to the fixture's unique_ptr itself, so it follows whichever
    // window that pointer holds.
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestShell::init()
{
    // The previous test's folder is deleted only here, after cleanup has torn the window down, so
    // files outlast the window that opened them.
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(800, 600));
}

void TestShell::cleanup()
{
    m_fixture.TearDown();
}

void TestShell::Drop(const QStringList& names, bool onEditor)
{
    QMimeData data;
    QList<QUrl> urls;
    // A name with "://" is taken as a URL as it stands, such as a web link; any other name is a
    // local path and becomes a file URL.
    for (const QString& name : names)
        urls.append(name.contains(QLatin1String("://")) ? QUrl(name) : QUrl::fromLocalFile(name));
    data.setUrls(urls);
    QWidget* target = onEditor ? m_window->Editor()->viewport() : static_cast<QWidget*>(m_window.get());
    // The margin point is (5, 5) of the client area, outside the editor, whose corner is at (35,
    // 15) when it fills the area alone. mapTo turns it into window coordinates, since the window
    // itself receives the event.
    const QPointF at = onEditor ? QPointF(20, 20) : QPointF(m_window->Client()->mapTo(m_window.get(), QPoint(5, 5)));
    // The enter event goes first, as in a real drag, where a target that does not accept it gets
    // no drop.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QCoreApplication::processEvents();  // the open runs after the drop has finished
}

void TestShell::dropOpensTheFirstPdf_data()
{
    QTest::addColumn<bool>("onEditor");
    QTest::newRow("on the window's margin") << false;
    QTest::newRow("on the editor") << true;
}

void TestShell::dropOpensTheFirstPdf()
{
    QFETCH(bool, onEditor);
    const QString upper = Fixture(QStringLiteral("B.PDF"), fixtures::TextPdf());
    Fixture(QStringLiteral("c.pdf"), fixtures::ImagePdf());
    // Typed text makes the untitled window modified, so the drop raises the save question;
    // answering No lets the open go on.
    m_window->Editor()->SetWindowText(QStringLiteral("typed"));
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    m_platform.ExpectWarning(
        QStringLiteral("B.PDF を開きました。ほかの 2 個のファイルは開いていません。一度に開けるのは1つのファイルだけです。"));
    // Three files go in, the text file first. It is passed over, B.PDF opens despite its
    // upper-case extension, and c.pdf stays closed, so the warning speaks of 3 - 1 = 2 other
    // files.
    Drop({Path(QStringLiteral("a.txt")), upper, Path(QStringLiteral("c.pdf"))}, onEditor);
    QTRY_COMPARE(m_window->FilePath(), upper);
    // c.pdf comes from the image fixture, so a window that is not image-only confirms that B.PDF
    // was the one opened.
    QVERIFY(!m_window->IsImageOnly());
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page"));
}

void TestShell::dropWithoutPdfShowsTheMessage_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("onEditor");
    // Only the names matter in these rows, as the test creates none of the files: .pdf must come
    // last, its dot is required, and a link to a PDF on the web does not count.
    QTest::newRow("report.pdf.txt") << QStringList{QStringLiteral("/tmp/report.pdf.txt")} << false;
    QTest::newRow("report.pdf.txt on the editor") << QStringList{QStringLiteral("/tmp/report.pdf.txt")} << true;
    QTest::newRow("pdf without the dot") << QStringList{QStringLiteral("/tmp/reportpdf")} << false;
    QTest::newRow("only a web link besides a text file")
        << QStringList{QStringLiteral("https://example.org/x.pdf"), QStringLiteral("/tmp/notes.txt")} << false;
}

void TestShell::dropWithoutPdfShowsTheMessage()
{
    QFETCH(QStringList, names);
    QFETCH(bool, onEditor);
    const QString path = Fixture(QStringLiteral("open.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(path));
    m_platform.ExpectWarning(kDropMessage);
    Drop(names, onEditor);
    QCOMPARE(m_window->FilePath(), path);  // the open document stays
    QVERIFY(m_window->Document());
    QVERIFY(!m_window->Editor()->WindowText().contains(QLatin1String("report")));
}

void TestShell::windowRefusesDragsWithoutFiles()
{
    QMimeData text;
    text.setText(QStringLiteral("plain words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Marks the event as refused beforehand, so an accepted state after the send could come only
    // from its handling.
    enter.ignore();
    QCoreApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(!enter.isAccepted());  // the window takes files only
}

void TestShell::dropAsksAboutUnsavedChangesThroughOpen()
{
    const QString first = Fixture(QStringLiteral("first.pdf"), fixtures::TextPdf());
    const QString second = Fixture(QStringLiteral("second.pdf"), fixtures::SplitPdf());
    QVERIFY(m_window->OpenPdf(first));
    QTest::keyClicks(m_window->Editor(), QStringLiteral("edit"));
    QVERIFY(m_window->IsModified());
    // Cancel stops the open. With a single file dropped there is no warning about other files to
    // script.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Cancel);
    Drop({second}, true);
    QCOMPARE(m_window->FilePath(), first);
    QVERIFY(m_window->IsModified());
}

void TestShell::newClearsEveryDocumentState_data()
{
    QTest::addColumn<QString>("state");
    // An empty state opens nothing: the window stays untitled and only gets the word typed below.
    QTest::newRow("untitled typed text") << QString();
    QTest::newRow("text document") << QStringLiteral("text");
    QTest::newRow("split layout") << QStringLiteral("split");
    QTest::newRow("image PDF") << QStringLiteral("image");
}

void TestShell::newClearsEveryDocumentState()
{
    QFETCH(QString, state);
    if (state == QLatin1String("text"))
        QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("t.pdf"), fixtures::TextPdf())));
    else if (state == QLatin1String("split"))
        QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("s.pdf"), fixtures::SplitPdf())));
    else if (state == QLatin1String("image"))
        QVERIFY(m_window->OpenPdf(Fixture(QStringLiteral("i.pdf"), fixtures::ImagePdf())));
    QCoreApplication::processEvents();
    // An image-only window gets no typing and therefore no question. Otherwise the typed word
    // makes the document modified, and No lets New discard it.
    if (!m_window->IsImageOnly()) {
        QTest::keyClicks(m_window->Editor(), QStringLiteral("more"));
        m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    }
    m_window->Editor()->clearFocus();  // New gives the focus back to the editor

    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    QCoreApplication::processEvents();
    EditorControl* editor = m_window->Editor();
    QVERIFY(editor->WindowText().isEmpty());
    QVERIFY(editor->isVisible());
    QVERIFY(!m_window->ImageView()->isVisible());
    QVERIFY(!m_window->Splitter()->isVisible());
    // The editor has the client area to itself again: margins of 35 left and right take 70 off the
    // width, and 15 above and below take 30 off the height.
    QCOMPARE(editor->geometry(), QRect(35, 15, m_window->Client()->width() - 70, m_window->Client()->height() - 30));
    QVERIFY(!m_window->Document());
    QVERIFY(m_window->FilePath().isEmpty());
    QVERIFY(!m_window->IsModified());
    QVERIFY(!m_window->IsImageOnly() && !m_window->IsSplitView() && !m_window->IsImageMode());
    // An empty text has no page starts at all; the first typed character brings the single start
    // 0, checked at the end.
    QCOMPARE(m_window->PageStarts(), QList<int>{});
    QCOMPARE(m_window->windowTitle(), kFirstTitle);
    QAction* imageItem = m_window->MenuAction(ID_VIEW_IMAGE_MODE);
    QVERIFY(!imageItem->isEnabled());
    QVERIFY(!imageItem->isChecked());
    QCOMPARE(m_window->focusWidget(), static_cast<QWidget*>(editor));
    // Undo history left over from the old document could bring the discarded text back.
    QVERIFY(!editor->document()->isUndoAvailable());

    // The new text is an ordinary untitled text.
    QTest::keyClicks(editor, QStringLiteral("x"));
    QVERIFY(m_window->IsModified());
    QCOMPARE(m_window->PageStarts(), QList<int>{0});
}

void TestShell::newAfterZoomingTheEditor()
{
    EditorControl* editor = m_window->Editor();
    const qreal normal = editor->font().pointSizeF();
    editor->SetZoomRatio(156, 100);
    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    // New must reset the ratio and also restore the font size taken before the zoom. Zooming is no
    // edit, so no question is scripted.
    QCOMPARE(editor->ZoomNumerator(), 100);
    QCOMPARE(editor->ZoomDenominator(), 100);
    QCOMPARE(editor->font().pointSizeF(), normal);
    QCOMPARE(m_window->TextZoom(), 1.0);
    QCOMPARE(m_window->windowTitle(), kFirstTitle);
}

void TestShell::newCancelledAtTheQuestionChangesNothing()
{
    const QString path = Fixture(QStringLiteral("t.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(path));
    QTest::keyClicks(m_window->Editor(), QStringLiteral("more"));
    // Text and title are taken after the typing, so the comparison covers the unsaved edit too.
    const QString text = m_window->Editor()->WindowText();
    const QString title = m_window->windowTitle();
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Cancel);
    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    QCOMPARE(m_window->Editor()->WindowText(), text);
    QCOMPARE(m_window->FilePath(), path);
    QCOMPARE(m_window->windowTitle(), title);
    QVERIFY(m_window->IsModified());
    QVERIFY(m_window->Document());
}

void TestShell::newLeavesTheFindDialogOpen()
{
    TriggerAction(m_window.get(), QStringLiteral("actionEditFind"));
    FindReplaceDialog* dialog = m_window->FindDialog();
    QVERIFY(dialog);
    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    // The same pointer is expected: the dialog is kept, not closed and built anew.
    QCOMPARE(m_window->FindDialog(), dialog);
    QVERIFY(dialog->isVisible());
}

KORVATELLE_GUI_TEST_MAIN(TestShell)
#include "tst_shell.moc"
