/*
 * Drives a real, shown page view with synthetic wheel, key and mouse events and checks what it
 * reports and what it paints. Each test starts from a fresh 600 x 400 view without a document;
 * most then open a small PDF, change page, zoom, pan or size, and compare the view's state with
 * pixels grabbed from it. Two things happen late and shape the tests: page messages are queued and
 * need event delivery, and rendering after a change waits for a timer unless a paint finds no
 * bitmap or a test asks for it directly. Grabbing the view paints it, so a grab can itself cause
 * the first rendering.
 */
#include "imageview/pdfimageview.h"
#include "pdfium/scoped.h"
#include "tests/support/drawnpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

#include <QElapsedTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

using fixtures::PageOfSize;
using fixtures::ThreeA4Pages;

// The view's own background, seen wherever the page does not reach; the blue is a patch in the
// lower left of the first test page.
const QColor kGrey(220, 220, 220);
const QColor kBlue(40, 90, 160);

// The top-level window of the view: records the page changes the view reports, queued as the
// main window takes them.
class Host : public QWidget {
public:
    QList<QPoint> pageMessages;  // (page number, page count)

    // The host is the receiver of the queued call, so messages wait in its event queue until the
    // event loop runs or a test sends the host's posted MetaCall events.
    void Watch(CPdfImageView* view)
    {
        connect(view, &CPdfImageView::pageChanged, this,
                [this](int page, int count) { pageMessages.append(QPoint(page, count)); }, Qt::QueuedConnection);
    }
};

