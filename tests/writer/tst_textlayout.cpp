/*
 * Checks how text is split into lines, wrapped to a width and placed on pages. LayoutLines gets a
 * text and a TextMeasure, or a null pointer to split at line ends only; PageLines also gets the
 * room a line may fill before it wraps. Fixed measures with round numbers test the breaking rules
 * by themselves, while FontTextMeasure and PageTextMeasure bring in the widths of the real fonts.
 * Those two read the font bytes that initTestCase loads into m_font before the tests run. The
 * _data slots hold the rows that the slots of the same name fetch column by column.
 */
#include "writer/fonttextmeasure.h"
#include "writer/pagetextmeasure.h"
#include "writer/textlayout.h"
#include "writer/writetextpdf.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/testmain.h"

#include <QFile>

namespace {

// Every code point 16 pixels wide, except U+2588 (█), which is wider than any line; tab stops
// every 64 pixels.
class FixedMeasure : public TextMeasure {
public:
    // Counts code points, not UTF-16 units: a surrogate pair adds 16 once, where counting units
    // would give 32.
    int Width(QStringView text) const override
    {
        int width = 0;
        for (char32_t c : text.toUcs4())
            width += c == 0x2588 ? 1000 : 16;
        return width;
    }
    // Room for 41 characters (656) but not 42 (672), the same numbers a full-width character gives
    // at 96 dpi.
    int WrapLimit() const override { return 660; }
    int TabInterval() const override { return 64; }
};

// Widths near the top of int: two characters together exceed it.
class HugeMeasure : public TextMeasure {
public:
    // One character (1,600,000,000) is within the limit of 2,000,000,000. Two come to
    // 3,200,000,000, past the 2,147,483,647 a 32-bit int holds, so a total kept in int could turn
    // negative and seem to fit.
    int Width(QStringView text) const override { return int(text.toUcs4().size()) * 1600000000; }
    int WrapLimit() const override { return 2000000000; }
    int TabInterval() const override { return 2000000000; }
};

const QString kFullWidth = QStringLiteral("あ");
// A character outside the Basic Multilingual Plane: one code point, but two UTF-16 units in the
// QString, so a break by index could fall inside it.
const QString kPair = QString::fromUcs4(U"\U00020B9F");

}  // namespace

// Qt Test calls the private slots by name through the meta-object, so a _data slot must keep the
// name of its test plus the suffix; if only one of the two is renamed, the test loses its rows.
class TestTextLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void textLines_data();
    void textLines();
    void mulDivRoundsToNearest_data();
    void mulDivRoundsToNearest();
    void measuresScreenPixels_data();
    void measuresScreenPixels();
    void a4WrapsAtTheMeasuredLimit();
    void a4KeepsAnExactFitOnOneLine();
    void a4WrapsHalfWidthLatinAtItsOwnWidth();
    void a4NeverSplitsSurrogatePairs();
    void a4KeepsAnOverwidePieceAlone();
    void a4WidthsBeyondIntStillWrap();
    void a4TabReachesTheNextStop_data();
    void a4TabReachesTheNextStop();
    void measuresTabsAndFallbackCharactersInTheirFaces_data();
    void measuresTabsAndFallbackCharactersInTheirFaces();
    void a4WrapsFallbackCharactersAtTheirOwnWidth();
    void a4KeepsJapaneseLineBreakingRules_data();
    void a4KeepsJapaneseLineBreakingRules();
    void normalLayoutWrapsOnlyLinesThatLeaveThePage_data();
    void normalLayoutWrapsOnlyLinesThatLeaveThePage();
    void baselinesInSinglePrecision();

private:
    // The bytes of the fixture font, filled once in initTestCase and only read after that, so the
    // tests do not depend on each other's order.
    QByteArray m_font;
};

void TestTextLayout::initTestCase()
{
    QFile file(FixtureFontPath());
    // A skip here skips the whole class, even the tests that use only the fixed measures.
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("the IPA Mincho font package is not installed");
    m_font = file.readAll();
}

