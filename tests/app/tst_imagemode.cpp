/*
 * Switches the window between the text editor and the page view and checks what shows, what has
 * the focus, and which page and zoom the title gives. Tests go through the window's menu actions,
 * or through wheel, mouse and key events sent to its widgets, then read the view, the editor and
 * the title back. Open() writes a fixture to a temporary folder and opens it; a text PDF shows the
 * editor, a scan the page view, and a split PDF both. Title() builds the expected title from the
 * window's current path. Checks that retry wait for titles that are updated later from the event
 * loop, while plain ones require the change at once.
 */
#include "app/korvatelledlg.h"
#include "res/resource.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "tests/support/fixtures.h"
#include "tests/support/scans.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

const QString kOpenFirst = QStringLiteral("先にPDFファイルを開いてください。");

// The title of the window's file (無題 without one) at this page and zoom.
QString Title(const CKorvatelleDlg& window, int page, int count, int percent)
{
    // For the first file at its first page of two this gives "doc1.pdf - 1 / 2 ページ - 100%". Pages
    // count from 1 here, while the view's PageIndex() counts from 0.
    const QString name = window.FilePath().isEmpty() ? QStringLiteral("無題") : QFileInfo(window.FilePath()).fileName();
    return QStringLiteral("%1 - %2 / %3 ページ - %4%").arg(name).arg(page).arg(count).arg(percent);
}

// A wheel event as the mouse gives it: one the receiver leaves unused goes on to its parents.
void SendWheel(QWidget* target, QPoint position, int delta, Qt::KeyboardModifiers modifiers = {})
{
    // A delta of 120 is one notch of a common mouse wheel: positive turns away from the user,
    // which scrolls up or zooms in with Ctrl, and negative turns toward the user.
    QWheelEvent wheel(position, target->mapToGlobal(QPointF(position)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);  // as QTest sends its mouse events; sendEvent would make it synthesized
}

void Drag(QWidget* widget, QPoint from, QPoint to)
{
    // One press, a single move straight to the end point, and the release. The view pans by the
    // difference: from (100, 100) to (140, 90) is an offset of (40, -10).
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

}  // namespace

class TestImageMode : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void imageModeNeedsADocument();
    void imageModeShowsFirstPageAndRestoresCaret();
    void caretBeyondChangedTextGoesToEnd();
    void switchingOnKeepsViewOnFirstPage();
    void switchingOnFromAnotherPageShowsFirstPage();
    void imagePdfCannotLeaveImageMode();
    void wheelZoomReachesTitleAtOnce();
    void editorZoomSteps_data();
    void editorZoomSteps();
    void titleShowsRoundedEditorZoom_data();
    void titleShowsRoundedEditorZoom();
    void zoomInImageModeZoomsViewOnly();
    void wheelOverWindowTurnsImagePdfPages();
    void wheelOverWindowScrollsEditor();
    void scanOpenedAfterAScrolledTextCountsFromItsFirstPage();
    void pagingItemsNeedThePageView_data();
    void pagingItemsNeedThePageView();
    void pagingItemsAndKeysTurnPages();
    void pagingKeysInTheEditorStayWithIt();

private:
    void Open(const QByteArray& bytes);
    void Trigger(const QString& action) { TriggerAction(m_window.get(), action); }
    EditorControl* Editor() const { return m_window->Editor(); }
    CPdfImageView* View() const { return m_window->ImageView(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Has to stand before the references below, which bind to its members.
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
    // Qt Test runs all the functions on one object, so the number goes on rising through the run.
    // A second file opened in one test gets a name of its own and does not overwrite the one still
    // open.
    int m_files = 0;
};

void TestImageMode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(800, 600));
    // Focus and key tests depend on an active window, and the system activates it some time after
    // it is shown.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestImageMode::cleanup()
{
    m_fixture.TearDown();
}

void TestImageMode::Open(const QByteArray& bytes)
{
    const QString name = QStringLiteral("doc%1.pdf").arg(++m_files);
    // A failing QVERIFY in a helper leaves the helper alone. The calling test is marked as failed
    // but still runs on.
    QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), name, bytes)));
    // Delivers the queued calls already posted to the window, and nothing else, so that work the
    // window put off during the open is done before the test looks at it.
    QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
}