// The event is delivered synchronously, so the view has handled it when this returns. The delta is
// vertical and in Qt's wheel units, where 120 is one notch; positive turns away from the user.
void SendWheel(QWidget* target, QPoint position, int delta, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent wheel(position, target->mapToGlobal(QPointF(position)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

// Allows each channel to be off by 2, which absorbs rounding in drawing and scaling. Alpha is not
// compared.
bool SameColour(QRgb pixel, QColor expected)
{
    const QColor actual(pixel);
    return std::abs(actual.red() - expected.red()) <= 2 && std::abs(actual.green() - expected.green()) <= 2
        && std::abs(actual.blue() - expected.blue()) <= 2;
}

}  // namespace

class TestPdfImageView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fitsA4PageInView();
    void longerSideIsCappedAt12000_data();
    void longerSideIsCappedAt12000();
    void renderingAtNewSizesKeepsThePicture();
    void pageTurnDropsCacheAndKeepsZoom();
    void setPageClampsAndIgnoresSamePage();
    void wheelTurnsOnePagePerEvent_data();
    void wheelTurnsOnePagePerEvent();
    void keysTurnOrPan_data();
    void keysTurnOrPan();
    void ctrlWheelZoomsAboutPointer_data();
    void ctrlWheelZoomsAboutPointer();
    void zoomShowsCacheStretchedUntilTimer();
    void timerRendersOnceAfterLastChange();
    void dragMovesCachedImage();
    void viewWithoutDocumentIgnoresWheelButTracksDrag();
    void pageThatFailsToLoadDrawsBackground();
    void zeroSizedViewRendersNothing();
    void setDocumentAndClearView();

private:
    void Open(const QByteArray& bytes);
    void SetClientSize(QSize size);
    QImage Screen() { return m_view->grab().toImage(); }

    // Owns the view through Qt's parent and child relation, which is why the view is held by a
    // plain pointer and must not be deleted by itself.
    std::unique_ptr<Host> m_host;
    CPdfImageView* m_view = nullptr;
    // PDFium reads from the caller's buffer for as long as a document loaded from memory is open,
    // so the bytes are kept here and not in a temporary.
    QByteArray m_bytes;
    std::unique_ptr<DrawingClient> m_document;
};

// Qt Test calls this before every test function and again for every data row, so no page, zoom or
// pan carries over from one row to the next.
void TestPdfImageView::init()
{
    m_host = std::make_unique<Host>();
    m_view = new CPdfImageView(m_host.get());
    m_host->Watch(m_view);
    SetClientSize(QSize(600, 400));
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

// Members would be destroyed in reverse order, the document before the host, so the order is
// spelled out here.
void TestPdfImageView::cleanup()
{
    m_host.reset();  // the view goes before the document it borrows
    m_document.reset();
}

// PDFium opens the bytes once just to count the pages; that handle closes on return, and the view
// gets the separate drawing client. Assigning a document queues a page message of its own, so it
// is delivered and thrown away here and tests see the messages they cause themselves. Nothing is
// painted yet: the bitmap is still empty afterwards.
void TestPdfImageView::Open(const QByteArray& bytes)
{
    m_bytes = bytes;
    ScopedPdfDocument loaded(FPDF_LoadMemDocument64(m_bytes.constData(), size_t(m_bytes.size()), nullptr));
    QVERIFY(loaded);
    m_document = fixtures::DrawnPdf(m_bytes, FPDF_GetPageCount(loaded.get()));
    QVERIFY(m_document);
    m_view->SetDocument(m_document.get());
    QCoreApplication::sendPostedEvents(m_host.get(), QEvent::MetaCall);
    m_host->pageMessages.clear();
}

// The host has no layout that would size the view, so both are set. The view fills the host from
// its corner, which makes host and view coordinates the same.
void TestPdfImageView::SetClientSize(QSize size)
{
    m_host->resize(size);
    m_view->setGeometry(QRect(QPoint(0, 0), size));
}

void TestPdfImageView::fitsA4PageInView()
{
    Open(ThreeA4Pages());
    QVERIFY(!m_view->RenderPending());  // a new document waits for the first paint
    const QImage screen = Screen();
    // The height decides the fit: an A4 page is about 0.707 times as wide as it is high, so 400
    // pixels of height give 282.8, cut to 282.
    QCOMPARE(m_view->BitmapSize(), QSize(282, 400));
    // The page is centred: (600 - 282) / 2 = 159. Its last column is therefore 440, and the pixels
    // at 158 and 441 below are the first background on either side.
    QCOMPARE(m_view->PageRect(), QRect(159, 0, 282, 400));
    QVERIFY(SameColour(screen.pixel(158, 200), kGrey));
    QVERIFY(SameColour(screen.pixel(441, 200), kGrey));
    QVERIFY(SameColour(screen.pixel(159 + 70, 300), kBlue));
    QVERIFY(SameColour(screen.pixel(159 + 210, 100), Qt::white));
}

void TestPdfImageView::longerSideIsCappedAt12000_data()
{
    // The bitmap column is what gets rendered, the shown column what the page covers on screen.
    // They part once the cap applies.
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("bitmap");
    QTest::addColumn<QSize>("shown");
    // A 100 x 1000 point page at zoom 4: the page is 4 x 3 = 12 pixels a point in the first
    // view, 16 in the second, whose 16000-pixel page is drawn from a 12000-pixel bitmap.
    QTest::newRow("exactly the cap") << QSize(300, 3000) << QSize(1200, 12000) << QSize(1200, 12000);
    // The cap scales both sides by 12000 / 16000 = 0.75, so the width drops from 1600 to 1200 and
    // the page keeps its proportions.
    QTest::newRow("over the cap") << QSize(400, 4000) << QSize(1200, 12000) << QSize(1600, 16000);
}

void TestPdfImageView::longerSideIsCappedAt12000()
{
    QFETCH(QSize, client);
    QFETCH(QSize, bitmap);
    QFETCH(QSize, shown);
    // The size is set before the document is opened, because the fit, and with it the pixels per
    // point, follows from the view's size.
    SetClientSize(client);
    Open(PageOfSize(100, 1000));
    m_view->SetZoom(4.0, QPoint(client.width() / 2, client.height() / 2));
    // Renders at once, so the test need not wait for the timer that the zoom started.
    m_view->RenderPage();
    QCOMPARE(m_view->BitmapSize(), bitmap);
    QCOMPARE(m_view->PageRect().size(), shown);
}

void TestPdfImageView::renderingAtNewSizesKeepsThePicture()
{
    // The view reuses its pixel memory; each rendering must still show the page as it is.
    Open(ThreeA4Pages());
    const QPoint centre(300, 200);
    // The sizes grow and shrink in turn, so a rendering meets memory left by a larger picture as
    // well as by a smaller one. Leftover pixels or a stale row length would show in the colours.
    const QList<double> zooms = {2.0, 1.0, 0.5, 3.0, 1.0};
    for (double zoom : zooms) {
        m_view->SetZoom(zoom, centre);
        m_view->RenderPage();
        const QRect page = m_view->PageRect();
        QCOMPARE(m_view->BitmapSize(), page.size());
        const QImage screen = Screen();
        // A quarter across and three quarters down lies in the blue patch, and the mirrored point
        // lies on white paper. Both follow the page rectangle, so they mark the same spots on the
        // page at any zoom.
        const QPoint blue = page.topLeft() + QPoint(page.width() / 4, page.height() * 3 / 4);
        const QPoint white = page.topLeft() + QPoint(page.width() * 3 / 4, page.height() / 4);
        for (const QPoint& point : {blue, white}) {
            // Zoomed in, a sample point can fall outside the view. At zoom 2 the page lies at (17,
            // -200) and the blue point at (158, 400), one row below the last visible one.
            if (!screen.rect().contains(point))
                continue;
            QVERIFY2(SameColour(screen.pixel(point), point == blue ? kBlue : QColor(Qt::white)),
                     qPrintable(QStringLiteral("zoom %1").arg(zoom)));
        }
    }
}

void TestPdfImageView::pageTurnDropsCacheAndKeepsZoom()
{
    Open(ThreeA4Pages());
    // The grab fills the cache, so that the page turn below has a bitmap to drop.
    Screen();
    m_view->SetZoom(2.0, QPoint(400, 250));
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(m_view, QPoint(30, 20));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(30, 20));
    // Makes sure there is a pan to reset; otherwise the zero offset checked after the turn would
    // prove nothing.
    QVERIFY(m_view->PanOffset() != QPoint());

    m_view->SetPage(1);
    QCOMPARE(m_view->PageIndex(), 1);
    QCOMPARE(m_view->BitmapSize(), QSize(0, 0));
    QCOMPARE(m_view->PanOffset(), QPoint(0, 0));
    QCOMPARE(m_view->Zoom(), 2.0);
    QVERIFY(m_view->RenderPending());
    // Messages carry the page number counted from 1, while PageIndex counts from 0: index 1 of
    // three pages arrives as (2, 3).
    QTRY_COMPARE(m_host->pageMessages, QList<QPoint>{QPoint(2, 3)});

    // The next paint renders the new page at once; the timer renders it once more.
    const QImage screen = Screen();
    QCOMPARE(m_view->BitmapSize(), QSize(565, 800));
    QVERIFY(SameColour(screen.pixel(300, 200), Qt::green));
    // Painting a page without a bitmap renders it but leaves the timer running.
    QVERIFY(m_view->RenderPending());
}

void TestPdfImageView::setPageClampsAndIgnoresSamePage()
{
    Open(ThreeA4Pages());
    // Four calls must give two messages. 99 is clamped to the last index, 2, and reported as page
    // 3; asking for 2 again changes nothing. -5 is clamped to 0 and reported as page 1; the last
    // call again changes nothing.
    m_view->SetPage(99);
    m_view->SetPage(2);
    m_view->SetPage(-5);
    m_view->SetPage(0);
    QCoreApplication::sendPostedEvents(m_host.get(), QEvent::MetaCall);
    QCOMPARE(m_host->pageMessages, (QList<QPoint>{QPoint(3, 3), QPoint(1, 3)}));
    QCOMPARE(m_view->PageIndex(), 0);
}

void TestPdfImageView::wheelTurnsOnePagePerEvent_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("endPage");
    QTest::newRow("down a notch") << 1 << -120 << 2;
    // Just the sign of the delta counts: ten notches in one event turn one page, and in the next
    // row 8 units, a fifteenth of a notch, turn one as well.
    QTest::newRow("down ten notches at once") << 0 << -1200 << 1;
    QTest::newRow("a fine step up") << 1 << 8 << 0;
    QTest::newRow("down on the last page") << 2 << -120 << 2;
    QTest::newRow("up on the first page") << 0 << 120 << 0;
    QTest::newRow("no delta") << 1 << 0 << 1;
}

