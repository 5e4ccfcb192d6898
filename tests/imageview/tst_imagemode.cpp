/*
 * Runs a real main window against a scripted platform and checks how it shares its space, focus,
 * zoom and title between the text editor and the page view. Each test gets a new window from
 * init(), may load a fixture through Open(), sends commands through Trigger() and mouse input
 * through Drag() and SendWheel(), then reads the state of window, editor and view. Page changes
 * reach the title through queued calls, so those titles are awaited, while titles after menu
 * commands are compared at once. cleanup() destroys the window and then asks the platform whether
 * its script was kept.
 */
#include "app/korvatelledlg.h"
#include "res/resource.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"

#include <QAction>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

const QString kOpenFirst = QStringLiteral("先にPDFファイルを開いてください。");

// The percent sign after %3 is literal text: Title(2, 2, 100) ends in "100%". Pages count from 1
// here, whereas the view's PageIndex() counts from 0.
QString Title(int page, int count, int percent)
{
    return QStringLiteral("Korvatelle  -  %1 / %2 ページ  -  %3%").arg(page).arg(count).arg(percent);
}

// A wheel event as the mouse gives it: one the receiver leaves unused goes on to its parents.
void SendWheel(QWidget* target, QPoint position, int delta, Qt::KeyboardModifiers modifiers = {})
{
    // The pixel delta stays empty and the angle delta carries the movement; 120 is one notch of an
    // ordinary wheel, positive when turned away from the user.
    QWheelEvent wheel(position, target->mapToGlobal(QPointF(position)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);  // as QTest sends its mouse events; sendEvent would make it synthesized
}

// The move goes straight to the end point, so the view's pan offset changes by to - from: (100,
// 100) to (120, 90) pans by (20, -10).
void Drag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

}  // namespace

class tst_ImageMode : public QObject {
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
    void wheelZoomReachesTitleOnlyAtNextRefresh();
    void editorZoomSteps_data();
    void editorZoomSteps();
    void titleShowsRoundedEditorZoom_data();
    void titleShowsRoundedEditorZoom();
    void zoomInImageModeZoomsViewOnly();
    void wheelOverWindowTurnsImagePdfPages();
    void wheelOverWindowScrollsEditor();

private:
    void Open(const QByteArray& bytes);
    void Trigger(int id);
    EditorControl* Editor() const { return m_window->Editor(); }
    CPdfImageView* View() const { return m_window->ImageView(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPlatform m_platform;
    // Built on m_platform and declared after it, so that destruction in reverse order also takes
    // the window first.
    std::unique_ptr<CKorvatelleDlg> m_window;
    // init() does not reset this, so file names go on counting through the whole run, even though
    // each test has a new directory.
    int m_files = 0;
};

// The platform is put back to its initial state before the window is built on it. The fixed size
// of 800 x 600 matters: the geometry checks below rest on a width of 800.
void tst_ImageMode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_platform.Reset();
    m_platform.placement.clear();
    m_window = std::make_unique<CKorvatelleDlg>(m_platform);
    m_window->OnInitDialog({});
    m_window->resize(800, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_ImageMode::cleanup()
{
    // The window goes first, so that Verify() also covers whatever it asks of the platform while
    // being destroyed.
    m_window.reset();
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
}

// Writes the bytes to a file of its own and loads it as the user would. A failed check in this
// helper returns from the helper alone; the test is marked as failed but its body runs on.
void tst_ImageMode::Open(const QByteArray& bytes)
{
    const QString name = QStringLiteral("doc%1.pdf").arg(++m_files);
    QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), name, bytes)));
    // Runs the calls that opening has queued for the window. Left waiting, they could refresh the
    // title in the middle of a test that expects it unchanged.
    QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
}

// A disabled action ignores trigger(), and the test would then examine an untouched window; hence
// the check for an enabled action first.
void tst_ImageMode::Trigger(int id)
{
    QAction* action = m_window->MenuAction(id);
    QVERIFY(action);
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    action->trigger();
}

