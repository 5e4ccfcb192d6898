/*
 * Checks the two levels of comparing an old text with a new one: AlignLines pairs up whole lines,
 * and FindChangedSpan finds the stretch that differs within a pair. Alignments are flattened to a
 * short string, so that a row states the full expected sequence and a failure shows it at once.
 * Spans are checked by the text they cut out of each line.
 */
#include "writer/linediff.h"
#include "tests/support/testmain.h"

namespace {

// The steps as letters: = equal, ~ change, - delete, + insert, each with its old and new line.
QString Steps(const QStringList& oldLines, const QStringList& newLines)
{
    QStringList out;
    for (const LineStep& step : AlignLines(oldLines, newLines)) {
        // The kind serves as an index into the string, so the letters must stand in the order of
        // its values: 0 equal, 1 change, 2 delete, 3 insert.
        const char kind = "=~-+"[step.kind];
        out.append(QStringLiteral("%1%2:%3").arg(QLatin1Char(kind)).arg(step.oldLine).arg(step.newLine));
    }
    return out.join(u' ');
}

}  // namespace

class TestLineDiff : public QObject {
    Q_OBJECT

private slots:
    void linesAlign_data();
    void linesAlign();
    void changedSpanTakesWholeWords_data();
    void changedSpanTakesWholeWords();
};

void TestLineDiff::linesAlign_data()
{
    QTest::addColumn<QStringList>("oldLines");
    QTest::addColumn<QStringList>("newLines");
    QTest::addColumn<QString>("steps");
    const QStringList abc = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("same") << abc << abc << "=0:0 =1:1 =2:2";
    QTest::newRow("white space differs only") << QStringList{QStringLiteral("a  b ")} << QStringList{QStringLiteral(" a b")}
                                              << "=0:0";
    QTest::newRow("one changed") << abc << QStringList{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("c")}
                                 << "=0:0 ~1:1 =2:2";
    QTest::newRow("one deleted") << abc << QStringList{QStringLiteral("a"), QStringLiteral("c")} << "=0:0 -1:-1 =2:1";
    QTest::newRow("one inserted") << abc
                                  << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("c")}
                                  << "=0:0 =1:1 +1:2 =2:3";
    QTest::newRow("inserted before all") << abc
                                         << QStringList{QStringLiteral("n"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                         << "+-1:0 =0:1 =1:2 =2:3";
    // A blank line (between two pages' texts) left out of the edit is the one deleted, and a blank
    // line added is the one inserted: the lines of text pair up with each other.
    QTest::newRow("a blank line left out beside a change")
        << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b"), QStringLiteral("c")}
        << QStringList{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("c")} << "=0:0 -1:-1 ~2:1 =3:2";
    QTest::newRow("a blank line added beside a change")
        << abc << QStringList{QStringLiteral("a"), QString(), QStringLiteral("x"), QStringLiteral("c")}
        << "=0:0 +0:1 ~1:2 =2:3";
    // There is no step for a move: the line is deleted at its old place and inserted at the new
    // one.
    QTest::newRow("a line moved") << abc << QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}
                                  << "-0:-1 =1:0 =2:1 +2:2";
}

void TestLineDiff::linesAlign()
{
    QFETCH(QStringList, oldLines);
    QFETCH(QStringList, newLines);
    QFETCH(QString, steps);
    QCOMPARE(Steps(oldLines, newLines), steps);
}

void TestLineDiff::changedSpanTakesWholeWords_data()
{
    QTest::addColumn<QString>("oldLine");
    QTest::addColumn<QString>("newLine");
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QString>("replacement");
    QTest::newRow("a word") << "Hello brave world" << "Hello bold world" << "brave" << "bold";
    // "right" and "left" both end in t, yet the span runs to the end of the word.
    QTest::newRow("across two words") << "Left part right part" << "Left side left part" << "part right" << "side left";
    // The shared start "one t" ends inside a word, so the span goes back to 4 and takes "three" on
    // both sides: old 4 to 13, new 4 to 9.
    QTest::newRow("a word deleted") << "one two three" << "one three" << "two three" << "three";
    // Without spaces a word does not grow to the whole line: only index 4 is replaced, by two
    // characters.
    QTest::newRow("Japanese characters alone") << "日本語の行です" << "日本語の段落です" << "行" << "段落";
    // The pairs share their first unit: the span still takes both.
    QTest::newRow("a pair beyond the BMP") << QStringLiteral("a𠀋b") << QStringLiteral("a𠀌b") << QStringLiteral("𠀋")
                                           << QStringLiteral("𠀌");
    QTest::newRow("the same") << "same" << "same" << "" << "";
}

void TestLineDiff::changedSpanTakesWholeWords()
{
    QFETCH(QString, oldLine);
    QFETCH(QString, newLine);
    QFETCH(QString, replaced);
    QFETCH(QString, replacement);
    const ChangedSpan span = FindChangedSpan(oldLine, newLine);
    // Both lines share from, since the text before it is equal; the ends are exclusive and differ
    // with the lengths. For "brave" to "bold" that is 6 to 11 and 6 to 10. Equal lines must give
    // both ends equal to from, hence two empty strings.
    QCOMPARE(oldLine.mid(span.from, span.oldEnd - span.from), replaced);
    QCOMPARE(newLine.mid(span.from, span.newEnd - span.from), replacement);
}

KORVATELLE_CORE_TEST_MAIN(TestLineDiff)
#include "tst_linediff.moc"