void TestTextLayout::textLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // The number of lines is one more than the number of LFs, so a text with none, even an empty
    // one, still gives one line.
    QTest::newRow("empty text is one empty line") << QString() << QStringList{QString()};
    QTest::newRow("LF ends a line") << QStringLiteral("a\nb") << QStringList{"a", "b"};
    QTest::newRow("final LF makes a final empty line") << QStringLiteral("a\n") << QStringList{"a", ""};
    // The CR goes and the LF splits, so two CR LF pairs in a row leave an empty line between them.
    QTest::newRow("CR LF as LF") << QStringLiteral("a\r\n\r\nb") << QStringList{"a", "", "b"};
    // A CR without an LF ends no line: "ab", "cd" and the three CRs around them become the single
    // line "abcd".
    QTest::newRow("lone CR deleted, text joins") << QStringLiteral("ab\rcd\r\r") << QStringList{"abcd"};
    QTest::newRow("TAB and form feed kept") << QStringLiteral("a\tb\fc") << QStringList{"a\tb\fc"};
    // At 16 pixels a character this would take five lines; without a measure nothing wraps.
    QTest::newRow("200 characters stay one line") << kFullWidth.repeated(200) << QStringList{kFullWidth.repeated(200)};
}

void TestTextLayout::textLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // The null measure turns wrapping off, leaving only the handling of line ends to be compared.
    QCOMPARE(LayoutLines(text, nullptr), lines);
}

void TestTextLayout::mulDivRoundsToNearest_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("result");
    QTest::newRow("495 pt at 96 dpi") << 495 << 96 << 72 << 660;
    QTest::newRow("495 pt at 120 dpi") << 495 << 120 << 72 << 825;
    QTest::newRow("495 pt at 144 dpi") << 495 << 144 << 72 << 990;
    QTest::newRow("495 pt at 110 dpi rounds up") << 495 << 110 << 72 << 756;  // 756.25
    QTest::newRow("12 pt at 100 dpi rounds down") << 12 << 100 << 72 << 17;  // 16.67
    // 5 x 1 / 2 is 2.5 and gives 3; the next row, -2.5, gives -3 and not -2, so adding a half and
    // rounding down would not do for negative numbers.
    QTest::newRow("half rounds away from zero") << 5 << 1 << 2 << 3;
    QTest::newRow("negative half") << -5 << 1 << 2 << -3;
    // The product, 6,000,000,000, does not fit in 32 bits though the result does, so the
    // multiplication needs a wider type.
    QTest::newRow("no overflow") << 2000000000 << 3 << 4 << 1500000000;
    // A zero denominator is answered with -1 instead of a division, which would be undefined.
    QTest::newRow("zero denominator") << 1 << 1 << 0 << -1;
}

void TestTextLayout::mulDivRoundsToNearest()
{
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, result);
    QCOMPARE(MulDiv(number, numerator, denominator), result);
}

// The font is 12 points and the text width 495 points, both turned into whole pixels: at 110 dpi
// 12 x 110 / 72 = 18.33 gives 18, and 756.25 gives 756.
void TestTextLayout::measuresScreenPixels_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("fullWidth");
    QTest::addColumn<int>("limit");
    QTest::newRow("96 dpi") << 96 << 16 << 660;
    QTest::newRow("110 dpi") << 110 << 18 << 756;
    QTest::newRow("120 dpi") << 120 << 20 << 825;
    QTest::newRow("144 dpi") << 144 << 24 << 990;
    // A resolution of 0 would make widths and limit zero; it measures as 96 dpi does.
    QTest::newRow("below 1 counts as 96") << 0 << 16 << 660;
}

void TestTextLayout::measuresScreenPixels()
{
    QFETCH(int, dpi);
    QFETCH(int, fullWidth);
    QFETCH(int, limit);
    const FontTextMeasure measure(m_font, dpi);
    QVERIFY(measure.IsValid());
    QCOMPARE(measure.WrapLimit(), limit);
    QCOMPARE(measure.Width(kFullWidth), fullWidth);
    // Three characters measure three times the rounded width of one, so rounding does not drift
    // along a line.
    QCOMPARE(measure.Width(QStringLiteral("日本語")), 3 * fullWidth);
    QCOMPARE(measure.Width(QString()), 0);
}

void TestTextLayout::a4WrapsAtTheMeasuredLimit()
{
    // 41 x 16 = 656 fits in 660 pixels, 42 x 16 = 672 does not.
    const FontTextMeasure measure(m_font, 96);
    // 200 characters make four lines of 41 and one of 36. The two LFs then give one empty line,
    // and wrapping starts afresh for the last 41, which fit.
    const QStringList lines = LayoutLines(kFullWidth.repeated(200) + QStringLiteral("\n\n") + kFullWidth.repeated(41), &measure);
    QCOMPARE(lines, (QStringList{kFullWidth.repeated(41), kFullWidth.repeated(41), kFullWidth.repeated(41),
                                 kFullWidth.repeated(41), kFullWidth.repeated(36), QString(), kFullWidth.repeated(41)}));
}

