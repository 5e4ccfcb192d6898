#include "document/columns.h"
#include "document/extract.h"
#include "pdfium/scoped.h"
#include "tests/support/fixtures.h"
#include "tests/support/japanesepdf.h"
#include "tests/support/testmain.h"

namespace {

using Chars = std::vector<PageChar>;

// A run set vertically: em squares one below the other from top, centred on cx.
Chars Down(const QString& text, double cx, double top, double em = 10.0)
{
    Chars chars;
    double y = top;
    for (const char32_t code : text.toUcs4()) {
        chars.push_back({code, cx - em / 2, y - 0.88 * em, cx - em / 2, cx + em / 2, y - em, y, true});
        y -= em;
    }
    return chars;
}

// A horizontal run on the baseline, advance wide per character.
Chars Across(const QString& text, double x, double baseline, double em = 10.0, double advance = 0.0)
{
    if (advance == 0.0)
        advance = em;
    Chars chars;
    for (const char32_t code : text.toUcs4()) {
        chars.push_back({code, x, baseline, x, x + advance, baseline - 0.12 * em, baseline + 0.88 * em, true});
        x += advance;
    }
    return chars;
}

Chars Turned(Chars chars)
{
    for (PageChar& c : chars)
        c.upright = false;
    return chars;
}

Chars Join(std::initializer_list<Chars> parts)
{
    Chars all;
    for (const Chars& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

QString Lines(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromUtf8(line));
    return list.join(QStringLiteral("\r\n"));
}

struct Document {
    QByteArray bytes;
    ScopedPdfDocument document;
    explicit Document(const QByteArray& pdf) : bytes(pdf)
    {
        document.reset(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
    }
    QString Text(bool verticalColumns, QList<int>* starts = nullptr) const
    {
        QString text;
        QList<int> pageStarts;
        ExtractPdfText(document.get(), text, pageStarts, verticalColumns);
        if (starts)
            *starts = pageStarts;
        return text;
    }
};

}  // namespace

class TestColumns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void detection_data();
    void detection();
    void layout_data();
    void layout();
    void verticalPageReadsInColumnOrder();
    void eachPageIsReadByItsOwnShape();
    void pagesNotTakenForVertical_data();
    void pagesNotTakenForVertical();
};

void TestColumns::initTestCase()
{
    if (fixtures::VerticalPdf().isEmpty())
        QSKIP("The Mincho font file of the fixtures is not installed");
}

void TestColumns::detection_data()
{
    QTest::addColumn<Chars>("chars");
    QTest::addColumn<bool>("vertical");

    QTest::newRow("one column") << Down(QStringLiteral("春夏秋冬"), 500, 700) << true;
    QTest::newRow("columns, a running head and a page number")
        << Join({Across(QStringLiteral("随筆　冬の町"), 60, 800, 8), Down(QStringLiteral("雪の朝、町はまだ眠っていた。"), 500, 780),
                 Down(QStringLiteral("川の水は冷たく、"), 482.5, 780), Across(QStringLiteral("- 27 -"), 285, 560, 8, 4)})
        << true;
    QTest::newRow("too short to tell") << Down(QStringLiteral("春夏"), 500, 700) << false;
    QTest::newRow("runs of two only")
        << Join({Down(QStringLiteral("春夏"), 500, 700), Down(QStringLiteral("秋冬"), 300, 500), Down(QStringLiteral("雪月"), 100, 300)})
        << false;

    Chars lines;
    for (int k = 0; k < 6; ++k)
        lines = Join({lines, Across(QStringLiteral("横書きの行です。"), 60, 780 - 15.0 * k)});
    QTest::newRow("horizontal lines") << lines << false;

    // Cells drawn column by column, as table generators often do.
    Chars table;
    Chars digits;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 8; ++row) {
            table = Join({table, Across(QStringLiteral("価格"), 60 + 80.0 * column, 700 - 12.0 * row)});
            digits = Join({digits, Across(QString::number(row % 10), 60 + 30.0 * column, 700 - 15.0 * row)});
        }
    }
    QTest::newRow("table drawn by columns") << table << false;
    QTest::newRow("single digits in rows 1.5 em apart") << digits << false;

    // x with a superscript and a subscript stacked after it, ten times along a line.
    Chars scripts;
    for (int k = 0; k < 10; ++k) {
        const double x = 60 + 20.0 * k;
        scripts = Join({scripts, Across(QStringLiteral("x"), x, 700), Across(QStringLiteral("2"), x + 6, 704, 6),
                        Across(QStringLiteral("i"), x + 6, 697, 6)});
    }
    QTest::newRow("superscripts over subscripts") << scripts << false;
    QTest::newRow("text turned a quarter, running down")
        << Turned(Join({Down(QStringLiteral("回転した横書き"), 500, 700), Down(QStringLiteral("の段落です"), 488, 700)}))
        << false;
}

void TestColumns::detection()
{
    QFETCH(Chars, chars);
    QFETCH(bool, vertical);
    QCOMPARE(IsVerticalPage(chars), vertical);
}