void TestPdfImageView::wheelTurnsOnePagePerEvent()
{
    QFETCH(int, startPage);
    QFETCH(int, delta);
    QFETCH(int, endPage);
    Open(ThreeA4Pages());
    // Moving to the start page may queue a message. It is delivered and cleared so that the list
    // holds what the wheel event causes.
    m_view->SetPage(startPage);
    QCoreApplication::sendPostedEvents(m_host.get(), QEvent::MetaCall);
    m_host->pageMessages.clear();

    SendWheel(m_view, QPoint(300, 200), delta);
    QCOMPARE(m_view->PageIndex(), endPage);
    QCoreApplication::sendPostedEvents(m_host.get(), QEvent::MetaCall);
    // A wheel event that leaves the page as it was, at either end or without a delta, must not
    // send a message.
    const QList<QPoint> expected = endPage == startPage ? QList<QPoint>() : QList<QPoint>{QPoint(endPage + 1, 3)};
    QCOMPARE(m_host->pageMessages, expected);
}

// Arrow keys have two roles that depend on the zoom. At fit or smaller, up and down turn pages and
// left does nothing; zoomed in, an arrow moves the page by 40 pixels. Page Up and Page Down turn
// at any zoom tried here.
void TestPdfImageView::keysTurnOrPan_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("endPage");  // from the middle page
    QTest::addColumn<QPoint>("pan");
    const Qt::KeyboardModifiers none;
    QTest::newRow("page down") << 1.0 << int(Qt::Key_PageDown) << none << 2 << QPoint();
    QTest::newRow("page up") << 1.0 << int(Qt::Key_PageUp) << none << 0 << QPoint();
    QTest::newRow("down at fit") << 1.0 << int(Qt::Key_Down) << none << 2 << QPoint();
    QTest::newRow("up at fit") << 1.0 << int(Qt::Key_Up) << none << 0 << QPoint();
    // Keys on the keypad carry a modifier flag of their own. It must not count as a held modifier,
    // unlike Ctrl in the last row.
    QTest::newRow("keypad down at fit") << 1.0 << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 2
                                        << QPoint();
    QTest::newRow("home") << 1.0 << int(Qt::Key_Home) << none << 0 << QPoint();
    QTest::newRow("end") << 1.0 << int(Qt::Key_End) << none << 2 << QPoint();
    QTest::newRow("left at fit") << 1.0 << int(Qt::Key_Left) << none << 1 << QPoint();
    QTest::newRow("zoomed out, down turns") << 0.5 << int(Qt::Key_Down) << none << 2 << QPoint();
    // The offset moves the page, not the viewer: pressing down shifts the page up by 40, hence the
    // negative value.
    QTest::newRow("zoomed in, down pans") << 2.0 << int(Qt::Key_Down) << none << 1 << QPoint(0, -40);
    QTest::newRow("zoomed in, up pans") << 2.0 << int(Qt::Key_Up) << none << 1 << QPoint(0, 40);
    QTest::newRow("zoomed in, right pans") << 2.0 << int(Qt::Key_Right) << none << 1 << QPoint(-40, 0);
    QTest::newRow("zoomed in, left pans") << 2.0 << int(Qt::Key_Left) << none << 1 << QPoint(40, 0);
    QTest::newRow("zoomed in, page down turns") << 2.0 << int(Qt::Key_PageDown) << none << 2 << QPoint();
    QTest::newRow("with Ctrl, nothing") << 1.0 << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                        << 1 << QPoint();
}