void TestTextLayout::a4KeepsAnExactFitOnOneLine()
{
    // At 110 dpi 42 full-width characters measure 756 pixels, the limit itself.
    const FontTextMeasure measure(m_font, 110);
    // Guards the case itself: unless the 42 characters measure exactly the limit (42 x 18 = 756),
    // the next two checks would say nothing about an exact fit.
    QCOMPARE(measure.Width(kFullWidth.repeated(42)), measure.WrapLimit());
    QCOMPARE(LayoutLines(kFullWidth.repeated(42), &measure), QStringList{kFullWidth.repeated(42)});
    QCOMPARE(LayoutLines(kFullWidth.repeated(43), &measure), (QStringList{kFullWidth.repeated(42), kFullWidth}));
}

void TestTextLayout::a4WrapsHalfWidthLatinAtItsOwnWidth()
{
    // Latin letters of IPA Mincho are 8 pixels wide at 96 dpi: 82 fit, and a space at the break
    // begins the next line.
    const FontTextMeasure measure(m_font, 96);
    QCOMPARE(measure.Width(QStringLiteral("A")), 8);
    // 82 letters take 656 pixels and the space would bring them to 664, over 660. The space is
    // kept at the start of the next line, not dropped, so the lines joined still give the text.
    const QString text = QStringLiteral("x").repeated(82) + QStringLiteral(" y");
    QCOMPARE(LayoutLines(text, &measure), (QStringList{QStringLiteral("x").repeated(82), QStringLiteral(" y")}));
}

void TestTextLayout::a4NeverSplitsSurrogatePairs()
{
    const FixedMeasure measure;
    // With 41 characters to a line the break moves through the pairs: 38 kana and three pairs just
    // fit, 39 and 40 break between pairs, 41 breaks before the first pair, and 42 breaks among the
    // kana.
    for (int before = 38; before <= 42; ++before) {
        const QString line = kFullWidth.repeated(before) + kPair.repeated(3);
        const QStringList lines = LayoutLines(line, &measure);
        // The lines put together must give the text back, so no character is lost or doubled at a
        // break.
        QCOMPARE(lines.join(QString()), line);
        for (const QString& l : lines) {
            QVERIFY2(!l.back().isHighSurrogate() && !l.front().isLowSurrogate(), qPrintable(QString::number(before)));
            QVERIFY(measure.Width(l) <= 660);
        }
    }
    // A high surrogate at the end of a line is a piece of its own.
    QCOMPARE(LayoutLines(QStringLiteral("a") + QChar(0xD842), &measure), QStringList{QStringLiteral("a") + QChar(0xD842)});
}

void TestTextLayout::a4KeepsAnOverwidePieceAlone()
{
    const FixedMeasure measure;
    // At 1000 pixels the block fits no line, yet it must go somewhere: it takes a line of its own,
    // and the text on either side is not joined to it.
    QCOMPARE(LayoutLines(QStringLiteral("ab█cd██"), &measure),
             (QStringList{QStringLiteral("ab"), QStringLiteral("█"), QStringLiteral("cd"), QStringLiteral("█"),
                          QStringLiteral("█")}));
    // No empty line comes before a block that starts the text, nor after one that ends it.
    QCOMPARE(LayoutLines(QStringLiteral("█"), &measure), QStringList{QStringLiteral("█")});
}