void TestImageMode::imageModeNeedsADocument()
{
    m_platform.ExpectWarning(kOpenFirst);
    Trigger(QStringLiteral("actionViewImageMode"));
    QVERIFY(!m_window->IsImageMode());
    QVERIFY(Editor()->isVisible());
    // One message and no more, under the application's test name as its caption.
    QCOMPARE(m_platform.Records().size(), 1);
    QCOMPARE(m_platform.Records().first().caption, QStringLiteral("korvatelle-test"));
}

void TestImageMode::imageModeShowsFirstPageAndRestoresCaret()
{
    Open(fixtures::TextPdf());
    // The selection runs from 1 to 2, the "b" of "abc", with the caret at its end. Both are to be
    // told apart after the switch back: the caret stays and the selection goes.
    Editor()->SetWindowText(QStringLiteral("abc"));
    QTextCursor cursor = Editor()->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    Editor()->setTextCursor(cursor);

    Trigger(QStringLiteral("actionViewImageMode"));
    QVERIFY(m_window->IsImageMode());
    QVERIFY(View()->isVisible());
    QVERIFY(!Editor()->isVisible());
    QCOMPARE(m_window->focusWidget(), View());
    // The view fills the client area inside margins of 35 pixels at the sides and 15 above and
    // below: 800 - 70 = 730 wide.
    QCOMPARE(View()->geometry(), QRect(35, 15, 730, m_window->Client()->height() - 30));
    QVERIFY(m_window->MenuAction(ID_VIEW_IMAGE_MODE)->isChecked());
    QVERIFY(m_window->MenuAction(ID_VIEW_IMAGE_MODE)->isEnabled());
    QCOMPARE(m_window->CurrentPage(), 1);

    // The same command switches back, so the item's check mark must follow the mode both ways.
    Trigger(QStringLiteral("actionViewImageMode"));
    QVERIFY(!m_window->IsImageMode());
    QVERIFY(Editor()->isVisible());
    QVERIFY(!View()->isVisible());
    QCOMPARE(m_window->focusWidget(), Editor());
    QVERIFY(!m_window->MenuAction(ID_VIEW_IMAGE_MODE)->isChecked());
    // The caret stands after the selected character, and nothing is selected.
    QCOMPARE(Editor()->textCursor().position(), 2);
    QVERIFY(!Editor()->textCursor().hasSelection());
}

void TestImageMode::caretBeyondChangedTextGoesToEnd()
{
    Open(fixtures::TextPdf());
    // The caret is remembered at the end of the fixture's text, far beyond the two characters that
    // replace it. On the way back the position has to be cut to the new length, 2.
    Editor()->moveCursor(QTextCursor::End);
    Trigger(QStringLiteral("actionViewImageMode"));
    Editor()->SetWindowText(QStringLiteral("xy"));  // as a Replace All would, while hidden
    Trigger(QStringLiteral("actionViewImageMode"));
    QCOMPARE(Editor()->textCursor().position(), 2);
}

