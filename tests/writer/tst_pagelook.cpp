#include "pdfium/scoped.h"
#include "writer/pagelook.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

namespace {

// A word in Helvetica at 14 points, its baseline at 700.
QByteArray WordPage(const QByteArray& colour, const QByteArray& x, const QByteArray& word)
{
    return rawpdf::TextPage("BT " + colour + " /F1 14 Tf " + x + " 700 Td (" + word + ") Tj ET");
}

// The word's box, and the empty stretch after it where a glyph drawn blank would stand.
const FS_RECTF kWordBox{70, 714, 108, 696};
const FS_RECTF kAfterWord{112, 714, 124, 696};

struct DrawnPage {
    ScopedPdfDocument document;
    ScopedPdfPage page;
    PageLook look;
};

bool Draw(const QByteArray& pdf, DrawnPage& drawn)
{
    drawn.document.reset(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    drawn.page.reset(drawn.document ? FPDF_LoadPage(drawn.document.get(), 0) : nullptr);
    return drawn.page && DrawPageLook(drawn.page.get(), drawn.look);
}

}  // namespace

class TestPageLook : public QObject {
    Q_OBJECT

private slots:
    void newTextShowsInkInItsOwnColour_data();
    void newTextShowsInkInItsOwnColour();
    void keptGlyphsMayMoveAFractionOfAPixelOnly_data();
    void keptGlyphsMayMoveAFractionOfAPixelOnly();
};

void TestPageLook::newTextShowsInkInItsOwnColour_data()
{
    QTest::addColumn<QByteArray>("colour");
    QTest::addColumn<quint32>("textColour");
    QTest::addColumn<bool>("onTheWord");
    QTest::addColumn<bool>("ink");
    QTest::newRow("black, on the word") << QByteArray("0 g") << quint32(0) << true << true;
    QTest::newRow("black, beside it") << QByteArray("0 g") << quint32(0) << false << false;
    // A pale grey stands apart from white by 31 levels only, under what black text's ink must.
    QTest::newRow("pale grey, on the word") << QByteArray("0.88 g") << quint32(0xE0E0E0) << true << true;
    QTest::newRow("pale grey, beside it") << QByteArray("0.88 g") << quint32(0xE0E0E0) << false << false;
}

void TestPageLook::newTextShowsInkInItsOwnColour()
{
    QFETCH(QByteArray, colour);
    QFETCH(quint32, textColour);
    QFETCH(bool, onTheWord);
    QFETCH(bool, ink);
    DrawnPage drawn;
    QVERIFY(Draw(WordPage(colour, "72", "logo"), drawn));
    QCOMPARE(HasInk(drawn.page.get(), drawn.look, onTheWord ? kWordBox : kAfterWord, textColour), ink);
}

void TestPageLook::keptGlyphsMayMoveAFractionOfAPixelOnly_data()
{
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("alike");
    QTest::newRow("a third of a pixel over") << QByteArray("72.25") << QByteArray("logo") << true;
    QTest::newRow("two pixels over") << QByteArray("73.5") << QByteArray("logo") << false;
    QTest::newRow("a pixel over") << QByteArray("72.72") << QByteArray("logo") << false;
    QTest::newRow("a glyph drawn blank") << QByteArray("72") << QByteArray("log ") << false;
    QTest::newRow("a glyph of another shape") << QByteArray("72") << QByteArray("loge") << false;
}

// A kept glyph of a rewritten operator may be drawn where the numbers round otherwise, a
// fraction of a pixel over; anything more is damage.
void TestPageLook::keptGlyphsMayMoveAFractionOfAPixelOnly()
{
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, word);
    QFETCH(bool, alike);
    DrawnPage before;
    DrawnPage after;
    QVERIFY(Draw(WordPage("0 g", "72", "logo"), before));
    QVERIFY(Draw(WordPage("0 g", x, word), after));
    QCOMPARE(LooksAlike(after.page.get(), before.look, after.look, {}, {kWordBox}), alike);
    // Outside kept glyphs every pixel counts.
    QVERIFY(!LooksAlike(after.page.get(), before.look, after.look, {}));
}

KORVATELLE_CORE_TEST_MAIN(TestPageLook)
#include "tst_pagelook.moc"
