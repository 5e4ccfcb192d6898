/*
 * Checks how characters with positions become lines of text, first on PageLineBuilder alone and
 * then through ExtractPdfText on PDFs built in memory. Build feeds samples to the builder in list
 * order, which matters because ties and equal x values are settled by it. BuildLinear works out
 * the same text by a plain scan and is the reference for random input, while the table rows spell
 * out their results with Lines. The document tests add what a single page cannot show: separators,
 * page starts and turned pages.
 */
#include "document/extract.h"
#include "tests/support/japanesepdf.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/testmain.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace {

// One character and its position, with y growing upwards. The code is a plain unsigned so that
// rows can also pass values beyond Unicode.
struct Sample {
    unsigned code;
    double x;
    double y;
};

QString Build(const QList<Sample>& samples)
{
    PageLineBuilder builder;
    for (const Sample& s : samples)
        builder.Add(s.code, s.x, s.y);
    QString text;
    builder.AppendTo(text);
    return text;
}

// The nearest-line rule as a plain linear scan over the lines in creation order.
QString BuildLinear(const QList<Sample>& samples)
{
    // y is the running mean of the baselines of its characters, not that of the first; chars holds
    // x and code in the order added.
    struct Line {
        double y;
        QList<QPair<double, unsigned>> chars;
    };
    QList<Line> lines;
    for (const Sample& s : samples) {
        int best = -1;
        double bestDistance = 1e30;
        for (int i = 0; i < lines.size(); ++i) {
            const double d = std::fabs(lines[i].y - s.y);
            // Both comparisons are strict: a distance of exactly 2.0 opens a new line, and of two
            // equally near lines the one created first wins.
            if (d < 2.0 && d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        if (best < 0) {
            lines.append({s.y, {{s.x, s.code}}});
            continue;
        }
        // k counts the characters before this one, so the old mean keeps its full weight: a line
        // at 100 with one character that takes one at 101.5 moves to 100.75.
        const double k = lines[best].chars.size();
        lines[best].y = (k * lines[best].y + s.y) / (k + 1);
        lines[best].chars.append({s.x, s.code});
    }
    // Larger y is higher on the page and comes first.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.y > b.y; });
    QString text;
    for (int k = 0; k < lines.size(); ++k) {
        // Has to be stable: characters at the same x stay in the order they were added.
        std::stable_sort(lines[k].chars.begin(), lines[k].chars.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (k > 0) {
            text += QStringLiteral("\r\n");
            const double gap = lines[k - 1].y - lines[k].y;
            // The break above already ends the line, hence the - 1: a gap of 45 gives 45 / 15 - 1
            // = 2 empty lines. There is no upper limit here as in the builder, so this matches it
            // only for modest gaps; the random test stays below 405 units, at most 25 empty lines.
            if (gap > 22.5)
                text += QStringLiteral("\r\n").repeated(std::max(0, int(gap / 15) - 1));
        }
        for (const auto& c : lines[k].chars)
            text += QChar(char16_t(c.second));
    }
    return text;
}

// An empty string stands for an empty line: {"a", "", "b"} gives a, two breaks, b.
QString Lines(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromUtf8(line));
    return list.join(QStringLiteral("\r\n"));
}

}  // namespace

class TestExtract : public QObject {
    Q_OBJECT

private slots:
    void reconstruction_data();
    void reconstruction();
    void fastLookupPicksTheLinearScansLine();
    void hostileCoordinatesAreBounded();
    void documentPagesAndStarts();
    void documentWithoutPages();
    void turnedPagesReadAsShown_data();
    void turnedPagesReadAsShown();
};

void TestExtract::reconstruction_data()
{
    QTest::addColumn<QList<Sample>>("samples");
    QTest::addColumn<QString>("expected");

    QTest::newRow("1.9 apart share a line") << QList<Sample>{{'a', 0, 100}, {'b', 10, 101.9}} << QStringLiteral("ab");
    QTest::newRow("2.0 apart are two lines") << QList<Sample>{{'a', 0, 100}, {'b', 10, 102}} << Lines({"b", "a"});
    // Only the moving mean lets these join: it goes 100, 100.75, 101.33, 101.8, so each new
    // baseline is less than 2 away, though the last lies 3.7 above the first.
    QTest::newRow("running mean drifts") << QList<Sample>{{'a', 0, 100}, {'b', 1, 101.5}, {'c', 2, 102.5}, {'d', 3, 103.2}, {'e', 4, 103.7}}
                                         << QStringLiteral("abcde");
    // 101.5 is 1.5 from both lines and goes to the one at 100, which was created first.
    QTest::newRow("tie joins the first line") << QList<Sample>{{'a', 0, 100}, {'b', 0, 103}, {'c', 5, 101.5}}
                                              << Lines({"b", "ac"});
    QTest::newRow("gap 29.9: one break") << QList<Sample>{{'a', 0, 100}, {'b', 0, 70.1}} << Lines({"a", "b"});
    QTest::newRow("gap 30: one empty line") << QList<Sample>{{'a', 0, 100}, {'b', 0, 70}} << Lines({"a", "", "b"});
    QTest::newRow("gap 45: two empty lines") << QList<Sample>{{'a', 0, 100}, {'b', 0, 55}} << Lines({"a", "", "", "b"});
    QTest::newRow("superscript is its own line") << QList<Sample>{{'x', 0, 100}, {'2', 6, 103}, {'y', 12, 100}}
                                                 << Lines({"2", "xy"});
    // Each character is a line of its own. The gap of 12 adds nothing; the gap of 48 adds int(3.2)
    // - 1 = 2 empty lines.
    QTest::newRow("vertical writing") << QList<Sample>{{'a', 50, 700}, {'b', 50, 688}, {'c', 50, 640}}
                                      << Lines({"a", "b", "", "", "c"});
    QTest::newRow("equal x keeps text order") << QList<Sample>{{'p', 10, 100}, {'q', 10, 100}, {'r', 5, 100}}
                                              << QStringLiteral("rpq");
    QTest::newRow("outside the BMP") << QList<Sample>{{0x20B9F, 0, 100}} << QStringLiteral(u"\U00020B9F");
    QTest::newRow("beyond Unicode is a replacement character")
        << QList<Sample>{{'a', 0, 100}, {0x110000, 1, 100}, {0xFFFFFFFF, 2, 100}, {0x10FFFF, 3, 100}}
        << QStringLiteral(u"a\uFFFD\uFFFD\U0010FFFF");
    // NUL, LF and CR from the page are left out, so breaks in the text come from positions alone.
    QTest::newRow("dropped codes") << QList<Sample>{{0, 0, 100}, {10, 1, 100}, {13, 2, 100}, {'z', 3, 100}}
                                   << QStringLiteral("z");
}

void TestExtract::reconstruction()
{
    QFETCH(QList<Sample>, samples);
    QFETCH(QString, expected);
    QCOMPARE(Build(samples), expected);
}

void TestExtract::fastLookupPicksTheLinearScansLine()
{
    // Dense, drifting baselines make many lines lie near each other: the hard case for a lookup.
    QRandomGenerator random(20261215);
    // The fixed seed makes a failing round repeatable.
    for (int round = 0; round < 200; ++round) {
        QList<Sample> samples;
        const int count = 50 + random.bounded(1500);
        const double spread = 5.0 + random.bounded(400);
        for (int i = 0; i < count; ++i) {
            // Rounding to quarters, which a double holds exactly, makes real ties: 10.25 is 1.5
            // from both 8.75 and 11.75.
            const double y = std::round(random.generateDouble() * spread * 4) / 4;  // many exact ties
            samples.append({unsigned('a' + random.bounded(26)), random.bounded(500) * 1.0, y});
        }
        QCOMPARE(Build(samples), BuildLinear(samples));
    }
}

void TestExtract::hostileCoordinatesAreBounded()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One coordinate that is infinite or not a number is enough to drop a character; only e has
    // two finite ones.
    QCOMPARE(Build({{'a', nan, 100}, {'b', 0, inf}, {'c', 0, -inf}, {'d', 0, nan}, {'e', 0, 100}}), QStringLiteral("e"));

    // The gap of 2e300 divided by 15 is far beyond an int, so the limit has to apply before any
    // conversion. The 1 below is the break between the two lines.
    const QString huge = Build({{'a', 0, 1e300}, {'b', 0, -1e300}});
    QCOMPARE(huge.count(QStringLiteral("\r\n")), 1 + kMaxEmptyLinesPerGap);
    QVERIFY(huge.startsWith(u'a') && huge.endsWith(u'b'));
}