void TestColumns::layout_data()
{
    QTest::addColumn<Chars>("chars");
    QTest::addColumn<QString>("expected");

    QTest::newRow("right to left, a wide gap adds an empty line")
        << Join({Down(QStringLiteral("あい"), 500, 700), Down(QStringLiteral("うえ"), 482.5, 700), Down(QStringLiteral("おか"), 440, 700)})
        << Lines({"あい", "うえ", "", "おか"});
    QTest::newRow("drawn left to right")
        << Join({Down(QStringLiteral("おか"), 465, 700), Down(QStringLiteral("うえ"), 482.5, 700), Down(QStringLiteral("あい"), 500, 700)})
        << Lines({"あい", "うえ", "おか"});
    QTest::newRow("a column drawn bottom up")
        << Join({Down(QStringLiteral("く"), 500, 680), Down(QStringLiteral("き"), 500, 690), Down(QStringLiteral("か"), 500, 700)})
        << QStringLiteral("かきく");
    // Two em of empty strip between the tiers: the upper tier first, then the lower.
    QTest::newRow("tiers")
        << Join({Down(QStringLiteral("上一"), 500, 800), Down(QStringLiteral("下一"), 500, 760), Down(QStringLiteral("上二"), 480, 800),
                 Down(QStringLiteral("下二"), 480, 760)})
        << Lines({"上一", "上二", "", "下一", "下二"});
    QTest::newRow("a note close under the columns comes after them")
        << Join({Across(QStringLiteral("注記あり"), 440, 662), Down(QStringLiteral("あいう"), 500, 700), Down(QStringLiteral("えお"), 482.5, 700)})
        << Lines({"あいう", "えお", "注記あり"});
    QTest::newRow("two digits across a column")
        << Join({Down(QStringLiteral("第"), 500, 700), Across(QStringLiteral("12"), 495, 681.2, 10, 5), Down(QStringLiteral("回"), 500, 680)})
        << QStringLiteral("第12回");
}

void TestColumns::layout()
{
    QFETCH(Chars, chars);
    QFETCH(QString, expected);
    QString text;
    AppendColumns(chars, text);
    QCOMPARE(text, expected);
}

void TestColumns::verticalPageReadsInColumnOrder()
{
    const Document pdf(fixtures::VerticalPdf());
    QVERIFY(pdf.document);
    QCOMPARE(pdf.Text(true), Lines({"随筆　冬の町", "雪の朝、町はまだ眠っていた。", "川の水は冷たく、橋の上に人影はない。",
                                    "　駅までの道は12分ほどである。", "とけいとう", "古い時計塔が朝を告げた。", "", "- 27 -"}));
    // Unasked, the page keeps its line rebuild: one character per line, the columns side by side.
    QString lines;
    QList<int> starts;
    ExtractPdfText(pdf.document.get(), lines, starts);
    QCOMPARE(pdf.Text(false), lines);
    QVERIFY(lines.startsWith(Lines({"随筆　冬の町", "古　川雪", "い駅のの", "時とま水朝"})));
}

void TestColumns::eachPageIsReadByItsOwnShape()
{
    const Document pdf(fixtures::MixedDirectionPdf());
    QVERIFY(pdf.document);
    QList<int> starts;
    const QString text = pdf.Text(true, &starts);
    const QString horizontal = Lines({"二ページ目は横書きです。", "二行目の文。"});
    const QString vertical = Lines({"冬の町", "", "町の東に小さな川がある。", "川沿いの道を歩くと、", "古い橋が見えてくる。"});
    QCOMPARE(text, vertical + QStringLiteral("\r\n\r\n") + horizontal);
    QCOMPARE(starts, (QList<int>{0, int(vertical.size()) + 4}));

    const QString lines = pdf.Text(false, &starts);
    QVERIFY(lines.endsWith(QStringLiteral("\r\n\r\n") + horizontal));
    QCOMPARE(starts.size(), 2);
}

void TestColumns::pagesNotTakenForVertical_data()
{
    using japanesepdf::Direction;
    QTest::addColumn<QByteArray>("pdf");

    japanesepdf::Page turnedPage;
    turnedPage.rotate = 90;
    turnedPage.runs = japanesepdf::Columns({QStringLiteral("回した頁の縦の列"), QStringLiteral("二つ目の列です")}, 500, 780);
    QTest::newRow("page shown turned") << japanesepdf::Build({turnedPage});

    japanesepdf::Page turnedText;
    for (int k = 0; k < 4; ++k)
        turnedText.runs.append({QStringLiteral("横書きを回して置いた行"), 100 + 15.0 * k, 700, 10, Direction::TurnedDown});
    QTest::newRow("horizontal text turned to run down") << japanesepdf::Build({turnedText});

    japanesepdf::Page horizontal;
    for (int k = 0; k < 4; ++k)
        horizontal.runs.append({QStringLiteral("横書きの行、その%1").arg(k), 60, 700 - 15.0 * k, 10, Direction::Horizontal});
    horizontal.runs.append({QStringLiteral("2"), 200, 704, 6, Direction::Horizontal});
    QTest::newRow("horizontal lines and a superscript") << japanesepdf::Build({horizontal});
}

void TestColumns::pagesNotTakenForVertical()
{
    QFETCH(QByteArray, pdf);
    const Document document(pdf);
    QVERIFY(document.document);
    QCOMPARE(document.Text(true), document.Text(false));
}

KORVATELLE_CORE_TEST_MAIN(TestColumns)
#include "tst_columns.moc"