void TestTextLayout::a4WidthsBeyondIntStillWrap()
{
    const HugeMeasure measure;
    QCOMPARE(LayoutLines(QStringLiteral("abc"), &measure),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

void TestTextLayout::a4TabReachesTheNextStop_data()
{
    // 16 pixels a character, tab stops every 64, lines of 660.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("lines");
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    // The "a" ends at 16 and the tab runs on to 64, which is 48 pixels. 37 letters then reach 656,
    // and the 38th would reach 672.
    QTest::newRow("a tab after one character is three cells wide")
        << QStringLiteral("a\t") + b.repeated(38) << QStringList{QStringLiteral("a\t") + b.repeated(37), b};
    // 36 letters end at 576 and the tab at 640, so "b" still fits at 656 and "c" does not.
    QTest::newRow("a tab reaching the last stop fits")
        << a.repeated(36) + QStringLiteral("\tbc") << QStringList{a.repeated(36) + QStringLiteral("\tb"), QStringLiteral("c")};
    // 40 letters end at 640, already a stop, so the tab would run to 704. On the next line it is
    // measured again from the left edge: 64, and 37 letters reach 656.
    QTest::newRow("a tab past the limit begins the next line, a whole interval wide")
        << a.repeated(40) + QStringLiteral("\t") + b.repeated(38)
        << QStringList{a.repeated(40), QStringLiteral("\t") + b.repeated(37), b};
    QTest::newRow("tabs at the stops") << QStringLiteral("\t").repeated(10) + QStringLiteral("aa")
                                       << QStringList{QStringLiteral("\t").repeated(10) + a, a};
}

void TestTextLayout::a4TabReachesTheNextStop()
{
    QFETCH(QString, line);
    QFETCH(QStringList, lines);
    const FixedMeasure measure;
    QCOMPARE(LayoutLines(line, &measure), lines);
}

void TestTextLayout::measuresTabsAndFallbackCharactersInTheirFaces_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("tabInterval");
    QTest::addColumn<int>("narrow");  // U+0128, 776/2048 em in IPAmj Mincho
    QTest::newRow("96 dpi") << 96 << 64 << 6;
    QTest::newRow("144 dpi") << 144 << 96 << 9;
}

// Tab stops are eight of the measuring font's half-width cells; a character IPA Mincho lacks
// measures as IPAmj Mincho draws it, and as IPA Mincho's full-width box without a fallback.
void TestTextLayout::measuresTabsAndFallbackCharactersInTheirFaces()
{
    QFETCH(int, dpi);
    QFETCH(int, tabInterval);
    QFETCH(int, narrow);
    QFile file(MinchoFont().fallbackPath);
    // Skips this test alone, unlike the check in initTestCase; the others do not need the fallback
    // font.
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("the IPAmj Mincho font package is not installed");
    const QByteArray fallback = file.readAll();
    const FontTextMeasure alone(m_font, dpi);
    const FontTextMeasure measure(m_font, dpi, fallback);
    const int fullWidth = MulDiv(12, dpi, 72);
    QCOMPARE(measure.TabInterval(), tabInterval);
    QCOMPARE(measure.Width(QStringLiteral(" ")) * 8, tabInterval);
    // 776/2048 of a 16-pixel em is 6.06, giving 6; at 144 dpi the em is 24 pixels and 9.09 gives
    // 9.
    QCOMPARE(measure.Width(QStringLiteral("Ĩ")), narrow);
    QCOMPARE(alone.Width(QStringLiteral("Ĩ")), fullWidth);
    QCOMPARE(measure.Width(QString::fromUcs4(U"\U00020BB7")), fullWidth);
    // What IPA Mincho has is measured in it: its Latin is half-width, IPAmj Mincho's is not.
    QCOMPARE(measure.Width(QStringLiteral("A")), fullWidth / 2);
    // A private use code point still takes a full cell, so it cannot vanish from the width of a
    // line.
    QCOMPARE(measure.Width(QString::fromUcs4(U"\U0010FFFD")), fullWidth);
}

void TestTextLayout::a4WrapsFallbackCharactersAtTheirOwnWidth()
{
    QFile file(MinchoFont().fallbackPath);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("the IPAmj Mincho font package is not installed");
    const QByteArray fallback = file.readAll();
    // 110 characters of 6 pixels fill the 660 exactly.
    const FontTextMeasure measure(m_font, 96, fallback);
    const QString narrow = QStringLiteral("Ĩ");
    QCOMPARE(LayoutLines(narrow.repeated(111), &measure), (QStringList{narrow.repeated(110), narrow}));
    const QString yoshi = QString::fromUcs4(U"\U00020BB7");
    QCOMPARE(LayoutLines(yoshi.repeated(42), &measure), (QStringList{yoshi.repeated(41), yoshi}));
}

// The limit falls after the 41st character, and each row puts characters there that may not end or
// begin a line. The break then moves back to the nearest allowed place, except that a full stop or
// comma may hang past the limit.
void TestTextLayout::a4KeepsJapaneseLineBreakingRules_data()
{
    // 16 pixels a character, lines of 660: 41 characters fit.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("lines");
    const auto a = [](int n) { return QStringLiteral("あ").repeated(n); };
    QTest::newRow("plain text breaks at the limit") << a(41) + QStringLiteral("いう") << QStringList{a(41), QStringLiteral("いう")};
    // The 42nd character ends at 672, over the limit, but stays: moving it down would begin a line
    // with a full stop.
    QTest::newRow("。 hangs past the limit") << a(41) + QStringLiteral("。い") << QStringList{a(41) + QStringLiteral("。"), QStringLiteral("い")};
    QTest::newRow("、 hangs past the limit") << a(41) + QStringLiteral("、い") << QStringList{a(41) + QStringLiteral("、"), QStringLiteral("い")};
    QTest::newRow("， and ． hang") << a(41) + QStringLiteral("，") + a(41) + QStringLiteral("．x")
                                  << QStringList{a(41) + QStringLiteral("，"), a(41) + QStringLiteral("．"), QStringLiteral("x")};
    QTest::newRow("half-width ｡ hangs") << a(41) + QStringLiteral("｡い") << QStringList{a(41) + QStringLiteral("｡"), QStringLiteral("い")};
    QTest::newRow("。 hung at the end of the line leaves no empty line") << a(41) + QStringLiteral("。") << QStringList{a(41) + QStringLiteral("。")};
    // If the full stop hung, the closing bracket would begin the next line. So neither stays, and
    // the break goes back before the character they follow.
    QTest::newRow("。 before 」 does not hang: both go over with a character")
        << a(40) + QStringLiteral("い。」う") << QStringList{a(40), QStringLiteral("い。」う")};
    QTest::newRow("） pushes the character before it over") << a(40) + QStringLiteral("い）う") << QStringList{a(40), QStringLiteral("い）う")};
    // The first bracket would fit as the 41st character, but the second may not begin a line, so
    // the break steps back over both and takes the character before them along.
    QTest::newRow("」』 push over together") << a(39) + QStringLiteral("い」』う") << QStringList{a(39), QStringLiteral("い」』う")};
    QTest::newRow("「 at the end goes to the next line") << a(40) + QStringLiteral("「い」") << QStringList{a(40), QStringLiteral("「い」")};
    QTest::newRow("（「 both go to the next line") << a(39) + QStringLiteral("（「い") << QStringList{a(39), QStringLiteral("（「い")};
    QTest::newRow("small kana っ") << a(41) + QStringLiteral("って") << QStringList{a(40), QStringLiteral("あって")};
    QTest::newRow("small katakana ャ") << a(41) + QStringLiteral("ャ") << QStringList{a(40), QStringLiteral("あャ")};
    QTest::newRow("prolonged sound mark ー") << a(41) + QStringLiteral("ー") << QStringList{a(40), QStringLiteral("あー")};
    QTest::newRow("iteration mark 々") << a(41) + QStringLiteral("々") << QStringList{a(40), QStringLiteral("あ々")};
    QTest::newRow("？ and ！") << a(41) + QStringLiteral("？！") << QStringList{a(40), QStringLiteral("あ？！")};
    QTest::newRow("middle dot ・") << a(41) + QStringLiteral("・い") << QStringList{a(40), QStringLiteral("あ・い")};
    QTest::newRow("Latin full stop takes its word's last letter along")
        << QStringLiteral("x").repeated(41) + QStringLiteral(".") << QStringList{QStringLiteral("x").repeated(40), QStringLiteral("x.")};
    QTest::newRow("a surrogate pair goes over whole") << a(40) + kPair + QStringLiteral("」")
                                                      << QStringList{a(40), kPair + QStringLiteral("」")};
    // No break is allowed anywhere in the run, so the search back finds nothing; the limit decides
    // (41 and 9), which keeps the line from running on without end.
    QTest::newRow("a run of closing marks with no place to break breaks at the limit")
        << QStringLiteral("ー").repeated(50) << QStringList{QStringLiteral("ー").repeated(41), QStringLiteral("ー").repeated(9)};
    QTest::newRow("an opening bracket alone before the limit breaks at the limit")
        << QStringLiteral("「").repeated(41) + QStringLiteral("い") << QStringList{QStringLiteral("「").repeated(41), QStringLiteral("い")};
}

void TestTextLayout::a4KeepsJapaneseLineBreakingRules()
{
    QFETCH(QString, line);
    QFETCH(QStringList, lines);
    const FixedMeasure measure;
    QCOMPARE(LayoutLines(line, &measure), lines);
    // The normal layout breaks so too, where a line leaves the page.
    QCOMPARE(PageLines(line, measure, 0), lines);
}

void TestTextLayout::normalLayoutWrapsOnlyLinesThatLeaveThePage_data()
{
    // IPA Mincho's kana are one em (1000 thousandths), its Latin half an em. From the left margin
    // to the page's edge there is room for 45.44 em; a wrapped line keeps to the 495-point text
    // width, 41.25 em.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    const auto a = [](int n) { return QStringLiteral("あ").repeated(n); };
    const auto x = [](int n) { return QStringLiteral("x").repeated(n); };
    QTest::newRow("45 kana reach into the right margin and stay") << a(45) << QStringList{a(45)};
    QTest::newRow("46 kana leave the page and wrap at the text width") << a(46) << QStringList{a(41), a(5)};
    // 90 half-width letters are 45 em, inside the 45.44; 91 are 45.5 and wrap. Once wrapped, a
    // line holds 82 letters (41 em), not 90.
    QTest::newRow("90 Latin letters stay") << x(90) << QStringList{x(90)};
    QTest::newRow("91 Latin letters wrap") << x(91) << QStringList{x(82), x(9)};
    QTest::newRow("300 characters take eight lines")
        << a(300) << QStringList{a(41), a(41), a(41), a(41), a(41), a(41), a(41), a(13)};
    QTest::newRow("only the long line of a text wraps") << x(3) + u'\n' + a(50) + QStringLiteral("\r\n") + a(44)
                                                       << QStringList{x(3), a(41), a(9), a(44)};
    QTest::newRow("tabs count to their stops: 5 stops and 25 kana stay")
        << QStringLiteral("\t").repeated(5) + a(25) << QStringList{QStringLiteral("\t").repeated(5) + a(25)};
    // Five stops of 4 em are 20 em, and 26 kana make 46, too many for the page. The first line
    // then takes 21 kana to reach 41 em and leaves 5.
    QTest::newRow("tabs count to their stops: 5 stops and 26 kana wrap")
        << QStringLiteral("\t").repeated(5) + a(26) << QStringList{QStringLiteral("\t").repeated(5) + a(21), a(5)};
    // The line would be over 100 em if the letters after the NUL counted; it stays whole, with
    // those letters still in the string.
    QTest::newRow("what follows a NUL is not shown and does not count")
        << QStringLiteral("a") + QChar(0) + x(200) << QStringList{QStringLiteral("a") + QChar(0) + x(200)};
    // The whole line is 52 em and wraps. The hung full stop ends at 42 em, past the text width but
    // short of the page's edge.
    QTest::newRow("hanging 。 stays on the page") << a(41) + QStringLiteral("。") + a(10)
                                                 << QStringList{a(41) + QStringLiteral("。"), a(10)};
}

void TestTextLayout::normalLayoutWrapsOnlyLinesThatLeaveThePage()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    const PageTextMeasure measure(m_font, {}, {});
    // Fixes the unit, thousandths of an em (1000 for the kana, 500 for the letter); kPageRoom has
    // to be in the same unit for the comparison to mean anything.
    QCOMPARE(measure.Width(QStringLiteral("あx")), 1500);
    QCOMPARE(PageLines(text, measure, kPageRoom), lines);
}

void TestTextLayout::baselinesInSinglePrecision()
{
    QCOMPARE(LineBaseline(1), 773.8900146484375);
    QCOMPARE(LineBaseline(2), 755.8900146484375);
    QCOMPARE(LineBaseline(41), 53.8900146484375);
    // No lines still make one page. A page holds 41 lines, so the 42nd opens the second page and
    // the 83rd the third.
    QCOMPARE(LayoutPageCount(0), 1);
    QCOMPARE(LayoutPageCount(41), 1);
    QCOMPARE(LayoutPageCount(42), 2);
    QCOMPARE(LayoutPageCount(83), 3);
}

// The moc output is included below because the Q_OBJECT class is declared in this source and not
// in a header; without it the class has no meta-object code to link.
KORVATELLE_CORE_TEST_MAIN(TestTextLayout)
#include "tst_textlayout.moc"
