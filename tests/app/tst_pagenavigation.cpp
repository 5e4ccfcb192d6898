// Going to a page and fitting it in the page view: the page-number box, the first and last page,
// the fit modes through resizes, the scroll bars, the wheel over a page taller than the view, and
// the zoom the title shows.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/scans.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

namespace {

void SendWheel(QWidget* target, QPoint position, int delta, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent wheel(position, target->mapToGlobal(QPointF(position)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

// Upright pages of 60 x 80 points: fitted to the width of a wide view they are taller than it.
QByteArray PortraitScan(int pages)
{
    return scans::ImagePdf(QList<QImage>(pages, QImage(QSize(60, 80), QImage::Format_Grayscale8)), 72);
}

// Three pages of text, one line each.
QByteArray ThreeTextPages()
{
    PdfBuilder pdf;
    for (int page = 0; page < 3; ++page) {
        pdf.AddPage();
        pdf.AddText(page, QStringLiteral("Page %1 text").arg(page + 1), 72, 700);
    }
    return pdf.Bytes();
}

}  // namespace

class TestPageNavigation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageNumberBoxTurnsTheViewAndMovesTheCaret();
    void pageNumberBoxCancelledChangesNothing();
    void firstAndLastPageInTheView();
    void fitWidthHoldsThroughResizesAndPageTurns();
    void fitPageAndOtherZoomsEndTheFit();
    void scrollBarsShowAndMoveALargerPage();
    void wheelScrollsATallPageBeforeItTurns();
    void titleZoomIsThePaneInFront();

private:
    void Open(const QByteArray& bytes, const QString& name = QStringLiteral("doc.pdf"));
    void Trigger(const QString& action) { TriggerAction(m_window.get(), action); }
    void WaitForPage();
    QString Title(int page, int count, int percent) const;
    CPdfImageView* View() const { return m_window->ImageView(); }
    EditorControl* Editor() const { return m_window->Editor(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestPageNavigation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(800, 600));
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestPageNavigation::cleanup()
{
    m_fixture.TearDown();
}

void TestPageNavigation::Open(const QByteArray& bytes, const QString& name)
{
    QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), name, bytes)));
    QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
}

void TestPageNavigation::WaitForPage()
{
    View()->repaint();
    QTRY_VERIFY(!View()->RenderPending() && !View()->BitmapSize().isEmpty());
    View()->repaint();
}

QString TestPageNavigation::Title(int page, int count, int percent) const
{
    return QStringLiteral("%1 - %2 / %3 ページ - %4%")
        .arg(QFileInfo(m_window->FilePath()).fileName())
        .arg(page)
        .arg(count)
        .arg(percent);
}

// In the split layout both panes go: the view to the page, the caret to the start of its text.
void TestPageNavigation::pageNumberBoxTurnsTheViewAndMovesTheCaret()
{
    Open(PortraitScan(18), QStringLiteral("scan.pdf"));
    m_platform.ExpectPageNumber(7);
    Trigger(QStringLiteral("actionViewGotoPage"));
    QCOMPARE(m_platform.LastRecord().text, QStringLiteral("1/18"));
    QCOMPARE(View()->PageIndex(), 6);
    QTRY_COMPARE(m_window->windowTitle(), Title(7, 18, 100));

    // A text document: its page view is hidden, the caret goes to the page's first line.
    Open(ThreeTextPages(), QStringLiteral("text.pdf"));
    QVERIFY(!View()->isVisible());
    m_platform.ExpectPageNumber(3);
    Trigger(QStringLiteral("actionViewGotoPage"));
    QCOMPARE(m_platform.LastRecord().text, QStringLiteral("1/3"));
    QTextCursor cursor = Editor()->textCursor();
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QCOMPARE(cursor.selectedText(), QStringLiteral("Page 3 text"));
    QCOMPARE(m_window->windowTitle(), Title(3, 3, 100));
}