void TestImageMode::switchingOnKeepsViewOnFirstPage()
{
    Open(fixtures::SplitPdf());
    // Pan and zoom are moved off their defaults first, since a view that had been reset would
    // otherwise look the same as one left alone.
    Drag(View(), QPoint(100, 100), QPoint(120, 90));
    SendWheel(View(), QPoint(100, 100), 120, Qt::ControlModifier);
    const QPoint offset = View()->PanOffset();
    QVERIFY(offset != QPoint());
    // One notch with Ctrl zooms by 1.15; the menu command's step is 1.25.
    QCOMPARE(View()->Zoom(), 1.15);

    Trigger(QStringLiteral("actionViewImageMode"));
    // The view already shows page 1, so switching on has no page to load and leaves pan and zoom
    // as they were. The next test covers the other case.
    QCOMPARE(View()->PanOffset(), offset);
    QCOMPARE(View()->Zoom(), 1.15);
    QCOMPARE(View()->PageIndex(), 0);

    // Back in the split layout, the view returns to the upper pane.
    Trigger(QStringLiteral("actionViewImageMode"));
    QCOMPARE(View()->geometry(), QRect(35, 15, 730, m_window->SplitPos()));
    QVERIFY(View()->isVisible() && Editor()->isVisible());
}

void TestImageMode::switchingOnFromAnotherPageShowsFirstPage()
{
    Open(fixtures::SplitPdf());
    // Without Ctrl the wheel turns the page, here from index 0 to 1, which the title gives as 2 /
    // 2.
    SendWheel(View(), QPoint(100, 100), -120);
    QCOMPARE(View()->PageIndex(), 1);
    QTRY_COMPARE(m_window->windowTitle(), Title(*m_window, 2, 2, 100));
    // Gives the second page an offset, so that the zero offset below can come only from loading
    // the first page anew.
    Drag(View(), QPoint(100, 100), QPoint(120, 90));

    Trigger(QStringLiteral("actionViewImageMode"));
    QCOMPARE(View()->PageIndex(), 0);
    QCOMPARE(View()->PanOffset(), QPoint(0, 0));
    QTRY_COMPARE(m_window->windowTitle(), Title(*m_window, 1, 2, 100));
}

void TestImageMode::imagePdfCannotLeaveImageMode()
{
    Open(fixtures::ImagePdf());
    QAction* item = m_window->MenuAction(ID_VIEW_IMAGE_MODE);
    QVERIFY(item->isChecked());
    QVERIFY(!item->isEnabled());
    // Kept to show that the refused switch does not touch the title either.
    const QString title = m_window->windowTitle();
    m_window->OnImageMode();  // the item is disabled: the handler refuses on its own too
    QVERIFY(m_window->IsImageMode());
    QVERIFY(View()->isVisible());
    QVERIFY(item->isChecked() && !item->isEnabled());
    QCOMPARE(m_window->windowTitle(), title);

    // The zoom commands zoom the page, and the title follows the view's zoom.
    Trigger(QStringLiteral("actionViewZoomIn"));
    QCOMPARE(View()->Zoom(), 1.25);
    QCOMPARE(m_window->windowTitle(), Title(*m_window, 1, 2, 125));
    // The page view and the text have separate zooms, and a command changes the one of the pane it
    // applies to.
    QCOMPARE(m_window->TextZoom(), 1.0);
    Trigger(QStringLiteral("actionViewZoom100"));
    QCOMPARE(View()->Zoom(), 1.0);
    QCOMPARE(m_window->windowTitle(), Title(*m_window, 1, 2, 100));
}

void TestImageMode::wheelZoomReachesTitleAtOnce()
{
    Open(fixtures::ImagePdf());
    // The wheel turns at the view's centre. The title is then compared without waiting, as it has
    // to follow within the same event.
    SendWheel(View(), QPoint(View()->width() / 2, View()->height() / 2), 120, Qt::ControlModifier);
    QCOMPARE(View()->Zoom(), 1.15);
    QCOMPARE(m_window->windowTitle(), Title(*m_window, 1, 2, 115));
    Trigger(QStringLiteral("actionViewZoomIn"));  // 1.15 x 1.25 = 1.4375
    // The title rounds to the nearest percent: 143.75 becomes 144.
    QCOMPARE(m_window->windowTitle(), Title(*m_window, 1, 2, 144));
}

