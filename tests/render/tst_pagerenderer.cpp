/*
 * Checks PageRenderer against PDFs held in memory: the size of the bitmap it makes for an area and
 * a zoom, the colours in it, what survives a failed rendering, how much memory it holds and when
 * it gives up on a slow page. The tests open a document through Load, hand it to a renderer of
 * their own and compare the outcome of Render and the cached bitmap. Ownership of the document
 * stays with the test class. The renderer is local to the test function and gone before cleanup
 * closes the document.
 */
#include "render/pagerenderer.h"
#include "engine/readerprocess.h"
#include "tests/support/addressspace.h"
#include "tests/support/fixtures.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

#include <QColor>

#include <chrono>

namespace {

using fixtures::PageOfSize;
using fixtures::ThreeA4Pages;

const QColor kBlue(40, 90, 160);

// The colour of the cached bitmap at a point: rows of B, G, R, x.
QColor PixelAt(const PageRenderer& renderer, QPoint at)
{
    // The point has to lie within a bitmap that is present. Rows are Stride() bytes apart and
    // pixels 4: in a bitmap 282 wide the stride is 1128, so (100, 200) starts at byte 200 * 1128 +
    // 400 = 226000.
    const std::uint8_t* pixel = renderer.Pixels() + at.y() * renderer.Stride() + at.x() * 4;
    return QColor(pixel[2], pixel[1], pixel[0]);
}

// Each channel may be off by up to 8, so a red of 48 still matches the 40 of kBlue and 49 does
// not. Alpha is not compared.
bool SameColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
           && std::abs(a.blue() - b.blue()) <= 8;
}

}  // namespace

class TestPageRenderer : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void bitmapFitsTheArea_data();
    void bitmapFitsTheArea();
    void eachRenderingShowsThePageInReusedMemory();
    void failureKeepsTheCachedBitmap_data();
    void failureKeepsTheCachedBitmap();
    void failedDrawingIsNoPage();
    void memoryIsKeptUntilReleased();
    void slowPageIsGivenUpUntilTheNextDocument();

private:
    void Load(const QByteArray& bytes);

    // Declared before m_document, so that it is destroyed after it.
    QByteArray m_bytes;  // the document reads from it while open
    ScopedPdfDocument m_document;
};

// Qt Test calls this after each test function and each data row, also when a check failed, so no
// document stays open into the next one.
void TestPageRenderer::cleanup()
{
    m_document.reset();
}

void TestPageRenderer::Load(const QByteArray& bytes)
{
    // The buffer may be replaced here because cleanup has closed the document that read from the
    // old one.
    m_bytes = bytes;
    m_document.reset(FPDF_LoadMemDocument64(m_bytes.constData(), size_t(m_bytes.size()), nullptr));
    QVERIFY(m_document);
}

void TestPageRenderer::bitmapFitsTheArea_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("bitmap");
    QTest::newRow("A4 in a wide area: the height fits") << ThreeA4Pages() << QSize(600, 400) << 1.0 << QSize(282, 400);
    QTest::newRow("A4 in a tall area: the width fits") << ThreeA4Pages() << QSize(300, 900) << 1.0 << QSize(300, 424);
    // The width is 565, not 2 * 282 = 564: the fraction is cut off only after the zoom is applied.
    QTest::newRow("zoom 2") << ThreeA4Pages() << QSize(600, 400) << 2.0 << QSize(565, 800);
    // To scale, the width would be 400 / 1000 = 0.4 pixels, which is raised to 1.
    QTest::newRow("a sliver stays one pixel wide") << PageOfSize(1, 1000) << QSize(600, 400) << 1.0 << QSize(1, 400);
    // A 100 x 1000 point page at zoom 4: 12 and 16 pixels a point.
    QTest::newRow("exactly the cap") << PageOfSize(100, 1000) << QSize(300, 3000) << 4.0 << QSize(1200, 12000);
    // Without the cap this would be 4 * 4 = 16 pixels a point, 1600 x 16000. The cap takes both
    // sides down together, so the page keeps its 1:10 shape.
    QTest::newRow("over the cap") << PageOfSize(100, 1000) << QSize(400, 4000) << 4.0 << QSize(1200, 12000);
}

void TestPageRenderer::bitmapFitsTheArea()
{
    QFETCH(QByteArray, document);
    QFETCH(QSize, area);
    QFETCH(double, zoom);
    QFETCH(QSize, bitmap);
    Load(document);
    PageRenderer renderer;
    renderer.SetDocument(m_document.get());
    QCOMPARE(renderer.Render(0, area, zoom), PageRenderer::Outcome::Rendered);
    QCOMPARE(renderer.BitmapSize(), bitmap);
    QCOMPARE(renderer.Stride(), bitmap.width() * 4);
}