void TestPageNavigation::pageNumberBoxCancelledChangesNothing()
{
    Open(PortraitScan(5));
    Trigger(QStringLiteral("actionViewNextPage"));
    m_platform.ExpectPageNumber(0);
    Trigger(QStringLiteral("actionViewGotoPage"));
    QCOMPARE(m_platform.LastRecord().text, QStringLiteral("2/5"));
    QCOMPARE(View()->PageIndex(), 1);
}

// Home and End belong to the view: beside it, in the editor, they stay the line's keys.
void TestPageNavigation::firstAndLastPageInTheView()
{
    Open(PortraitScan(4));
    Trigger(QStringLiteral("actionViewLastPage"));
    QCOMPARE(View()->PageIndex(), 3);
    Trigger(QStringLiteral("actionViewFirstPage"));
    QCOMPARE(View()->PageIndex(), 0);
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_End);
    QCOMPARE(View()->PageIndex(), 3);
    QTRY_COMPARE(m_window->windowTitle(), Title(4, 4, 100));
    QTest::keyClick(View(), Qt::Key_Home);
    QCOMPARE(View()->PageIndex(), 0);

    Open(fixtures::SplitPdf());
    QVERIFY(m_window->IsSplitView());
    Editor()->setFocus();
    QTest::keyClick(Editor(), Qt::Key_End);
    QCOMPARE(View()->PageIndex(), 0);
    QCOMPARE(Editor()->textCursor().position(), Editor()->document()->firstBlock().length() - 1);
}

// The page's width is the view's, at every size and on every page, until the zoom changes.
void TestPageNavigation::fitWidthHoldsThroughResizesAndPageTurns()
{
    Open(PortraitScan(3));
    WaitForPage();
    QAction* fitWidth = m_window->findChild<QAction*>(QStringLiteral("actionViewFitWidth"));
    Trigger(QStringLiteral("actionViewFitWidth"));
    QVERIFY(fitWidth->isChecked());
    WaitForPage();
    QVERIFY(qAbs(View()->PageRect().width() - View()->width()) <= 1);
    QCOMPARE(View()->PageRect().top(), 0);  // the top of the page first
    const int percent = qRound(View()->Zoom() * 100);
    QVERIFY(percent > 100);
    QCOMPARE(m_window->windowTitle(), Title(1, 3, percent));

    m_window->resize(600, 700);
    QTRY_VERIFY(qAbs(View()->PageRect().width() - View()->width()) <= 1);
    WaitForPage();
    QVERIFY(qAbs(View()->PageRect().width() - View()->width()) <= 1);
    QCOMPARE(m_window->windowTitle(), Title(1, 3, qRound(View()->Zoom() * 100)));

    Trigger(QStringLiteral("actionViewNextPage"));
    WaitForPage();
    QVERIFY(qAbs(View()->PageRect().width() - View()->width()) <= 1);
    QCOMPARE(View()->FitMode(), CPdfImageView::Fit::Width);

    // Scrolled to its bottom, a narrower window shows less zoom and still no background below.
    m_window->resize(800, 500);
    QTRY_VERIFY(qAbs(View()->PageRect().width() - View()->width()) <= 1);
    WaitForPage();
    View()->VerticalBar()->setValue(View()->VerticalBar()->maximum());
    QCOMPARE(View()->PageRect().bottom() + 1, View()->height());
    m_window->resize(640, 500);
    QTRY_VERIFY(qAbs(View()->PageRect().width() - View()->width()) <= 1);
    QVERIFY(View()->PageRect().height() > View()->height());
    QVERIFY(View()->PageRect().top() <= 0);
    QVERIFY(View()->PageRect().bottom() + 1 >= View()->height());
}

void TestPageNavigation::fitPageAndOtherZoomsEndTheFit()
{
    Open(PortraitScan(2));
    WaitForPage();
    Trigger(QStringLiteral("actionViewFitWidth"));
    WaitForPage();
    Trigger(QStringLiteral("actionViewFitPage"));
    QCOMPARE(View()->Zoom(), 1.0);
    QVERIFY(m_window->findChild<QAction*>(QStringLiteral("actionViewFitPage"))->isChecked());
    QVERIFY(!m_window->findChild<QAction*>(QStringLiteral("actionViewFitWidth"))->isChecked());
    WaitForPage();
    QCOMPARE(View()->PageRect().height(), View()->height());  // the whole page, as tall as the view

    Trigger(QStringLiteral("actionViewZoomIn"));
    QCOMPARE(View()->Zoom(), 1.25);
    QCOMPARE(View()->FitMode(), CPdfImageView::Fit::None);
    QVERIFY(!m_window->findChild<QAction*>(QStringLiteral("actionViewFitPage"))->isChecked());
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 125));
}