void tst_ImageMode::imageModeNeedsADocument()
{
    // The warning has to be scripted before the command that raises it.
    m_platform.ExpectWarning(kOpenFirst);
    Trigger(ID_VIEW_IMAGE_MODE);
    QVERIFY(!m_window->IsImageMode());
    QVERIFY(Editor()->isVisible());
    QCOMPARE(m_platform.Records().size(), 1);
    QCOMPARE(m_platform.Records().first().caption, QStringLiteral("korvatelle-test"));
}

void tst_ImageMode::imageModeShowsFirstPageAndRestoresCaret()
{
    Open(fixtures::TextPdf());
    Editor()->SetWindowText(QStringLiteral("abc"));
    QTextCursor cursor = Editor()->textCursor();
    // Selects the "b" of "abc": anchor at 1, caret at 2. Switching image mode on and off is to
    // bring back the caret but not the anchor.
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    Editor()->setTextCursor(cursor);

    Trigger(ID_VIEW_IMAGE_MODE);
    QVERIFY(m_window->IsImageMode());
    QVERIFY(View()->isVisible());
    QVERIFY(!Editor()->isVisible());
    QCOMPARE(m_window->focusWidget(), View());
    // The margins are 35 at each side and 15 above and below: 800 - 2 x 35 = 730 wide, and the
    // client height less 30.
    QCOMPARE(View()->geometry(), QRect(35, 15, 730, m_window->Client()->height() - 30));
    QVERIFY(m_window->MenuAction(ID_VIEW_IMAGE_MODE)->isChecked());
    QVERIFY(m_window->MenuAction(ID_VIEW_IMAGE_MODE)->isEnabled());
    QCOMPARE(m_window->CurrentPage(), 1);

    Trigger(ID_VIEW_IMAGE_MODE);
    QVERIFY(!m_window->IsImageMode());
    QVERIFY(Editor()->isVisible());
    QVERIFY(!View()->isVisible());
    QCOMPARE(m_window->focusWidget(), Editor());
    QVERIFY(!m_window->MenuAction(ID_VIEW_IMAGE_MODE)->isChecked());
    // The caret stands after the selected character, and nothing is selected.
    QCOMPARE(Editor()->textCursor().position(), 2);
    QVERIFY(!Editor()->textCursor().hasSelection());
}

void tst_ImageMode::caretBeyondChangedTextGoesToEnd()
{
    Open(fixtures::TextPdf());
    // Puts the caret at the end of the page text, so that the position remembered by the switch
    // lies beyond the two characters set below and has to be cut back to 2.
    Editor()->moveCursor(QTextCursor::End);
    Trigger(ID_VIEW_IMAGE_MODE);
    Editor()->SetWindowText(QStringLiteral("xy"));  // as a Replace All would, while hidden
    Trigger(ID_VIEW_IMAGE_MODE);
    QCOMPARE(Editor()->textCursor().position(), 2);
}

void tst_ImageMode::switchingOnKeepsViewOnFirstPage()
{
    Open(fixtures::SplitPdf());
    // Gives the view a pan and a zoom of its own first, since a view still at its defaults could
    // not show whether the switch keeps them.
    Drag(View(), QPoint(100, 100), QPoint(120, 90));
    SendWheel(View(), QPoint(100, 100), 120, Qt::ControlModifier);
    const QPoint offset = View()->PanOffset();
    QVERIFY(offset != QPoint());
    QCOMPARE(View()->Zoom(), 1.15);

    Trigger(ID_VIEW_IMAGE_MODE);
    QCOMPARE(View()->PanOffset(), offset);
    QCOMPARE(View()->Zoom(), 1.15);
    QCOMPARE(View()->PageIndex(), 0);

    // Back in the split layout, the view returns to the upper pane.
    Trigger(ID_VIEW_IMAGE_MODE);
    // In the split layout the view keeps its margins and width, but its height is the splitter
    // position.
    QCOMPARE(View()->geometry(), QRect(35, 15, 730, m_window->SplitPos()));
    QVERIFY(View()->isVisible() && Editor()->isVisible());
}