void TestPageRenderer::eachRenderingShowsThePageInReusedMemory()
{
    Load(ThreeA4Pages());
    PageRenderer renderer;
    renderer.SetDocument(m_document.get());
    // The sizes go up and down so that a bitmap lands in memory that held a larger or a smaller
    // one before. A wrong stride or leftover pixels could then show in the colours.
    for (const double zoom : {2.0, 1.0, 0.5, 3.0, 1.0, 1.05, 1.0}) {
        QCOMPARE(renderer.Render(0, QSize(600, 400), zoom), PageRenderer::Outcome::Rendered);
        const QSize size = renderer.BitmapSize();
        const QString where = QStringLiteral("zoom %1").arg(zoom);
        // The sample points are fractions of the bitmap, so they hit the same spots of the page at
        // each zoom. At zoom 1 the bitmap is 282 x 400, which puts the blue point at (70, 300) and
        // the white one at (211, 100).
        QVERIFY2(SameColour(PixelAt(renderer, QPoint(size.width() / 4, size.height() * 3 / 4)), kBlue), qPrintable(where));
        QVERIFY2(SameColour(PixelAt(renderer, QPoint(size.width() * 3 / 4, size.height() / 4)), Qt::white),
                 qPrintable(where));
    }
    QCOMPARE(renderer.Render(2, QSize(600, 400), 1.0), PageRenderer::Outcome::Rendered);
    QVERIFY(SameColour(PixelAt(renderer, QPoint(100, 200)), Qt::red));
}

void TestPageRenderer::failureKeepsTheCachedBitmap_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("area");
    // The first three rows pair a bad page index with a usable area, the last two a good page with
    // an empty area, so each row has one cause of failure.
    QTest::newRow("page that fails to load") << 1 << QSize(600, 400);
    QTest::newRow("page index past the end") << 5 << QSize(600, 400);
    QTest::newRow("negative page index") << -1 << QSize(600, 400);
    QTest::newRow("no height") << 0 << QSize(600, 0);
    QTest::newRow("no width") << 0 << QSize(0, 400);
}

void TestPageRenderer::failureKeepsTheCachedBitmap()
{
    QFETCH(int, page);
    QFETCH(QSize, area);
    Load(rawpdf::SecondPageMissing());
    PageRenderer renderer;
    renderer.SetDocument(m_document.get());
    // A first success fills the cache. The page is square and 200 points wide, so the values
    // compared after the failure are all 200.
    QCOMPARE(renderer.Render(0, QSize(200, 200), 1.0), PageRenderer::Outcome::Rendered);
    const std::uint8_t* pixels = renderer.Pixels();
    QCOMPARE(renderer.Render(page, area, 1.0), PageRenderer::Outcome::Failed);
    QVERIFY(renderer.HasBitmap());
    // The same address shows that the failed attempt did not switch the cache to another block.
    QCOMPARE(renderer.Pixels(), pixels);
    QCOMPARE(renderer.BitmapSize(), QSize(200, 200));
    QCOMPARE(renderer.PageWidth(), 200.0);
}

// Neither a rendering PDFium reports as failed nor a bitmap without memory counts as drawn.
void TestPageRenderer::failedDrawingIsNoPage()
{
    Load(ThreeA4Pages());
    ScopedPdfPage page(FPDF_LoadPage(m_document.get(), 0));
    QVERIFY(page);
    // PDFium's failure status: here for a bitmap it was not given.
    QCOMPARE(PageRenderer::DrawWithinTimeLimit(nullptr, page.get(), 100, 100, PageRenderer::kTimeLimit),
             PageRenderer::Drawing::Failed);
    page.reset();

    // The check with the null bitmap has already run, so a sanitizer build skips only the part
    // that limits memory.
    if (SanitizerBuild())
        QSKIP("the sanitizer's shadow memory needs the address space the limit takes away");
    // A rendering of 2828 x 4000 pixels needs 45 MB, far beyond the room left.
    PageRenderer renderer;
    renderer.SetDocument(m_document.get());
    QCOMPARE(renderer.Render(0, QSize(600, 400), 1.0), PageRenderer::Outcome::Rendered);
    // The lambda runs in a forked child, on a copy of the renderer, and reports through its result
    // alone. The 16 MB left are too few for the large page but plenty for the last rendering of
    // 282 x 400 * 4 = 451200 bytes, which shows that the renderer still works after the failure.
    const bool failedAndKept = RunWithLittleMemoryLeft(16u << 20, [&] {
        const std::uint8_t* pixels = renderer.Pixels();
        return renderer.Render(1, QSize(4000, 4000), 1.0) == PageRenderer::Outcome::Failed
               && renderer.Pixels() == pixels && renderer.Render(1, QSize(600, 400), 1.0) == PageRenderer::Outcome::Rendered;
    });
    QVERIFY(failedAndKept);
}