void TestPageNavigation::scrollBarsShowAndMoveALargerPage()
{
    Open(PortraitScan(1));
    WaitForPage();
    QScrollBar* down = View()->VerticalBar();
    QScrollBar* across = View()->HorizontalBar();
    QVERIFY(!down->isVisible() && !across->isVisible());  // the page fits

    for (int i = 0; i < 4; ++i)
        Trigger(QStringLiteral("actionViewZoomIn"));  // 2.44: larger than the view both ways
    WaitForPage();
    QVERIFY(down->isVisible() && across->isVisible());
    QCOMPARE(down->maximum(), View()->PageRect().height() - View()->height());
    QCOMPARE(down->value(), -View()->PageRect().top());

    down->setValue(0);  // as dragging the bar to its top does
    QCOMPARE(View()->PageRect().top(), 0);
    across->setValue(across->maximum());
    QCOMPARE(View()->PageRect().right() + 1, View()->width());

    Trigger(QStringLiteral("actionViewZoom100"));
    WaitForPage();
    QVERIFY(!down->isVisible() && !across->isVisible());
}

// Down, the page moves up until its bottom edge is in view; the next notch turns to the next
// page at its top. Up from there shows the previous page at its bottom.
void TestPageNavigation::wheelScrollsATallPageBeforeItTurns()
{
    Open(PortraitScan(2));
    WaitForPage();
    Trigger(QStringLiteral("actionViewFitWidth"));
    WaitForPage();
    QVERIFY(View()->PageRect().height() > View()->height());
    const QPoint centre(View()->width() / 2, View()->height() / 2);
    int notches = 0;
    while (View()->PageRect().bottom() + 1 > View()->height()) {
        const int top = View()->PageRect().top();
        SendWheel(View(), centre, -120);
        QCOMPARE(View()->PageIndex(), 0);
        QVERIFY(View()->PageRect().top() < top);
        QVERIFY(++notches < 100);
    }
    QCOMPARE(View()->PageRect().bottom() + 1, View()->height());  // stopped at the edge
    SendWheel(View(), centre, -120);
    QCOMPARE(View()->PageIndex(), 1);
    WaitForPage();
    QCOMPARE(View()->PageRect().top(), 0);

    SendWheel(View(), centre, 120);
    QCOMPARE(View()->PageIndex(), 0);
    WaitForPage();
    QCOMPARE(View()->PageRect().bottom() + 1, View()->height());
}

// Beside the editor the zoom commands and the title's zoom follow the focus.
void TestPageNavigation::titleZoomIsThePaneInFront()
{
    Open(fixtures::SplitPdf());
    Editor()->setFocus();
    Trigger(QStringLiteral("actionViewZoomIn"));
    QCOMPARE(m_window->TextZoom(), 1.25);
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 125));

    View()->setFocus();
    QTRY_COMPARE(m_window->windowTitle(), Title(1, 2, 100));
    Trigger(QStringLiteral("actionViewZoomOut"));
    QCOMPARE(View()->Zoom(), 0.8);
    QCOMPARE(m_window->TextZoom(), 1.25);
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 80));
    SendWheel(View(), QPoint(10, 10), 120, Qt::ControlModifier);
    QCOMPARE(m_window->windowTitle(), Title(1, 2, 92));  // 0.8 x 1.15

    Editor()->setFocus();
    QTRY_COMPARE(m_window->windowTitle(), Title(1, 2, 125));
}

KORVATELLE_GUI_TEST_MAIN(TestPageNavigation)
#include "tst_pagenavigation.moc"