void TestExtract::documentPagesAndStarts()
{
    PdfBuilder pdf;
    pdf.AddText(pdf.AddPage(), QStringLiteral("Hello"), 72, 700);
    pdf.AddPage();  // an empty page still gets its separator
    const int third = pdf.AddPage();
    pdf.AddText(third, QStringLiteral("World"), 72, 700);
    pdf.AddText(third, QStringLiteral("日本語"), 72, 680, 12, true);

    // PDFium reads from this memory for as long as the document is open, so the bytes are declared
    // first and destroyed last.
    const QByteArray bytes = pdf.Bytes();
    ScopedPdfDocument document(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
    QString text;
    QList<int> starts;
    ExtractPdfText(document.get(), text, starts);
    QCOMPARE(text, QStringLiteral("Hello\r\n\r\n\r\n\r\nWorld\r\n日本語"));
    // Starts count UTF-16 units: five for Hello and four for the two CR LF between pages give 9,
    // and the empty page's four more give 13. Nothing follows the last page.
    QCOMPARE(starts, (QList<int>{0, 9, 13}));
}

void TestExtract::documentWithoutPages()
{
    PdfBuilder pdf;
    // Old values in both outputs show that they are cleared even when there is no page to read.
    QString text = QStringLiteral("old");
    QList<int> starts{5};
    ExtractPdfText(pdf.Document(), text, starts);
    QVERIFY(text.isEmpty());
    QVERIFY(starts.isEmpty());
}

namespace {

QString PageText(const japanesepdf::Page& page, bool readingOrder = false)
{
    const QByteArray bytes = japanesepdf::Build({page});
    ScopedPdfDocument document(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
    QString text;
    QList<int> starts;
    // A document that does not load leaves the text empty, which no row expects.
    if (document)
        ExtractPdfText(document.get(), text, starts, readingOrder);
    return text;
}

// A landscape table's lines, a gap and a line of Latin words, placed on a page as it is shown.
QList<japanesepdf::Run> ShownLines()
{
    QList<japanesepdf::Run> runs = japanesepdf::Lines(
        {QStringLiteral("品名　数量　単価"), QStringLiteral("ノート　10　12,000"), QStringLiteral("保守　1　3,000")}, 60, 500);
    runs.append({QStringLiteral("Total 15,000 yen"), 60, 400, 10, japanesepdf::Direction::Horizontal});
    return runs;
}

}  // namespace

void TestExtract::turnedPagesReadAsShown_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<bool>("drawnUpright");
    QTest::addColumn<bool>("readingOrder");
    QTest::addColumn<QString>("expected");

    // Every row expects this same text, whatever the turn. By the gap rule its three empty lines
    // stand for a gap of at least 60 and less than 75 units.
    const QString shown = Lines({"品名　数量　単価", "ノート　10　12,000", "保守　1　3,000", "", "", "", "Total 15,000 yen"});
    for (const int rotate : {90, 180, 270}) {
        for (const bool readingOrder : {false, true}) {
            QTest::addRow("/Rotate %d, drawn upright%s", rotate, readingOrder ? ", in reading order" : "")
                << rotate << true << readingOrder << shown;
        }
    }
    // Content that the turn shows sideways or upside down keeps its own coordinates.
    QTest::newRow("/Rotate 90, drawn unturned") << 90 << false << false << shown;
    QTest::newRow("/Rotate 180, drawn unturned") << 180 << false << false << shown;
}

void TestExtract::turnedPagesReadAsShown()
{
    QFETCH(int, rotate);
    QFETCH(bool, drawnUpright);
    QFETCH(bool, readingOrder);
    QFETCH(QString, expected);

    japanesepdf::Page page;  // A4 upright: shown in landscape for a quarter turn
    page.rotate = rotate;
    page.drawnUpright = drawnUpright;
    page.runs = ShownLines();
    QCOMPARE(PageText(page, readingOrder), expected);
}

KORVATELLE_CORE_TEST_MAIN(TestExtract)
#include "tst_extract.moc"