void tst_ImageMode::switchingOnFromAnotherPageShowsFirstPage()
{
    Open(fixtures::SplitPdf());
    SendWheel(View(), QPoint(100, 100), -120);
    QCOMPARE(View()->PageIndex(), 1);
    // The page number arrives by a queued call, so the title is right only after events have run.
    QTRY_COMPARE(m_window->windowTitle(), Title(2, 2, 100));
    // Pans by (20, -10), so that the zero offset checked below proves that going back to the first
    // page drops the pan.
    Drag(View(), QPoint(100, 100), QPoint(120, 90));

    Trigger(ID_VIEW_IMAGE_MODE);
    QCOMPARE(View()->PageIndex(), 0);
    QCOMPARE(View()->PanOffset(), QPoint(0, 0));
    QTRY_COMPARE(m_window->windowTitle(), Title(1, 2, 100));
}

void tst_ImageMode::imagePdfCannotLeaveImageMode()
{
    Open(fixtures::ImagePdf());
    QAction* item = m_window->MenuAction(ID_VIEW_IMAGE_MODE);
    QVERIFY(item->isChecked());
    QVERIFY(!item->isEnabled());
    const QString title = m_window->windowTitle();
    // Called directly because the menu item is disabled and Trigger() would fail on it. The
    // handler itself must also refuse to leave image mode.
    m_window->OnImageMode();
    QVERIFY(m_window->IsImageMode());
    QVERIFY(View()->isVisible());
    QVERIFY(item->isChecked() && !item->isEnabled());
    QCOMPARE(m_window->windowTitle(), title);

    // The zoom commands zoom the page, and the title follows the view's zoom.
    Trigger(ID_VIEW_ZOOM_IN);
    QCOMPARE(View()->Zoom(), 1.25);
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 125));
    QCOMPARE(m_window->TextZoom(), 1.0);
    Trigger(ID_VIEW_ZOOM_100);
    QCOMPARE(View()->Zoom(), 1.0);
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 100));
}

void tst_ImageMode::wheelZoomReachesTitleOnlyAtNextRefresh()
{
    Open(fixtures::ImagePdf());
    // Zooming about the centre of the view leaves the page where it is. One notch multiplies the
    // zoom by 1.15, yet the title still says 100 right after it.
    SendWheel(View(), QPoint(View()->width() / 2, View()->height() / 2), 120, Qt::ControlModifier);
    QCOMPARE(View()->Zoom(), 1.15);
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 100));
    Trigger(ID_VIEW_ZOOM_IN);  // 1.15 x 1.25 = 1.4375
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 144));
}

// Each step multiplies or divides the unrounded zoom by 1.25, within 25 to 400 percent, and the
// editor gets the percentage cut to a whole number. From 100, four steps out make 40.96, sent as
// 40. Stepping from cut values would go wrong: 195 x 1.25 = 243.75 would give 243, not the 244
// that comes from 244.14.
void tst_ImageMode::editorZoomSteps_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("startSteps");  // zoom-in steps before the sequence; negative: zoom-out steps
    QTest::addColumn<QList<int>>("ratios");
    QTest::newRow("in from 100") << int(ID_VIEW_ZOOM_IN) << 0 << QList<int>{125, 156, 195, 244, 305, 381, 400, 400};
    QTest::newRow("out from 100") << int(ID_VIEW_ZOOM_OUT) << 0 << QList<int>{80, 64, 51, 40, 32, 26, 25, 25};
    // Seven steps in would reach 477 percent and stop at 400; in the last row seven steps out
    // would reach 21 and stop at 25.
    QTest::newRow("out from 400") << int(ID_VIEW_ZOOM_OUT) << 7 << QList<int>{320, 256, 204};
    QTest::newRow("100 from 25") << int(ID_VIEW_ZOOM_100) << -7 << QList<int>{100};
}