void TestImageMode::editorZoomSteps_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("startSteps");  // zoom-in steps before the sequence; negative: zoom-out steps
    QTest::addColumn<QList<int>>("ratios");
    // Powers of 1.25 in percent, cut to whole numbers: 156.25 gives 156 and 195.31 gives 195. The
    // seventh step would be 476 and is held at 400, where further steps change nothing.
    QTest::newRow("in from 100") << QStringLiteral("actionViewZoomIn") << 0 << QList<int>{125, 156, 195, 244, 305, 381, 400, 400};
    // The zoom itself is kept unrounded between steps. The sixth is 0.8 to the sixth, 26.2
    // percent, shown as 26; going on from the 32 shown before it would give 25. The seventh,
    // 20.97, is held at 25.
    QTest::newRow("out from 100") << QStringLiteral("actionViewZoomOut") << 0 << QList<int>{80, 64, 51, 40, 32, 26, 25, 25};
    // Seven steps in reach the upper bound, and the way back starts from 400 exactly: 320, 256,
    // then 204.8 cut to 204.
    QTest::newRow("out from 400") << QStringLiteral("actionViewZoomOut") << 7 << QList<int>{320, 256, 204};
    QTest::newRow("100 from 25") << QStringLiteral("actionViewZoom100") << -7 << QList<int>{100};
}

void TestImageMode::editorZoomSteps()
{
    QFETCH(QString, command);
    QFETCH(int, startSteps);
    QFETCH(QList<int>, ratios);
    // The sign of startSteps picks the command and its size the number of times; 0 leaves the zoom
    // at 100.
    for (int i = 0; i < std::abs(startSteps); ++i)
        Trigger(startSteps > 0 ? QStringLiteral("actionViewZoomIn") : QStringLiteral("actionViewZoomOut"));
    // The ratio is read from the font after every step. At 125 the 12-point text is 15 points, and
    // 15 x 100 / 12 gives 125 back.
    QList<int> shown;
    for (qsizetype i = 0; i < ratios.size(); ++i) {
        Trigger(command);
        // The editor shows its 12-point text at the ratio over 100.
        shown.append(qRound(Editor()->font().pointSizeF() * 100 / 12));
    }
    QCOMPARE(shown, ratios);
    // No document is open, so the commands belong to the text and the page view's zoom must stay
    // put.
    QCOMPARE(View()->Zoom(), 1.0);
}

void TestImageMode::titleShowsRoundedEditorZoom_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("percent");
    QTest::newRow("1.25 cubed") << QStringLiteral("actionViewZoomIn") << 3 << 195;
    // 0.8 to the fourth is 40.96 percent. The title rounds it to 41, while the editor's ratio is
    // cut to 40, as the fourth step of "out from 100" expects.
    QTest::newRow("0.8 to the fourth, sent as 40") << QStringLiteral("actionViewZoomOut") << 4 << 41;
}

void TestImageMode::titleShowsRoundedEditorZoom()
{
    QFETCH(QString, command);
    QFETCH(int, steps);
    QFETCH(int, percent);
    for (int i = 0; i < steps; ++i)
        Trigger(command);
    // Without a document the title counts one page of one.
    QCOMPARE(m_window->windowTitle(), Title(*m_window, 1, 1, percent));
}

void TestImageMode::zoomInImageModeZoomsViewOnly()
{
    Open(fixtures::SplitPdf());
    // A split PDF in image mode has a text and a page that could both zoom; the checks below show
    // that the command reaches just the page.
    Trigger(QStringLiteral("actionViewImageMode"));
    Drag(View(), QPoint(100, 100), QPoint(140, 90));
    QCOMPARE(View()->PanOffset(), QPoint(40, -10));

    // About the view's centre, the offset grows by 1.25: -12.5 is truncated toward zero.
    Trigger(QStringLiteral("actionViewZoomIn"));
    QCOMPARE(View()->Zoom(), 1.25);
    QCOMPARE(View()->PanOffset(), QPoint(50, -12));
    QVERIFY(View()->RenderPending());
    QCOMPARE(m_window->TextZoom(), 1.0);
    QCOMPARE(m_window->windowTitle(), Title(*m_window, 1, 2, 125));  // the view in front: its zoom

    // Going back to 100 percent also clears the offset, rather than scaling it back to about (40,
    // -10).
    Trigger(QStringLiteral("actionViewZoom100"));
    QCOMPARE(View()->Zoom(), 1.0);
    QCOMPARE(View()->PanOffset(), QPoint(0, 0));
}