void TestPdfImageView::keysTurnOrPan()
{
    QFETCH(double, zoom);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, endPage);
    QFETCH(QPoint, pan);
    Open(ThreeA4Pages());
    // Starting on the middle of three pages leaves room to turn either way, so a key that turns
    // can't be hidden by the clamp at an end.
    m_view->SetPage(1);
    m_view->SetZoom(zoom, QPoint(300, 200));  // about the centre: no pan
    QCoreApplication::sendPostedEvents(m_host.get(), QEvent::MetaCall);
    m_host->pageMessages.clear();

    QTest::keyClick(m_view, Qt::Key(key), modifiers);
    QCOMPARE(m_view->PageIndex(), endPage);
    // A turned page starts without a pan, so the rows that turn expect a zero offset, even those
    // that are zoomed in. The zoom itself survives the turn.
    QCOMPARE(m_view->PanOffset(), pan);
    QCOMPARE(m_view->Zoom(), zoom);
    QCoreApplication::sendPostedEvents(m_host.get(), QEvent::MetaCall);
    const QList<QPoint> expected = endPage == 1 ? QList<QPoint>() : QList<QPoint>{QPoint(endPage + 1, 3)};
    QCOMPARE(m_host->pageMessages, expected);
}

void TestPdfImageView::ctrlWheelZoomsAboutPointer_data()
{
    QTest::addColumn<double>("startZoom");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("endZoom");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("timer");
    // One notch multiplies the zoom by 1.15. The point under the pointer stays put, so the new
    // offset is d - d x ratio, with d the pointer's distance from the view's centre (300, 200).
    QTest::newRow("one notch at the centre") << 1.0 << QPoint(300, 200) << 120 << 1.15 << QPoint(0, 0) << true;
    // 100 - 100 x 1.15 is -14.99999... in double precision, truncated toward zero.
    QTest::newRow("one notch right of the centre") << 1.0 << QPoint(400, 200) << 120 << 1.15 << QPoint(-14, 0)
                                                   << true;
    // The pointer is 100 above the centre: -100 + 100 / 1.15 = -13.04, cut to -13.
    QTest::newRow("one notch back") << 1.0 << QPoint(300, 100) << -120 << 1 / 1.15 << QPoint(0, -13) << true;
    // A part of a notch takes the matching root of the factor, so two half notches come to one
    // whole.
    QTest::newRow("half a notch") << 1.0 << QPoint(300, 200) << 60 << std::sqrt(1.15) << QPoint(0, 0) << true;
    // At a limit the zoom can't change, so nothing else may either: no shift toward the off-centre
    // pointer and no rendering.
    QTest::newRow("at the upper limit") << 4.0 << QPoint(400, 300) << 120 << 4.0 << QPoint(0, 0) << false;
    // 3.9 x 1.15 would be 4.485, which is held at 4.0. The zoom did change, so a rendering is due.
    QTest::newRow("up to the limit") << 3.9 << QPoint(300, 200) << 120 << 4.0 << QPoint(0, 0) << true;
    QTest::newRow("at the lower limit") << 0.25 << QPoint(400, 300) << -120 << 0.25 << QPoint(0, 0) << false;
}

