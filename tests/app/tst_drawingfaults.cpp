/*
 * Makes the drawing of one page fail by abort, hang or lack of memory, and checks that the damage
 * stays with that page. The fault goes into the drawing limits before a document is opened; the
 * test then edits the text, turns to the broken page and back to the good ones, and reads colours
 * off the view. The text, its modified mark and the title must come through unchanged.
 */
#include "app/korvatelledlg.h"
#include "engine/readerprocess.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// Three pages of an image and a line each: the split layout, the page view over the text.
QByteArray ThreeSplitPages()
{
    PdfBuilder pdf;
    const QList<QColor> colours = {Qt::blue, Qt::green, Qt::red};
    for (int i = 0; i < 3; ++i) {
        const int page = pdf.AddPage();
        // The image fills the page, so its colour tells which page is shown: blue, green, red for
        // 0, 1, 2.
        pdf.AddImage(page, QRectF(0, 0, PdfBuilder::kA4Width, PdfBuilder::kA4Height), colours[i]);
        // The line stands near the top, clear of the middle where Centre() takes its pixel.
        pdf.AddText(page, QStringLiteral("Page %1").arg(i + 1), 72, 700);
    }
    return pdf.Bytes();
}

// The colour in the middle of the view as the user sees it.
QColor Centre(CPdfImageView* view)
{
    const QImage screen = view->grab().toImage();
    return screen.pixelColor(screen.width() / 2, screen.height() / 2);
}

}  // namespace

class TestDrawingFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageThatBreaksTheDrawingShowsFailedState_data();
    void pageThatBreaksTheDrawingShowsFailedState();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
};

void TestDrawingFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestDrawingFaults::cleanup()
{
    m_fixture.TearDown();
}

void TestDrawingFaults::pageThatBreaksTheDrawingShowsFailedState_data()
{
    QTest::addColumn<QByteArray>("fault");
    // The number is the page index as SetPage() counts it: 1 is the second, green page.
    QTest::newRow("abort") << QByteArray("abort:1");
    QTest::newRow("hang") << QByteArray("hang:1");
    QTest::newRow("address space") << QByteArray("memory:1");
}

void TestDrawingFaults::pageThatBreaksTheDrawingShowsFailedState()
{
    QFETCH(QByteArray, fault);
    if (fault.startsWith("memory") && SanitizerBuild())
        QSKIP("the sanitizer needs the address space the limit would take");
    m_fixture.SetUp(QSize(800, 600), [&](CKorvatelleDlg& window) {
        DrawingClient::Limits limits;
        // One second is well within the five that QTRY_VERIFY waits below, so the hang row can end
        // in time.
        limits.viewLimit = std::chrono::milliseconds(1000);
        limits.fault = fault;
        window.SetDrawLimits(limits);
    });
    CKorvatelleDlg* window = m_fixture.window.get();
    const qint64 windowProcess = QCoreApplication::applicationPid();
    QVERIFY(window->OpenPdf(fixtures::Write(m_dir->path(), QStringLiteral("three.pdf"), ThreeSplitPages())));
    QVERIFY(window->IsSplitView());
    CPdfImageView* view = window->ImageView();
    QVERIFY(view->isVisible());
    QCOMPARE(Centre(view), QColor(Qt::blue));

    // An unsaved edit made before the fault, to be compared once the page has failed.
    window->Editor()->setFocus();
    QTest::keyClicks(window->Editor(), QStringLiteral("edit "));
    const QString text = window->Editor()->WindowText();
    QVERIFY(window->IsModified());
    QVERIFY(window->windowTitle().endsWith(QStringLiteral(" *")));

    view->SetPage(1);
    QCOMPARE(Centre(view), QColor(220, 220, 220));  // the view's background: the page is not drawn
    QVERIFY(view->PageRect().isEmpty());
    // Grey and an empty rectangle also fit a page still being drawn. Once nothing is pending, the
    // same empty rectangle means that the drawing failed.
    QTRY_VERIFY(!view->RenderPending());
    QVERIFY(view->PageRect().isEmpty());

    view->SetPage(2);
    QCOMPARE(Centre(view), QColor(Qt::red));
    view->SetPage(0);
    QCOMPARE(Centre(view), QColor(Qt::blue));
    // Good pages drawn in between must not bring the broken one back.
    view->SetPage(1);
    QCOMPARE(Centre(view), QColor(220, 220, 220));

    QCOMPARE(QCoreApplication::applicationPid(), windowProcess);
    QCOMPARE(window->Editor()->WindowText(), text);
    QVERIFY(window->IsModified());
    QVERIFY(window->windowTitle().endsWith(QStringLiteral(" *")));
}

KORVATELLE_GUI_TEST_MAIN(TestDrawingFaults)
#include "tst_drawingfaults.moc"
