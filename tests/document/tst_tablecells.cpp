/*
 * Checks how ruled lines become table cells, and how those cells steer the reading of a page. The
 * first test hands bare line segments to the cell finder and compares its answer as one string.
 * The second draws a ruled table with Japanese text into a PDF and extracts it twice, with reading
 * order and without, to show what the cells change.
 */
#include "document/extract.h"
#include "document/tablecells.h"
#include "pdfium/scoped.h"
#include "tests/support/japanesepdf.h"
#include "tests/support/testmain.h"

namespace {

using Lines = std::vector<PathLine>;

// Horizontal rules at ys from left to right, vertical ones at xs from bottom to top.
Lines Grid(const std::vector<double>& xs, const std::vector<double>& ys)
{
    Lines lines;
    for (const double y : ys)
        lines.push_back({xs.front(), y, xs.back(), y});
    // PDF heights grow upwards and ys is listed from the top down, so its last entry is the bottom
    // end of each vertical rule.
    for (const double x : xs)
        lines.push_back({x, ys.back(), x, ys.front()});
    return lines;
}

// Writes each cell as row:left-right/bottom-top, row 0 being the topmost. Cells are joined in the
// order they were found, so a comparison checks that order too.
QString Describe(const std::vector<TableCell>& cells)
{
    QStringList list;
    for (const TableCell& cell : cells)
        list.append(QStringLiteral("%1:%2-%3/%4-%5").arg(cell.row).arg(cell.left).arg(cell.right).arg(cell.bottom).arg(cell.top));
    return list.join(u' ');
}

// A document that fails to load gives an empty text, which then fails the caller's comparison. The
// bytes are declared before the document because PDFium keeps reading from them while it is open.
QString Read(const japanesepdf::Page& page, bool readingOrder)
{
    const QByteArray bytes = japanesepdf::Build({page});
    ScopedPdfDocument document(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
    QString text;
    QList<int> starts;
    if (document)
        ExtractPdfText(document.get(), text, starts, readingOrder);
    return text;
}

}  // namespace

class TestTableCells : public QObject {
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void ruledTableReadsRowByRow();
};

void TestTableCells::cells_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a grid of two rows and two columns")
        << Grid({50, 150, 250}, {700, 680, 660}) << QStringLiteral("0:50-150/680-700 0:150-250/680-700 1:50-150/660-680 1:150-250/660-680");
    // The left cell of the two rows is one: no rule parts them there.
    Lines merged = Grid({50, 150, 250}, {700, 660});
    merged.push_back({150, 680, 250, 680});
    QTest::newRow("a cell over two rows") << merged << QStringLiteral("0:50-150/660-700 0:150-250/680-700");
    QTest::newRow("a box around a paragraph is no table") << Grid({50, 250}, {700, 600}) << QString();
    QTest::newRow("rules without crossings") << Lines{{50, 700, 250, 700}, {50, 680, 250, 680}} << QString();
    // A rectangle drawn as a thin box: its two edges are one rule.
    Lines thick = Grid({50, 150, 250}, {700, 680});
    // This second edge lies 0.8 above the top rule at 700. The two must merge, or a sliver of a
    // row would appear between them; the expected cells keep 700 as their top.
    thick.push_back({50, 700.8, 250, 700.8});
    QTest::newRow("a rule drawn as a thin box") << thick << QStringLiteral("0:50-150/680-700 0:150-250/680-700");
    std::vector<double> fine;
    // 401 positions 5 apart, used both ways, would make 400 * 400 = 160,000 cells. The heights are
    // passed reversed because Grid expects them from the top down.
    for (int k = 0; k <= 400; ++k)
        fine.push_back(50 + 5.0 * k);
    QTest::newRow("a grid too fine for a table") << Grid(fine, std::vector<double>(fine.rbegin(), fine.rend())) << QString();
    // The spacing stays at 5 and only the number of rules drops: 61 each way still make 60 * 60 =
    // 3,600 cells, and the answer must again be empty.
    fine.resize(61);
    QTest::newRow("a grid of too many cells") << Grid(fine, std::vector<double>(fine.rbegin(), fine.rend())) << QString();
    // The first line climbs 3 over a length of 200, the second is level but only 2 long.
    QTest::newRow("slanted and short lines are no rules")
        << Lines{{50, 700, 250, 703}, {50, 680, 52, 680}} << QString();
}

void TestTableCells::cells()
{
    QFETCH(Lines, lines);
    QFETCH(QString, expected);
    QCOMPARE(Describe(FindCells(lines)), expected);
}

void TestTableCells::ruledTableReadsRowByRow()
{
    using japanesepdf::Direction;
    japanesepdf::Page page;
    // Four columns and three rows. The middle row, from 680 down to 645, is taller so that it can
    // hold two lines of text, at 668 and 654.
    const QList<double> xs = {50, 200, 250, 320, 400};
    const QList<double> ys = {700, 680, 645, 625};
    for (const double y : ys)
        page.rules.append(QLineF(xs.front(), y, xs.back(), y));
    for (const double x : xs)
        page.rules.append(QLineF(x, ys.front(), x, ys.back()));
    const auto cell = [&](const QString& text, double x, double y) { page.runs.append({text, x, y, 10, Direction::Horizontal}); };
    cell(QStringLiteral("品名"), 55, 686);
    cell(QStringLiteral("数量"), 205, 686);
    cell(QStringLiteral("単価"), 255, 686);
    cell(QStringLiteral("金額"), 325, 686);
    cell(QStringLiteral("ノートパソコン保守"), 55, 668);  // wraps in its cell
    cell(QStringLiteral("サービス"), 55, 654);
    cell(QStringLiteral("10"), 205, 668);
    cell(QStringLiteral("12,000"), 255, 668);
    cell(QStringLiteral("120,000"), 325, 668);
    cell(QStringLiteral("プリンター"), 55, 631);
    cell(QStringLiteral("2"), 205, 631);
    cell(QStringLiteral("30,000"), 255, 631);
    cell(QStringLiteral("60,000"), 325, 631);
    // Below the lowest rule at 625, so outside every cell: it must follow the table as a line of
    // its own.
    cell(QStringLiteral("合計は税込みです。"), 50, 605);

    // Cells of a row are parted by one space, while the two lines wrapped inside a cell join with
    // nothing between them.
    QCOMPARE(Read(page, true), QStringLiteral("品名 数量 単価 金額\r\nノートパソコン保守サービス 10 12,000 120,000\r\n"
                                             "プリンター 2 30,000 60,000\r\n合計は税込みです。"));
    // The plain reading stays as it was: the wrapped cell's first line runs into the next cell.
    const QString plain = Read(page, false);
    QVERIFY2(plain.contains(QStringLiteral("ノートパソコン保守10")), qPrintable(plain));
    QVERIFY2(plain.contains(QStringLiteral("\r\nサービス")), qPrintable(plain));
}

KORVATELLE_CORE_TEST_MAIN(TestTableCells)
#include "tst_tablecells.moc"
