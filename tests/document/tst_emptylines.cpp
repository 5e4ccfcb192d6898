#include "document/emptylines.h"
#include "document/extract.h"
#include "pdfium/scoped.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

namespace {

// pages pages, each of columns columns of three letters stepping down one em, spacing units
// apart from right to left: a vertical page whose columns run far beyond its box.
QByteArray FarApartColumns(int pages, int columns, double spacing)
{
    QByteArray content = "BT /F1 4 Tf";
    for (int c = 0; c < columns; ++c) {
        const QByteArray x = QByteArray::number(500 - c * spacing);
        content += " 1 0 0 1 " + x + " 800 Tm (a) Tj 1 0 0 1 " + x + " 796 Tm (b) Tj 1 0 0 1 " + x + " 792 Tm (c) Tj";
    }
    content += " ET";
    QByteArray kids;
    for (int p = 0; p < pages; ++p)
        kids += "5 0 R ";
    return rawpdf::Build({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", rawpdf::Stream("", content),
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents 4 0 R >>"});
}

}  // namespace

class TestEmptyLines : public QObject {
    Q_OBJECT

private slots:
    void linesForOneGap_data();
    void linesForOneGap();
    void budget_data();
    void budget();
    void farApartColumnsAreBoundedLikeLines();
};

void TestEmptyLines::linesForOneGap_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<int>("lines");
    QTest::newRow("a line pitch") << 15.0 << 0;
    QTest::newRow("at the threshold") << 22.5 << 0;
    QTest::newRow("just beyond it") << 22.6 << 0;
    QTest::newRow("two pitches") << 30.0 << 1;
    QTest::newRow("ten pitches") << 150.0 << 9;
    QTest::newRow("a whole page of gaps: at most 200") << 1.0e6 << 200;
    QTest::newRow("not a number") << std::nan("") << 0;
    QTest::newRow("infinite: as a whole page") << std::numeric_limits<double>::infinity() << 200;
}

void TestEmptyLines::linesForOneGap()
{
    QFETCH(double, gap);
    QFETCH(int, lines);
    QCOMPARE(EmptyLinesForGap(gap), lines);
}

// Gaps are taken one after another from one budget; each row gives the lines of each.
void TestEmptyLines::budget_data()
{
    QTest::addColumn<bool>("boxed");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<double>>("positions");  // of the lines, in reading order
    QTest::addColumn<QList<int>>("lines");
    // An A4 page's height holds 842 / 15 = 56 lines.
    QTest::newRow("inside the box: each gap by its own rule")
        << true << 0.0 << 842.0 << QList<double>{800, 500, 100} << QList<int>{19, 25};
    QTest::newRow("reaching outside: the page's 56 lines in all")
        << true << 0.0 << 842.0 << QList<double>{800, -3000, -6000, -9000} << QList<int>{56, 0, 0};
    QTest::newRow("outside gaps leave the inside ones alone")
        << true << 0.0 << 842.0 << QList<double>{-3000, 800, 500} << QList<int>{56, 19};
    QTest::newRow("no box: every gap by its own rule")
        << false << 0.0 << 0.0 << QList<double>{800, -3000, -7000} << QList<int>{200, 200};
    QTest::newRow("an empty box allows nothing outside it")
        << true << 0.0 << 0.0 << QList<double>{800, 100} << QList<int>{0};
    QTest::newRow("a box of no number allows nothing")
        << true << std::nan("") << 842.0 << QList<double>{800, 100} << QList<int>{0};
}

void TestEmptyLines::budget()
{
    QFETCH(bool, boxed);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, positions);
    QFETCH(QList<int>, lines);
    EmptyLineBudget budget;
    if (boxed)
        budget.SetBox(low, high);
    QList<int> taken;
    for (int i = 1; i < positions.size(); ++i)
        taken.append(budget.ForGap(positions.at(i - 1), positions.at(i)));
    QCOMPARE(taken, lines);
}

// Columns 1,000 units apart used to add 65 empty lines for every gap when read in column order,
// though read as lines the page adds at most its 56.
void TestEmptyLines::farApartColumnsAreBoundedLikeLines()
{
    const QByteArray pdf = FarApartColumns(20, 600, 1000);
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    QVERIFY(document);
    QString lines;
    QString columns;
    QList<int> starts;
    ExtractPdfText(document.get(), lines, starts, false);
    ExtractPdfText(document.get(), columns, starts, true);
    // 600 columns a page, each one line of three letters, and the page's 39 empty lines across
    // its width of 595.
    QCOMPARE(columns.count(QStringLiteral("abc")), 20 * 600);
    const qsizetype breaks = columns.count(QStringLiteral("\r\n"));
    QVERIFY2(breaks <= 20 * (600 + 39 + 2), qPrintable(QString::number(breaks)));
    QVERIFY(lines.count(QStringLiteral("\r\n")) <= 20 * (3 + 56 + 2));
}

KORVATELLE_CORE_TEST_MAIN(TestEmptyLines)
#include "tst_emptylines.moc"