void TestImageMode::wheelOverWindowTurnsImagePdfPages()
{
    Open(fixtures::ImagePdf());
    SendWheel(m_window->Client(), QPoint(5, 5), -120);  // over the margin
    QCOMPARE(View()->PageIndex(), 1);
    QTRY_COMPARE(m_window->windowTitle(), Title(*m_window, 2, 2, 100));
    // The second page is the last one, so another notch down stays there and does not wrap round
    // to the first.
    SendWheel(m_window->Client(), QPoint(5, 5), -120);
    QCOMPARE(View()->PageIndex(), 1);
}

void TestImageMode::wheelOverWindowScrollsEditor()
{
    QStringList lines;
    // 300 lines are far more than the window can show, so the scroll bar has room to move.
    for (int i = 1; i <= 300; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    Editor()->SetWindowText(lines.join(QStringLiteral("\r\n")));
    QScrollBar* bar = Editor()->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // The notch is sent to the client area's margin, outside the editor, and still has to scroll
    // it.
    SendWheel(m_window->Client(), QPoint(5, 5), -120);
    QVERIFY(bar->value() > 0);

    // At the top the editor leaves the wheel unused, and it ends there.
    bar->setValue(0);
    SendWheel(m_window->Client(), QPoint(5, 5), 120);
    SendWheel(Editor()->viewport(), QPoint(5, 5), 120);
    QCOMPARE(bar->value(), 0);
}

// The editor, hidden for the scan, still holds the old text scrolled to its end: its scroll
// position is no page of the scan.
void TestImageMode::scanOpenedAfterAScrolledTextCountsFromItsFirstPage()
{
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    Open(fixtures::SplitPdf());
    Editor()->SetWindowText(lines.join(QStringLiteral("\r\n")));
    // Ctrl+End scrolls to the end of the text. In the split layout the title's page follows that
    // position, hence page 2 of 2, and the star marks the changed text.
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
    // The title goes on counting the PDF's two pages, whatever the text became.
    QTRY_COMPARE(m_window->windowTitle(), Title(*m_window, 2, 2, 100) + QStringLiteral(" *"));

    // The text was changed above, so opening the next file asks about saving first. Answering No
    // drops the change and lets the open go on.
    m_platform.ExpectQuestion(QStringLiteral("変更があります。保存しますか？"), Platform::Answer::No);
    // With 18 pages, a scroll position mistaken for a page would show up as some page other than
    // the first.
    const QList<QImage> pages(18, QImage(QSize(60, 80), QImage::Format_Grayscale8));
    Open(scans::ImagePdf(pages, 72));
    QVERIFY(m_window->IsImageOnly());
    // The checks wait until the page is drawn and the events left over have run. A late update
    // that moved the page or the title would go unnoticed if they came right after the open.
    QTRY_VERIFY(!View()->RenderPending());
    QCoreApplication::processEvents();
    QCOMPARE(View()->PageIndex(), 0);
    QCOMPARE(m_window->windowTitle(), Title(*m_window, 1, 18, 100));
}

void TestImageMode::pagingItemsNeedThePageView_data()
{
    QTest::addColumn<QByteArray>("pdf");  // empty: none open
    QTest::addColumn<bool>("imageMode");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no document") << QByteArray() << false << false;
    QTest::newRow("text") << fixtures::TextPdf() << false << false;
    QTest::newRow("text in image mode") << fixtures::TextPdf() << true << true;
    QTest::newRow("split") << fixtures::SplitPdf() << false << true;
    QTest::newRow("scan") << fixtures::ImagePdf() << false << true;
}

void TestImageMode::pagingItemsNeedThePageView()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, imageMode);
    QFETCH(bool, enabled);
    if (!pdf.isEmpty())
        Open(pdf);
    if (imageMode)
        Trigger(QStringLiteral("actionViewImageMode"));
    // Both items are checked on the first page, where there is no previous one: they depend on
    // whether the page view is shown, not on the page it is at.
    for (const QString& name : {QStringLiteral("actionViewNextPage"), QStringLiteral("actionViewPrevPage")}) {
        QAction* item = m_window->findChild<QAction*>(name);
        // Stops here when no action has that name, before the pointer is used.
        QVERIFY(item);
        QCOMPARE(item->isEnabled(), enabled);
    }
    // Back to the text: the page view is hidden again.
    if (imageMode) {
        Trigger(QStringLiteral("actionViewImageMode"));
        QVERIFY(!m_window->findChild<QAction*>(QStringLiteral("actionViewNextPage"))->isEnabled());
    }
}