void TestPdfImageView::ctrlWheelZoomsAboutPointer()
{
    QFETCH(double, startZoom);
    QFETCH(QPoint, pointer);
    QFETCH(int, delta);
    QFETCH(double, endZoom);
    QFETCH(QPoint, offset);
    QFETCH(bool, timer);
    Open(ThreeA4Pages());
    m_view->SetZoom(startZoom, QPoint(300, 200));
    // The zoom to the start value may have started the timer. It has to run out first, or the
    // pending check below could see that one and not the wheel's.
    QTRY_VERIFY(!m_view->RenderPending());
    SendWheel(m_view, pointer, delta, Qt::ControlModifier);
    // The factors come from a division and a root, so the zoom is compared with a relative
    // tolerance and not bit for bit.
    QVERIFY(qFuzzyCompare(m_view->Zoom(), endZoom));
    QCOMPARE(m_view->PanOffset(), offset);
    QCOMPARE(m_view->RenderPending(), timer);
    // With Ctrl held the wheel must not turn pages as well; the rows with a delta of -120 would
    // otherwise land on page 1.
    QCOMPARE(m_view->PageIndex(), 0);
}

void TestPdfImageView::zoomShowsCacheStretchedUntilTimer()
{
    Open(ThreeA4Pages());
    Screen();
    QCOMPARE(m_view->BitmapSize(), QSize(282, 400));
    m_view->SetZoom(2.0, QPoint(300, 200));
    Screen();
    // The paint after the zoom reuses the old 282 x 400 bitmap and stretches it over the new 565 x
    // 800 rectangle, so zooming reacts at once and the costly rendering follows later.
    QCOMPARE(m_view->BitmapSize(), QSize(282, 400));
    QCOMPARE(m_view->PageRect(), QRect(17, -200, 565, 800));
    QTRY_COMPARE(m_view->BitmapSize(), QSize(565, 800));
    QVERIFY(!m_view->RenderPending());
}

