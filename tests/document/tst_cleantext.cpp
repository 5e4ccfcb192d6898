/*
 * Checks the clean-up of text that has been read: dropping control and invisible characters,
 * moving page starts along with the text, and turning line breaks into CR LF. CleanText works in
 * place and, given a list of offsets, shifts them to match the shortened text. EditorText combines
 * clean-up and line breaks, and its rows fix the result as if breaks were settled before
 * characters are removed. Offsets count UTF-16 units, as QString does.
 */
#include "document/cleantext.h"
#include "document/editortext.h"
#include "tests/support/testmain.h"

class TestCleanText : public QObject {
    Q_OBJECT

private slots:
    void cleanText_data();
    void cleanText();
    void offsetsFollowTheText_data();
    void offsetsFollowTheText();
    void normalizeLineBreaks();
    void editorText_data();
    void editorText();
    void blankText();
};

void TestCleanText::cleanText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mixed") << QStringLiteral(u"a\u0007b\tc\u200Bd\uFEFFe") << QStringLiteral(u"ab\tcde");
    // QStringLiteral takes its length from the array, so the leading U+0000 is part of the input
    // and does not end it.
    QTest::newRow("c0 except tab lf cr") << QStringLiteral(u"\u0000\u0001\u0008\u000B\u000C\u000E\u001F\t\n\r")
                                         << QStringLiteral(u"\t\n\r");
    QTest::newRow("variation selectors") << QStringLiteral(u"葛\uFE00x\uFE0Fy") << QStringLiteral(u"葛xy");
    QTest::newRow("kept units") << QStringLiteral(u"\u007F\u0085\u00AD\u200C\u200D") << QStringLiteral(u"\u007F\u0085\u00AD\u200C\u200D");
    // Tests the neighbours of each removed range: U+200A and U+200C stay around U+200B, U+FDFF and
    // U+FE10 around U+FE00 to U+FE0F, and U+FEFE and U+FF00 around U+FEFF. A bound wrong by one
    // fails here.
    QTest::newRow("next to the removed ranges") << QStringLiteral(u"\u001F \u200A\u200B\u200C\uFDFF\uFE00\uFE0F\uFE10\uFEFE\uFEFF\uFF00")
                                                << QStringLiteral(u" \u200A\u200C\uFDFF\uFE10\uFEFE\uFF00");
    QTest::newRow("surrogate pair") << QStringLiteral(u"\U00020B9F\u0007") << QStringLiteral(u"\U00020B9F");
    QTest::newRow("nothing removed") << QStringLiteral(u"plain") << QStringLiteral(u"plain");
    QTest::newRow("all removed") << QStringLiteral(u"\u0001\u200B") << QString();
}

void TestCleanText::cleanText()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    CleanText(input);
    QCOMPARE(input, expected);
}

// Page starts recorded before the clean-up must still point at their pages' first characters.
void TestCleanText::offsetsFollowTheText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("nothing removed") << QStringLiteral("ab\r\ncd") << QList<int>{0, 4} << QList<int>{0, 4};
    QTest::newRow("removed before a start") << QStringLiteral(u"a\u200Bb\r\ncd") << QList<int>{0, 5} << QList<int>{0, 4};
    // The offset points at the removed U+FEFF itself. Nothing before it goes, so 4 stays and now
    // finds c.
    QTest::newRow("a start on a removed unit") << QStringLiteral(u"ab\r\n\uFEFFcd") << QList<int>{0, 4} << QList<int>{0, 4};
    // Before offsets 0, 4 and 9 lie 0, 1 and 3 removed units, which gives 0, 3 and 6, the places
    // of a, b and c in the cleaned text.
    QTest::newRow("removed runs on every page") << QStringLiteral(u"\u0001a\r\n\u200B\u200Bb\r\n\uFE0Fc")
                                                << QList<int>{0, 4, 9} << QList<int>{0, 3, 6};
    // A start may equal the text length and may repeat: both 2s become 1, the new length.
    QTest::newRow("empty pages at the end") << QStringLiteral(u"a\u0007") << QList<int>{0, 2, 2} << QList<int>{0, 1, 1};
}

void TestCleanText::offsetsFollowTheText()
{
    QFETCH(QString, input);
    QFETCH(QList<int>, offsets);
    QFETCH(QList<int>, expected);
    // The copy is cleaned without offsets, to show that passing them does not change the resulting
    // text.
    QString cleaned = input;
    CleanText(cleaned);
    CleanText(input, offsets);
    QCOMPARE(input, cleaned);
    QCOMPARE(offsets, expected);
}

void TestCleanText::normalizeLineBreaks()
{
    QCOMPARE(NormalizeLineBreaks(QStringLiteral("a\rb\nc\r\nd")), QStringLiteral("a\r\nb\r\nc\r\nd"));
    // A CR directly before an LF makes one break with it, so this reads as CR, CR LF, LF: three
    // breaks, not four.
    QCOMPARE(NormalizeLineBreaks(QStringLiteral("\r\r\n\n")), QStringLiteral("\r\n\r\n\r\n"));
    QCOMPARE(NormalizeLineBreaks(QString()), QString());
}

// What the window's editor and korvatelle-text both show for a read text.
void TestCleanText::editorText_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("shown");
    QTest::newRow("every break CR LF") << QStringLiteral("a\rb\nc\r\nd") << QStringLiteral("a\r\nb\r\nc\r\nd");
    // A lone CR and LF around a removed character stay two breaks, as the source showed them.
    QTest::newRow("removed between CR and LF") << QStringLiteral(u"a\r\u200B\nb") << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("controls and variation selectors") << QStringLiteral(u"\u0001\u6F22\uFE00\t") << QStringLiteral(u"\u6F22\t");
    QTest::newRow("empty") << QString() << QString();
}

void TestCleanText::editorText()
{
    QFETCH(QString, read);
    QFETCH(QString, shown);
    QCOMPARE(EditorText(read), shown);
}

void TestCleanText::blankText()
{
    QVERIFY(IsBlankText(QString()));
    // The ideographic space and the no-break space count as blank too, like a null string above.
    QVERIFY(IsBlankText(QStringLiteral(u" \t\r\n\u3000\u00A0")));
    QVERIFY(!IsBlankText(QStringLiteral(u"  x ")));
}

KORVATELLE_CORE_TEST_MAIN(TestCleanText)
#include "tst_cleantext.moc"
