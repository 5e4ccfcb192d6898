/*
 * Checks how a page's characters are recognised as vertical columns, side-by-side text columns or
 * plain lines, and in what order they are then read. The first tests place characters by hand with
 * small builders and call the detection and layout functions directly, so each row isolates one
 * geometry. The later ones build PDF bytes and read them through ExtractPdfText, with column
 * reading on and off. Coordinates are those of a PDF page, with y growing upwards, so text further
 * down the page has the smaller y. Most builders use an em of 10, which makes distances easy to
 * read as tenths of an em.
 */
#include "document/columns.h"
#include "document/extract.h"
#include "document/textcolumns.h"
#include "pdfium/scoped.h"
#include "tests/support/fixtures.h"
#include "tests/support/japanesepdf.h"
#include "tests/support/testmain.h"

namespace {

using Chars = std::vector<PageChar>;

// A run set vertically: em squares one below the other from top, centred on cx, step apart
// (an em unless set tight or tracked).
Chars Down(const QString& text, double cx, double top, double em = 10.0, double step = 0.0)
{
    // Zero stands for "not given" and becomes one em, so the squares touch. A step of 9 at em 10
    // makes them overlap by 1, and 12.5 leaves gaps of 2.5.
    if (step == 0.0)
        step = em;
    Chars chars;
    double y = top;
    // Going through UCS-4 gives one box per character, even for one stored as a surrogate pair.
    for (const char32_t code : text.toUcs4()) {
        // y is the top of the square and the baseline lies 0.88 em below it. With top 700 and em
        // 10 the first box spans 690 to 700, with its baseline at 691.2.
        chars.push_back({code, cx - em / 2, y - 0.88 * em, cx - em / 2, cx + em / 2, y - em, y, true});
        y -= step;
    }
    return chars;
}

// Spaces of the text page between the characters of a vertical run, their boxes beside it.
Chars WithLooseSpaces(const Chars& run)
{
    Chars chars;
    for (const PageChar& c : run) {
        // Spaces go only between characters, so none comes before the first.
        if (!chars.empty()) {
            // For a column centred on 500 with em 10 the characters end at 505 and the space spans
            // 509 to 512, outside the column. In height it reaches from 2 below to 6 above the
            // next character's top.
            const double right = c.right + 4;
            chars.push_back({' ', right, c.top, right, right + 3, c.top - 2, c.top + 6, true});
        }
        chars.push_back(c);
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
        // The box reaches from 0.12 em below the baseline to 0.88 em above it: on baseline 700
        // with em 10, from 698.8 to 708.8. Its width is the advance, so half-width text passes 5.
        chars.push_back({code, x, baseline, x, x + advance, baseline - 0.12 * em, baseline + 0.88 * em, true});
        x += advance;
    }
    return chars;
}

// A line of words that fills width: name, then "word" repeated, half-width characters.
QString Filled(const QString& name, double width)
{
    QString line = name;
    // Each character is taken as 5 wide, so a width of 200 asks for 40 characters. The loop may
    // overshoot and the cut below then ends the line inside a word, which keeps its right edge
    // exact.
    while (line.size() < int(width / 5))
        line += QStringLiteral(" word");
    return line.left(int(width / 5));
}

// Lines of set text, 12 apart from the baseline top; lines lists what they read.
Chars Block(const QString& name, double x, double top, int count, double width, QStringList* lines = nullptr)
{
    Chars chars;
    for (int k = 0; k < count; ++k) {
        // The row number becomes part of the text, as in "L0 word word", so a comparison can tell
        // a swapped or joined row from the right one.
        const QString line = Filled(name + QString::number(k), width);
        chars = [&] {
            Chars all = chars;
            const Chars more = Across(line, x, top - 12.0 * k, 10, 5);
            all.insert(all.end(), more.begin(), more.end());
            return all;
        }();
        // Lines are appended to the caller's list in reading order; without a list only the
        // characters are built.
        if (lines)
            lines->append(line);
    }
    return chars;
}

// Changes only the flag and leaves every box where it was, so the same geometry can be tested as
// upright and as turned text.
Chars Turned(Chars chars)
{
    for (PageChar& c : chars)
        c.upright = false;
    return chars;
}

// The order of the parts stands for the drawing order on the page, which several rows deliberately
// make different from the reading order.
Chars Join(std::initializer_list<Chars> parts)
{
    Chars all;
    for (const Chars& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An empty string in the list gives an empty line, the way a wide gap shows in the extracted text.
QString Lines(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromUtf8(line));
    return list.join(QStringLiteral("\r\n"));
}

struct Document {
    // PDFium reads from this buffer for as long as the document is open and does not copy it.
    // Declared first, the bytes are destroyed after the document.
    QByteArray bytes;
    ScopedPdfDocument document;
    explicit Document(const QByteArray& pdf) : bytes(pdf)
    {
        // A failed load leaves the handle null, which is why tests check document before they ask
        // for text.
        document.reset(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
    }
    // The flag turns on column order for both kinds of page, vertical columns and horizontal text
    // set in columns; without it the page is read line by line.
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

// Builders and the tables they fill work on characters alone, while the tests from
// twoColumnPageReadsInColumnOrder on, apart from layout, read whole documents.
class TestColumns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void detection_data();
    void detection();
    void readingKind_data();
    void readingKind();
    void textColumns_data();
    void textColumns();
    void twoColumnPageReadsInColumnOrder();
    void layout_data();
    void layout();
    void verticalPageReadsInColumnOrder();
    void eachPageIsReadByItsOwnShape();
    void pagesNotTakenForVertical_data();
    void pagesNotTakenForVertical();
    void turnedVerticalPageReadsAsShown();
    void headedColumnsReadInColumnOrder();
    void tiersOfColumnsReadTierByTier();
};

namespace {

QString ReadingKind(const Chars& chars)
{
    // The vertical test comes first and gutters are sought only on other pages. A page with n
    // gutters has n + 1 columns, so one gutter reads "2 columns" and none reads "lines".
    if (IsVerticalPage(chars))
        return QStringLiteral("vertical");
    const std::size_t gutters = FindGutters(chars).size();
    return gutters == 0 ? QStringLiteral("lines") : QStringLiteral("%1 columns").arg(gutters + 1);
}

}  // namespace

void TestColumns::initTestCase()
{
    // An empty fixture means the font is absent. A skip in initTestCase skips the whole class,
    // including the tests that place characters by hand.
    if (fixtures::VerticalPdf().isEmpty())
        QSKIP("The Mincho font file of the fixtures is not installed");
}

void TestColumns::detection_data()
{
    QTest::addColumn<Chars>("chars");
    QTest::addColumn<bool>("vertical");

    // Four characters in a single run are enough to call the page vertical; the two-character row
    // below is not.
    QTest::newRow("one column") << Down(QStringLiteral("春夏秋冬"), 500, 700) << true;
    QTest::newRow("columns, a running head and a page number")
        << Join({Across(QStringLiteral("随筆　冬の町"), 60, 800, 8), Down(QStringLiteral("雪の朝、町はまだ眠っていた。"), 500, 780),
                 Down(QStringLiteral("川の水は冷たく、"), 482.5, 780), Across(QStringLiteral("- 27 -"), 285, 560, 8, 4)})
        << true;
    QTest::newRow("too short to tell") << Down(QStringLiteral("春夏"), 500, 700) << false;
    // Six characters in all, but no run is longer than two, so the length of runs counts and not
    // the total.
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
    // Filling one column completely before the next makes the drawing order run downwards, as in
    // vertical text, although each cell reads across.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 8; ++row) {
            table = Join({table, Across(QStringLiteral("価格"), 60 + 80.0 * column, 700 - 12.0 * row)});
            // One digit per cell leaves each column as a downward run of 8 characters, 15 apart at
            // em 10. This step of 1.5 em must not count as vertical, while the tracked run in
            // readingKind_data, at 1.25 em, must.
            digits = Join({digits, Across(QString::number(row % 10), 60 + 30.0 * column, 700 - 15.0 * row)});
        }
    }
    QTest::newRow("table drawn by columns") << table << false;
    QTest::newRow("single digits in rows 1.5 em apart") << digits << false;

    // x with a superscript and a subscript stacked after it, ten times along a line.
    Chars scripts;
    for (int k = 0; k < 10; ++k) {
        const double x = 60 + 20.0 * k;
        // The 2 and the i share x + 6 and sit one below the other, so the line holds ten stacked
        // pairs. Like the runs of two above, they make no column.
        scripts = Join({scripts, Across(QStringLiteral("x"), x, 700), Across(QStringLiteral("2"), x + 6, 704, 6),
                        Across(QStringLiteral("i"), x + 6, 697, 6)});
    }
    QTest::newRow("superscripts over subscripts") << scripts << false;
    // The positions are those of two vertical columns, 12 apart; only the upright flag tells them
    // from real ones.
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

void TestColumns::readingKind_data()
{
    QTest::addColumn<Chars>("chars");
    QTest::addColumn<QString>("kind");

    // The left block spans 50 to 250 and the right one starts at 270, which leaves a gutter of 20,
    // or 2 em, over all 12 rows.
    QTest::newRow("two columns") << Join({Block(QStringLiteral("L"), 50, 700, 12, 200), Block(QStringLiteral("R"), 270, 700, 12, 200)})
                                 << QStringLiteral("2 columns");
    // The right block starts 6 lower, half the line pitch of 12, so no row of one column shares a
    // baseline with the other.
    QTest::newRow("two columns on baselines of their own")
        << Join({Block(QStringLiteral("L"), 50, 700, 12, 200), Block(QStringLiteral("R"), 270, 694, 11, 200)})
        << QStringLiteral("2 columns");
    QTest::newRow("three columns")
        << Join({Block(QStringLiteral("A"), 50, 700, 10, 130), Block(QStringLiteral("B"), 200, 700, 10, 130),
                 Block(QStringLiteral("C"), 350, 700, 9, 130)})
        << QStringLiteral("3 columns");
    // The heading has 29 characters of 8 and spans 150 to 382, and the page number spans 250 to
    // 275. Both cross the gutter from 250 to 270 without hiding it.
    QTest::newRow("a heading across, a page number under the gutter")
        << Join({Across(QStringLiteral("A heading across both columns"), 150, 730, 16, 8), Block(QStringLiteral("L"), 50, 700, 10, 200),
                 Block(QStringLiteral("R"), 270, 700, 10, 200), Across(QStringLiteral("- 3 -"), 250, 560, 10, 5)})
        << QStringLiteral("2 columns");
    QTest::newRow("one column") << Block(QStringLiteral("P"), 50, 700, 20, 420) << QStringLiteral("lines");
    // Only 4 of the 20 rows are split, against 16 that run across the full width.
    QTest::newRow("columns on a fifth of the page only")
        << Join({Block(QStringLiteral("P"), 50, 700, 16, 420), Block(QStringLiteral("L"), 50, 500, 4, 200),
                 Block(QStringLiteral("R"), 270, 500, 4, 200)})
        << QStringLiteral("lines");

    // Cells aligned row by row: short or ragged, they fill no column.
    Chars table;
    Chars wideTable;
    for (int row = 0; row < 10; ++row) {
        const double y = 700 - 14.0 * row;
        // The cells span 50 to 80, 250 to 275 and 400 to 425, so clear strips run down the whole
        // table. Short cells like these must not turn the strips into gutters.
        table = Join({table, Across(QStringLiteral("Item %1").arg(row), 50, y, 10, 5), Across(QStringLiteral("12.50"), 250, y, 10, 5),
                      Across(QStringLiteral("3 pcs"), 400, y, 10, 5)});
        // Widths cycle through 50, 95, 140 and 185 on the left and 160, 200 and 120 on the right,
        // so both cells have ragged right edges that do not repeat together.
        wideTable = Join({wideTable, Across(Filled(QStringLiteral("Thing"), 50.0 + 45.0 * (row % 4)), 50, y, 10, 5),
                          Across(Filled(QStringLiteral("Notes"), 120.0 + 40.0 * ((row + 1) % 3)), 280, y, 10, 5)});
    }
    Chars spacedCells;
    for (int row = 0; row < 6; ++row) {
        // Cells 180 wide with a strip of 20 between them look like columns; what differs is the
        // row pitch of 24, twice that of the text blocks.
        const double y = 700 - 24.0 * row;
        spacedCells = Join({spacedCells, Across(Filled(QStringLiteral("Choice"), 180), 50, y, 10, 5),
                            Across(Filled(QStringLiteral("Choice"), 180), 250, y, 10, 5)});
    }
    Chars grid;
    for (int row = 0; row < 12; ++row) {
        // row / 2 is an integer division, so the extra 30 comes in after every second row:
        // baselines 700, 688, 646, 634 and so on, 12 within a cell and 42 between cells.
        const double y = 700 - 12.0 * row - 30.0 * (row / 2);  // cells of two lines, set apart
        grid = Join({grid, Across(Filled(QStringLiteral("Cell"), 150), 50, y, 10, 5), Across(Filled(QStringLiteral("Cell"), 150), 220, y, 10, 5),
                     Across(Filled(QStringLiteral("Cell"), 150), 390, y, 10, 5)});
    }
    // Dates two by two, as wide as a column of text and filled: the strip between the two dates
    // splits every row.
    Chars dates;
    for (int row = 0; row < 12; ++row) {
        const double y = 700 - 12.0 * row;
        // The cells span 50 to 100, 110 to 160, 180 to 305 and 320 to 360, on rows at the normal
        // pitch of 12. The gap between the dates is 10, one em.
        dates = Join({dates, Across(QStringLiteral("06/22/2015"), 50, y, 10, 5), Across(QStringLiteral("03/25/2016"), 110, y, 10, 5),
                      Across(QStringLiteral("Maxim Integrated Products"), 180, y, 10, 5), Across(QStringLiteral("San Jose"), 320, y, 10, 5)});
    }
    QTest::newRow("table") << table << QStringLiteral("lines");
    QTest::newRow("table of cells as wide as columns, split row by row") << dates << QStringLiteral("lines");
    QTest::newRow("grid of filled cells set apart row by row") << grid << QStringLiteral("lines");
    QTest::newRow("filled cells in rows spaced apart") << spacedCells << QStringLiteral("lines");
    QTest::newRow("table of wide ragged cells") << wideTable << QStringLiteral("lines");

    Chars form;
    const QStringList labels{QStringLiteral("Name:"), QStringLiteral("Address:"), QStringLiteral("Phone:"), QStringLiteral("Date:")};
    for (int row = 0; row < 8; ++row) {
        const double y = 700 - 24.0 * row;
        form = Join({form, Across(labels.at(row % 4), 50, y, 10, 5), Across(QString(40, u'_'), 150, y, 10, 5)});
    }
    QTest::newRow("form") << form << QStringLiteral("lines");
    // The last 14 lines start at 200 instead of 50 but end at 470 like the first six. The empty
    // area to their left has no text on its far side, so it is no gutter.
    QTest::newRow("a wide indent")
        << Join({Block(QStringLiteral("P"), 50, 700, 6, 420), Block(QStringLiteral("Q"), 200, 628, 14, 270)})
        << QStringLiteral("lines");
    Chars numbered;
    for (int row = 0; row < 12; ++row) {
        const double y = 700 - 12.0 * row;
        // Only rows 0, 3, 6 and 9 carry a number, 1 to 4, at 50 to 60. The items start at 90, and
        // the clear strip before them must not split number from text.
        if (row % 3 == 0)
            numbered = Join({numbered, Across(QStringLiteral("%1.").arg(row / 3 + 1), 50, y, 10, 5)});
        numbered = Join({numbered, Across(Filled(QStringLiteral("Item"), 380), 90, y, 10, 5)});
    }
    QTest::newRow("numbers hanging in an indent") << numbered << QStringLiteral("lines");

    QTest::newRow("vertical columns")
        << Join({Down(QStringLiteral("雪の朝、町はまだ眠っていた。"), 500, 780), Down(QStringLiteral("川の水は冷たく、"), 482.5, 780)})
        << QStringLiteral("vertical");
    // At a step of 9 the squares overlap, and the spaces beside the run sit between its characters
    // in the drawing order. Neither may hide the column.
    QTest::newRow("tight vertical run with the text page's spaces")
        << WithLooseSpaces(Down(QStringLiteral("あのイーハトーヴォのすきとおった風"), 500, 780, 10, 9)) << QStringLiteral("vertical");
    QTest::newRow("tracked vertical run") << Down(QStringLiteral("あのイーハトーヴォのすきとおった風"), 500, 780, 10, 12.5)
                                          << QStringLiteral("vertical");
}

void TestColumns::readingKind()
{
    QFETCH(Chars, chars);
    QFETCH(QString, kind);
    QCOMPARE(ReadingKind(chars), kind);
}

void TestColumns::textColumns_data()
{
    QTest::addColumn<Chars>("chars");
    QTest::addColumn<QString>("expected");

    QStringList left;
    QStringList right;
    // The right block has 4 rows against 6 on the left. The missing rows leave no trace in the
    // expected text, which is simply the left lines followed by the right ones.
    const Chars two = Join({Block(QStringLiteral("L"), 50, 700, 6, 200, &left), Block(QStringLiteral("R"), 270, 700, 4, 200, &right)});
    QTest::newRow("two columns, the right one shorter") << two << (left + right).join(QStringLiteral("\r\n"));

    QStringList a;
    QStringList b;
    QStringList c;
    const Chars three = Join({Block(QStringLiteral("A"), 50, 700, 5, 130, &a), Block(QStringLiteral("B"), 200, 700, 5, 130, &b),
                              Block(QStringLiteral("C"), 350, 700, 5, 130, &c)});
    QTest::newRow("three columns") << three << (a + b + c).join(QStringLiteral("\r\n"));

    // Groups of columns between pieces across: each group's columns in turn, the pieces in
    // their place, the gaps' empty lines as on any page.
    QStringList upperLeft;
    QStringList upperRight;
    QStringList lowerLeft;
    QStringList lowerRight;
    // From the title at 740 to the first rows at 700 the drop of 40 gives one empty line. The
    // heading at 640 and the lower blocks at 628 follow at the pitch of 12 and give none. The note
    // lies 50 below the last rows and gets two, and the page number 30 further down gets one.
    const Chars groups = Join({Across(QStringLiteral("Title across"), 200, 740, 16, 8),
                               Block(QStringLiteral("UL"), 50, 700, 5, 200, &upperLeft), Block(QStringLiteral("UR"), 270, 700, 5, 200, &upperRight),
                               Across(QStringLiteral("Heading across the columns"), 150, 640, 10, 6),
                               Block(QStringLiteral("LL"), 50, 628, 5, 200, &lowerLeft), Block(QStringLiteral("LR"), 270, 628, 5, 200, &lowerRight),
                               Across(QStringLiteral("A note"), 50, 530, 10, 5), Across(QStringLiteral("- 3 -"), 250, 500, 10, 5)});
    QTest::newRow("groups between pieces across")
        << groups
        << (QStringList{QStringLiteral("Title across"), QString()} + upperLeft + upperRight
            + QStringList{QStringLiteral("Heading across the columns")} + lowerLeft + lowerRight
            + QStringList{QString(), QString(), QStringLiteral("A note"), QString(), QStringLiteral("- 3 -")})
               .join(QStringLiteral("\r\n"));
    // A space in the gutter joined the two halves of a row; in columns it belongs to neither.
    Chars spaced = two;
    // The space spans 255 to 265 on the first baseline, inside the gutter from 250 to 270. The
    // expected text is the same as without it.
    spaced.push_back({' ', 255, 700, 255, 265, 698.8, 708.8, true});
    QTest::newRow("a space in the gutter") << spaced << (left + right).join(QStringLiteral("\r\n"));
}

void TestColumns::textColumns()
{
    QFETCH(Chars, chars);
    QFETCH(QString, expected);
    QString text;
    // The function reports whether it read the characters as columns, and the text counts only if
    // it did.
    QVERIFY(AppendTextColumns(chars, text));
    QCOMPARE(text, expected);
}

void TestColumns::twoColumnPageReadsInColumnOrder()
{
    const Document pdf(fixtures::TwoColumnPdf());
    QVERIFY(pdf.document);
    QCOMPARE(pdf.Text(true), fixtures::TwoColumnText());
    // Unasked, each line joins the rows of both columns.
    const QString lines = pdf.Text(false);
    QVERIFY2(lines.contains(QStringLiteral("左の段の一行目です。左の段は上から下右の段の一行目です。右の段も上から下")), qPrintable(lines));
}

void TestColumns::layout_data()
{
    QTest::addColumn<Chars>("chars");
    QTest::addColumn<QString>("expected");

    // The first two columns are 17.5 apart and follow each other directly; the third is 42.5
    // further left, and that gap becomes an empty line.
    QTest::newRow("right to left, a wide gap adds an empty line")
        << Join({Down(QStringLiteral("あい"), 500, 700), Down(QStringLiteral("うえ"), 482.5, 700), Down(QStringLiteral("おか"), 440, 700)})
        << Lines({"あい", "うえ", "", "おか"});
    QTest::newRow("drawn left to right")
        << Join({Down(QStringLiteral("おか"), 465, 700), Down(QStringLiteral("うえ"), 482.5, 700), Down(QStringLiteral("あい"), 500, 700)})
        << Lines({"あい", "うえ", "おか"});
    // The characters arrive as く, き, か with tops at 680, 690 and 700, so the reading order has to
    // come from position and not from drawing.
    QTest::newRow("a column drawn bottom up")
        << Join({Down(QStringLiteral("く"), 500, 680), Down(QStringLiteral("き"), 500, 690), Down(QStringLiteral("か"), 500, 700)})
        << QStringLiteral("かきく");
    // Two em of empty strip between the tiers: the upper tier first, then the lower.
    QTest::newRow("tiers")
        << Join({Down(QStringLiteral("上一"), 500, 800), Down(QStringLiteral("下一"), 500, 760), Down(QStringLiteral("上二"), 480, 800),
                 Down(QStringLiteral("下二"), 480, 760)})
        << Lines({"上一", "上二", "", "下一", "下二"});
    // The note is drawn first and its box reaches up to 670.8, just past the first column's foot
    // at 670. It still has to come last.
    QTest::newRow("a note close under the columns comes after them")
        << Join({Across(QStringLiteral("注記あり"), 440, 662), Down(QStringLiteral("あいう"), 500, 700), Down(QStringLiteral("えお"), 482.5, 700)})
        << Lines({"あいう", "えお", "注記あり"});
    QTest::newRow("a tight run joins without the text page's spaces")
        << WithLooseSpaces(Down(QStringLiteral("あのイーハトーヴォ"), 500, 700, 10, 9)) << QStringLiteral("あのイーハトーヴォ");
    QTest::newRow("a tracked run too")
        << WithLooseSpaces(Down(QStringLiteral("あのイーハトーヴォ"), 500, 700, 10, 13)) << QStringLiteral("あのイーハトーヴォ");
    // The first three tops are 700, 691 and 682, a step of 9. The next character is at 665, a step
    // of 17, and that difference is what makes the space.
    QTest::newRow("a step wider than the column's usual one is a space")
        << Join({Down(QStringLiteral("春夏秋"), 500, 700, 10, 9), Down(QStringLiteral("冬雪"), 500, 665, 10, 9)})
        << QStringLiteral("春夏秋 冬雪");
    // Three characters of 16 reach from 760 down to 712 and the body starts at 710 on the same
    // centre. The change of size ends the line even though the gap is only 2.
    QTest::newRow("a heading in another size above a column")
        << Join({Down(QStringLiteral("見出し"), 500, 760, 16), Down(QStringLiteral("本文の列です"), 500, 710), Down(QStringLiteral("次の列"), 482.5, 760)})
        << Lines({"見出し", "本文の列です", "次の列"});
    // The digits are 5 wide each and share a box from 495 to 505 and 680 to 690, exactly the
    // square between the two characters of the column, so they read as one step of it.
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
    // Called without the last argument, the function must give the same text as with column
    // reading switched off.
    ExtractPdfText(pdf.document.get(), lines, starts);
    QCOMPARE(pdf.Text(false), lines);
    // Each expected line takes one character from each column it meets, from left to right, which
    // is the wrong order for reading but the agreed one in this mode.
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
    // Pages are joined by two CR LF pairs, four units, so the second page starts at the length of
    // the first page's text plus 4.
    QCOMPARE(text, vertical + QStringLiteral("\r\n\r\n") + horizontal);
    QCOMPARE(starts, (QList<int>{0, int(vertical.size()) + 4}));

    // The same list is overwritten here. Only its size is compared, since the line rebuild changes
    // the length of the first page.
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
    // No expected text is needed: when no column shape is found, both modes must give the same
    // line reading.
    QCOMPARE(document.Text(true), document.Text(false));
}

void TestColumns::turnedVerticalPageReadsAsShown()
{
    // Columns drawn on their side on a page whose /Rotate stands them upright again.
    japanesepdf::Page page;
    page.rotate = 270;
    page.drawnUpright = true;
    page.runs = japanesepdf::Columns({QStringLiteral("横長の頁の縦の列"), QStringLiteral("二つ目の列です")}, 700, 500);
    const Document pdf(japanesepdf::Build({page}));
    QVERIFY(pdf.document);
    QCOMPARE(pdf.Text(true), Lines({"横長の頁の縦の列", "二つ目の列です"}));
}

namespace {

// A newsletter's column: headings set larger, each followed by body lines of 20 characters.
struct HeadedColumn {
    // The same text twice: runs are what gets drawn, with position and size, and lines are what
    // the column should read as.
    QList<japanesepdf::Run> runs;
    QStringList lines;
};

HeadedColumn Headed(const QStringList& headings, const QString& body, double x, double top, int linesEach)
{
    HeadedColumn column;
    double y = top;
    // The counter runs on across headings, so every body line of a column is unique; with two
    // headings of 6 lines each it goes from 00 to 11.
    int n = 0;
    for (const QString& heading : headings) {
        column.runs.append({heading, x, y, 18, japanesepdf::Direction::Horizontal});
        column.lines.append(heading);
        y -= 22;
        for (int k = 0; k < linesEach; ++k, ++n) {
            // Padding to two digits gives every body line the same length, which keeps the
            // column's right edge straight.
            const QString line = body.arg(n, 2, 10, QLatin1Char('0'));
            column.runs.append({line, x, y, 10, japanesepdf::Direction::Horizontal});
            column.lines.append(line);
            y -= 14;
        }
        // With top 780 and 6 lines, the first heading is at 780, its body runs from 758 to 688,
        // and this extra 8 puts the second heading at 666.
        y -= 8;
    }
    return column;
}

}  // namespace

void TestColumns::headedColumnsReadInColumnOrder()
{
    const HeadedColumn left = Headed({QStringLiteral("地域のお知らせ"), QStringLiteral("図書館だより")},
                                     QStringLiteral("左の段の本文、その%1行目です。左の段"), 50, 780, 6);
    // Starting 7 lower, half the body pitch of 14, and with 7 lines per heading, this column
    // shares neither baselines nor heading heights with the left one.
    const HeadedColumn right = Headed({QStringLiteral("行事の予定"), QStringLiteral("編集後記")},
                                      QStringLiteral("右の段の本文、その%1行目です。右の段"), 242, 773, 7);
    japanesepdf::Page page;
    page.runs = left.runs + right.runs;
    const Document pdf(japanesepdf::Build({page}));
    QVERIFY(pdf.document);
    // The gutter is 1.2 em of the text: narrower than the word gap of a heading beside it.
    QCOMPARE(pdf.Text(true), (left.lines + right.lines).join(QStringLiteral("\r\n")));
    // Without its headings the same page read so before.
    japanesepdf::Page bare;
    for (const japanesepdf::Run& run : page.runs) {
        // Body lines are set in size 10 and headings in 18, so the size alone sorts them.
        if (run.size == 10)
            bare.runs.append(run);
    }
    const Document plain(japanesepdf::Build({bare}));
    // Each left body line holds 左の段 twice, at its start and its end, and there are 2 x 6 = 12 such
    // lines.
    QCOMPARE(plain.Text(true).count(QStringLiteral("左の段")), 2 * 12);
    QVERIFY(plain.Text(true).startsWith(QStringLiteral("左の段の本文、その00行目です。左の段\r\n左の段の本文、その01")));
}

void TestColumns::tiersOfColumnsReadTierByTier()
{
    // A gazette's page: two tiers of solid columns, 8 units a character, set one glyph at a
    // time; the tiers meet at a strip two thirds of an em high, less than the gap that ends a
    // band elsewhere. The font gives brackets boxes far lower than an em.
    const QStringList upper = {QStringLiteral("政令第百四十九号を定める"), QStringLiteral("内閣は「道路交通法」の"),
                               QStringLiteral("一部を改正する（平成十九"), QStringLiteral("年法律第九十号）施行に伴"),
                               QStringLiteral("い、この政令を制定する。")};
    const QStringList lower = {QStringLiteral("第十六条中「第二号」を削"), QStringLiteral("り、第三号を第二号とする"),
                               QStringLiteral("（委託できない事務）第十"), QStringLiteral("七条の二を改める。以上")};
    japanesepdf::Page page;
    // Columns run from right to left, 12 apart, or 1.5 em at size 8. The fifth upper column, at
    // 452, has no lower column beneath it.
    for (qsizetype k = 0; k < upper.size(); ++k)
        page.runs.append({upper.at(k), 500 - 12.0 * double(k), 780, 8, japanesepdf::Direction::Stacked});
    for (qsizetype k = 0; k < lower.size(); ++k)
        page.runs.append({lower.at(k), 500 - 12.0 * double(k), 679, 8, japanesepdf::Direction::Stacked});
    const Document pdf(japanesepdf::Build({page}, false));
    QVERIFY(pdf.document);
    // Had the tiers been merged, the first upper column would run on into the first lower one.
    // Unlike the tiers two em apart in layout_data, these are joined without an empty line.
    QCOMPARE(pdf.Text(true), (upper + lower).join(QStringLiteral("\r\n")));
}

KORVATELLE_CORE_TEST_MAIN(TestColumns)
#include "tst_columns.moc"