void TestPdfImageView::timerRendersOnceAfterLastChange()
{
    Open(ThreeA4Pages());
    Screen();
    QElapsedTimer sinceZoom;
    sinceZoom.start();
    m_view->SetZoom(1.5, QPoint(300, 200));
    // Most of the delay passes with the rendering still waiting.
    QTRY_VERIFY(sinceZoom.elapsed() >= 100 || !m_view->RenderPending());
    // The wait above ends after 100 ms or as soon as a rendering happens too early; this tells the
    // two apart.
    QVERIFY(m_view->RenderPending());
    QCOMPARE(m_view->BitmapSize(), QSize(282, 400));

    // A resize restarts the wait.
    QElapsedTimer sinceLastChange;
    // Started before the resize, so the time measured can't come out shorter than the view's real
    // wait.
    sinceLastChange.start();
    SetClientSize(QSize(500, 400));
    QVERIFY(m_view->RenderPending());
    // The height still decides the fit in a 500 x 400 view: 400 x 1.5 = 600 high and 424 wide.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->BitmapSize(), QSize(424, 600), 2000);
    // Had the resize not restarted the timer, the rendering would have come after what was left of
    // the first wait, well short of 140 ms.
    QVERIFY2(sinceLastChange.elapsed() >= 140, qPrintable(QString::number(sinceLastChange.elapsed())));
    QVERIFY(!m_view->RenderPending());
}

void TestPdfImageView::dragMovesCachedImage()
{
    Open(ThreeA4Pages());
    Screen();
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(100, 100));
    // The press grabs the mouse, so a drag goes on when the pointer leaves the view; the release
    // has to give it back.
    QCOMPARE(QWidget::mouseGrabber(), m_view);
    QTest::mouseMove(m_view, QPoint(115, 95));
    QTest::mouseMove(m_view, QPoint(130, 90));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(130, 90));
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QCOMPARE(m_view->PanOffset(), QPoint(30, -10));
    // The two moves add up to (30, -10), which shifts the centred left edge from 159 to 189 and
    // the top from 0 to -10.
    QCOMPARE(m_view->PageRect(), QRect(189, -10, 282, 400));
    QVERIFY(!m_view->RenderPending());  // panning never renders

    // After the release a move is no drag.
    QTest::mouseMove(m_view, QPoint(300, 300));
    QCOMPARE(m_view->PanOffset(), QPoint(30, -10));

    // The image may leave the view entirely.
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(500, 200));
    QTest::mouseMove(m_view, QPoint(-300, 200));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(-300, 200));
    QVERIFY(!m_view->PageRect().intersects(m_view->rect()));
    const QImage screen = Screen();
    QVERIFY(SameColour(screen.pixel(300, 200), kGrey));
}

// Open is not called, so this is the view as init leaves it. Zooming and turning need a page, but
// the pan is tracked without one and must not ask for a rendering.
void TestPdfImageView::viewWithoutDocumentIgnoresWheelButTracksDrag()
{
    SendWheel(m_view, QPoint(300, 200), 120, Qt::ControlModifier);
    SendWheel(m_view, QPoint(300, 200), -120);
    QCOMPARE(m_view->Zoom(), 1.0);
    QCOMPARE(m_view->PageIndex(), 0);
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(m_view, QPoint(130, 90));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(130, 90));
    QCOMPARE(m_view->PanOffset(), QPoint(30, -10));
    QVERIFY(!m_view->RenderPending());
    QVERIFY(SameColour(Screen().pixel(300, 200), kGrey));
}