void TestPageRenderer::memoryIsKeptUntilReleased()
{
    Load(ThreeA4Pages());
    PageRenderer renderer;
    renderer.SetDocument(m_document.get());
    QCOMPARE(renderer.Render(0, QSize(600, 400), 1.0), PageRenderer::Outcome::Rendered);
    const std::size_t one = renderer.HeldBytes();
    // A lower bound only, since a block may be larger than the pixels in it.
    QVERIFY(one >= std::size_t(282 * 400 * 4));
    // The successor goes into a second block; from then on the two take turns.
    QCOMPARE(renderer.Render(1, QSize(600, 400), 1.0), PageRenderer::Outcome::Rendered);
    const std::size_t two = renderer.HeldBytes();
    QCOMPARE(two, 2 * one);
    // Zoom 1.1 needs 1.1 * 1.1 = 1.21 times the pixels of zoom 1, and the total still must not
    // change: the blocks need that much room to spare from the start.
    for (const double zoom : {1.05, 1.0, 1.1}) {
        QCOMPARE(renderer.Render(0, QSize(600, 400), zoom), PageRenderer::Outcome::Rendered);
        QCOMPARE(renderer.HeldBytes(), two);
    }
    // A much smaller rendering gives the large idle block back.
    QCOMPARE(renderer.Render(0, QSize(600, 400), 0.25), PageRenderer::Outcome::Rendered);
    QVERIFY(renderer.HeldBytes() < two);

    // A page turn drops the bitmap and keeps the memory; a new document too; none gives it back.
    renderer.DropBitmap();
    QVERIFY(!renderer.HasBitmap());
    QCOMPARE(renderer.BitmapSize(), QSize(0, 0));
    const std::size_t kept = renderer.HeldBytes();
    QVERIFY(kept > 0);
    renderer.SetDocument(m_document.get());
    QCOMPARE(renderer.HeldBytes(), kept);
    renderer.SetDocument(nullptr);
    QCOMPARE(renderer.HeldBytes(), std::size_t(0));
    // With no document there is no page to load, so arguments that rendered before now fail.
    QCOMPARE(renderer.Render(0, QSize(600, 400), 1.0), PageRenderer::Outcome::Failed);
}

void TestPageRenderer::slowPageIsGivenUpUntilTheNextDocument()
{
    Load(rawpdf::ManySquares());
    PageRenderer renderer;
    renderer.SetDocument(m_document.get());
    // Page 1 is drawn first so that there is a cached bitmap which the abandoned drawing of page 0
    // could wrongly replace.
    QCOMPARE(renderer.Render(1, QSize(300, 300), 1.0), PageRenderer::Outcome::Rendered);
    const std::uint8_t* pixels = renderer.Pixels();
    // No time at all: the first pause ends the drawing.
    renderer.SetTimeLimit(std::chrono::milliseconds(0));
    QCOMPARE(renderer.Render(0, QSize(300, 300), 1.0), PageRenderer::Outcome::GaveUp);
    QCOMPARE(renderer.Pixels(), pixels);  // the half-drawn page never replaces the cache
    // Given up is given up for this document, whatever time there is now; other pages draw.
    renderer.SetTimeLimit(PageRenderer::kTimeLimit);
    // Area and zoom differ from the first attempt on purpose: giving up holds for the page, not
    // for one size of it.
    QCOMPARE(renderer.Render(0, QSize(200, 200), 0.5), PageRenderer::Outcome::GaveUp);
    QCOMPARE(renderer.Render(1, QSize(300, 300), 2.0), PageRenderer::Outcome::Rendered);
    // The document opened again gets its chance: the squares over the white page.
    renderer.SetDocument(m_document.get());
    // SetDocument forgets the pages given up even when it gets the same handle, and the normal
    // time limit is back in force, so page 0 is drawn to the end.
    QCOMPARE(renderer.Render(0, QSize(600, 600), 1.0), PageRenderer::Outcome::Rendered);
    QVERIFY(SameColour(PixelAt(renderer, QPoint(4, 595)), Qt::black));
    QVERIFY(SameColour(PixelAt(renderer, QPoint(9, 595)), Qt::white));
}

KORVATELLE_CORE_TEST_MAIN(TestPageRenderer)
#include "tst_pagerenderer.moc"