// The items, their keys on the page view, and the keys that reach the window with the page view
// shown alone all turn its pages, and the title follows.
void TestImageMode::pagingItemsAndKeysTurnPages()
{
    Open(fixtures::ImagePdf());
    Trigger(QStringLiteral("actionViewNextPage"));
    QCOMPARE(View()->PageIndex(), 1);
    QTRY_COMPARE(m_window->windowTitle(), Title(*m_window, 2, 2, 100));
    Trigger(QStringLiteral("actionViewPrevPage"));
    QCOMPARE(View()->PageIndex(), 0);
    QTRY_COMPARE(m_window->windowTitle(), Title(*m_window, 1, 2, 100));

    // With the focus on the view, Page Down and Page Up are handled there.
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_PageDown);
    QCOMPARE(View()->PageIndex(), 1);
    QTest::keyClick(View(), Qt::Key_PageUp);
    QCOMPARE(View()->PageIndex(), 0);

    // Now the view has no focus and the keys are sent to the window itself, which must pass them
    // to the view. End and Home go to the last and first page, Up and Page Down one page back or
    // on.
    View()->clearFocus();
    QTest::keyClick(m_window.get(), Qt::Key_End);
    QCOMPARE(View()->PageIndex(), 1);
    QTRY_COMPARE(m_window->windowTitle(), Title(*m_window, 2, 2, 100));
    QTest::keyClick(m_window.get(), Qt::Key_Up);
    QCOMPARE(View()->PageIndex(), 0);
    QTest::keyClick(m_window.get(), Qt::Key_PageDown);
    QCOMPARE(View()->PageIndex(), 1);
    QTest::keyClick(m_window.get(), Qt::Key_Home);
    QCOMPARE(View()->PageIndex(), 0);
    QTRY_COMPARE(m_window->windowTitle(), Title(*m_window, 1, 2, 100));
}

// Beside the page view the editor keeps its own paging keys.
void TestImageMode::pagingKeysInTheEditorStayWithIt()
{
    Open(fixtures::SplitPdf());
    QVERIFY(m_window->IsSplitView());
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    Editor()->SetWindowText(lines.join(QStringLiteral("\r\n")));
    // The page view is visible too, so which pane takes Page Down is settled by the focus alone.
    Editor()->setFocus();
    QTest::keyClick(Editor(), Qt::Key_PageDown);
    // Both the scroll position and the caret move in the editor, and the page beside it stays at
    // the first.
    QVERIFY(Editor()->verticalScrollBar()->value() > 0);
    QVERIFY(Editor()->textCursor().position() > 0);
    QCOMPARE(View()->PageIndex(), 0);
}

KORVATELLE_GUI_TEST_MAIN(TestImageMode)
#include "tst_imagemode.moc"