void TestPdfImageView::pageThatFailsToLoadDrawsBackground()
{
    Open(rawpdf::SecondPageMissing());
    // The count comes from the document, so the page that can't be loaded is still counted and can
    // be turned to.
    QCOMPARE(m_view->PageCount(), 2);
    Screen();
    // A bitmap of the good page must exist first, so that the empty size below shows it was
    // dropped and not left standing in for the broken page.
    QVERIFY(!m_view->BitmapSize().isEmpty());
    m_view->SetPage(1);
    const QImage screen = Screen();
    QCOMPARE(m_view->BitmapSize(), QSize(0, 0));
    QVERIFY(m_view->PageRect().isEmpty());
    QVERIFY(SameColour(screen.pixel(300, 200), kGrey));
    // The timer tries the page once more, fails again and must then rest, without starting itself
    // anew.
    QTRY_VERIFY(!m_view->RenderPending());
    QCOMPARE(m_view->BitmapSize(), QSize(0, 0));

    // Back on the good page, rendering works again.
    m_view->SetPage(0);
    QVERIFY(SameColour(Screen().pixel(300, 200), Qt::white));
}

void TestPdfImageView::zeroSizedViewRendersNothing()
{
    Open(ThreeA4Pages());
    // The fit in a view without height is zero, so there is nothing to render. No paint has
    // happened yet either, so the bitmap is still empty.
    SetClientSize(QSize(600, 0));
    m_view->RenderPage();
    QCOMPARE(m_view->BitmapSize(), QSize(0, 0));
    QVERIFY(m_view->PageRect().isEmpty());

    // A cached bitmap outlives a collapse of the view and is shown again when it opens up.
    SetClientSize(QSize(600, 400));
    m_view->RenderPage();
    QCOMPARE(m_view->BitmapSize(), QSize(282, 400));
    SetClientSize(QSize(0, 400));
    m_view->RenderPage();
    QCOMPARE(m_view->BitmapSize(), QSize(282, 400));
    SetClientSize(QSize(300, 400));
    // 400 pixels of height still decide the fit in the narrower view, so the old bitmap has the
    // right size and is centred at (300 - 282) / 2 = 9.
    QCOMPARE(m_view->PageRect(), QRect(9, 0, 282, 400));
}

void TestPdfImageView::setDocumentAndClearView()
{
    Open(ThreeA4Pages());
    m_view->SetPage(2);
    m_view->SetZoom(2.5, QPoint(10, 10));
    Screen();

    // Clearing hides the view and lets go of the document, page, bitmap, pan and pending
    // rendering. The test still owns the document and hands the same one back below.
    m_view->ClearView();
    QVERIFY(!m_view->isVisible());
    QVERIFY(!m_view->RenderPending());
    QCOMPARE(m_view->Document(), nullptr);
    QCOMPARE(m_view->PageCount(), 0);
    QCOMPARE(m_view->PageIndex(), 0);
    QCOMPARE(m_view->BitmapSize(), QSize(0, 0));
    QCOMPARE(m_view->PanOffset(), QPoint(0, 0));
    QCOMPARE(m_view->Zoom(), 2.5);  // only a new document resets the zoom

    // Flushes what the page turn and the clearing queued, so the list starts empty for the new
    // document.
    QCoreApplication::sendPostedEvents(m_host.get(), QEvent::MetaCall);
    m_host->pageMessages.clear();
    m_view->show();
    m_view->SetDocument(m_document.get());
    QCOMPARE(m_view->Zoom(), 1.0);
    QCOMPARE(m_view->PageIndex(), 0);
    // A new document leaves its first rendering to the paint, so no timer runs.
    QVERIFY(!m_view->RenderPending());
    QTRY_COMPARE(m_host->pageMessages, QList<QPoint>{QPoint(1, 3)});

    m_view->SetDocument(nullptr);
    // Without a document the view reports page 1 of 0. That second pair tells a listener that
    // there are no pages left.
    QTRY_COMPARE(m_host->pageMessages, (QList<QPoint>{QPoint(1, 3), QPoint(1, 0)}));
    QVERIFY(SameColour(Screen().pixel(300, 200), kGrey));
}

KORVATELLE_GUI_TEST_MAIN(TestPdfImageView)
#include "tst_pdfimageview.moc"