void tst_ImageMode::editorZoomSteps()
{
    QFETCH(int, command);
    QFETCH(int, startSteps);
    QFETCH(QList<int>, ratios);
    for (int i = 0; i < std::abs(startSteps); ++i)
        Trigger(startSteps > 0 ? ID_VIEW_ZOOM_IN : ID_VIEW_ZOOM_OUT);
    QList<int> shown;
    for (qsizetype i = 0; i < ratios.size(); ++i) {
        // Every step is recorded before comparing, so a failure is judged against the whole
        // sequence. At 125 percent the font has 15 points, and 15 x 100 / 12 gives 125 back.
        Trigger(command);
        // The editor shows its 12-point text at the ratio over 100.
        shown.append(qRound(Editor()->font().pointSizeF() * 100 / 12));
    }
    QCOMPARE(shown, ratios);
    QCOMPARE(View()->Zoom(), 1.0);
}

void tst_ImageMode::titleShowsRoundedEditorZoom_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("percent");
    QTest::newRow("1.25 cubed") << int(ID_VIEW_ZOOM_IN) << 3 << 195;
    // The same 40.96 percent that the editor receives as 40 is rounded to 41 in the title, so the
    // two may differ by one.
    QTest::newRow("0.8 to the fourth, sent as 40") << int(ID_VIEW_ZOOM_OUT) << 4 << 41;
}

void tst_ImageMode::titleShowsRoundedEditorZoom()
{
    QFETCH(int, command);
    QFETCH(int, steps);
    QFETCH(int, percent);
    for (int i = 0; i < steps; ++i)
        Trigger(command);
    // With no document open the title counts one page of one.
    QCOMPARE(m_window->windowTitle(), Title(1, 1, percent));
}

void tst_ImageMode::zoomInImageModeZoomsViewOnly()
{
    Open(fixtures::SplitPdf());
    Trigger(ID_VIEW_IMAGE_MODE);
    Drag(View(), QPoint(100, 100), QPoint(140, 90));
    QCOMPARE(View()->PanOffset(), QPoint(40, -10));

    // About the view's centre, the offset grows by 1.25: -12.5 is truncated toward zero.
    Trigger(ID_VIEW_ZOOM_IN);
    QCOMPARE(View()->Zoom(), 1.25);
    QCOMPARE(View()->PanOffset(), QPoint(50, -12));
    QVERIFY(View()->RenderPending());
    QCOMPARE(m_window->TextZoom(), 1.0);
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 100));  // the title shows the editor's zoom

    Trigger(ID_VIEW_ZOOM_100);
    QCOMPARE(View()->Zoom(), 1.0);
    // Scaling the offset (50, -12) back by 0.8 would leave about (40, -9); zero shows that the 100
    // percent command clears the pan as well.
    QCOMPARE(View()->PanOffset(), QPoint(0, 0));
}

void tst_ImageMode::wheelOverWindowTurnsImagePdfPages()
{
    Open(fixtures::ImagePdf());
    // The view starts at (35, 15), so (5, 5) lies outside it and the wheel reaches the page only
    // if the window passes it on.
    SendWheel(m_window->Client(), QPoint(5, 5), -120);  // over the margin
    QCOMPARE(View()->PageIndex(), 1);
    QTRY_COMPARE(m_window->windowTitle(), Title(2, 2, 100));
    SendWheel(m_window->Client(), QPoint(5, 5), -120);
    QCOMPARE(View()->PageIndex(), 1);
}

void tst_ImageMode::wheelOverWindowScrollsEditor()
{
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    Editor()->SetWindowText(lines.join(QStringLiteral("\r\n")));
    QScrollBar* bar = Editor()->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // No document is open, so the window hands the same wheel over its margin to the editor
    // instead of the view.
    SendWheel(m_window->Client(), QPoint(5, 5), -120);
    QVERIFY(bar->value() > 0);

    // At the top the editor leaves the wheel unused, and it ends there.
    bar->setValue(0);
    SendWheel(m_window->Client(), QPoint(5, 5), 120);
    // Sent to the editor itself, the unused wheel climbs to its parents. If the window handed it
    // to the editor again, the two would pass it back and forth without end.
    SendWheel(Editor()->viewport(), QPoint(5, 5), 120);
    QCOMPARE(bar->value(), 0);
}

KORVATELLE_GUI_TEST_MAIN(tst_ImageMode)
#include "tst_imagemode.moc"
