/*
 * Checks the file name suggested for a text against a table that gives a plain and an A4 name for
 * the same text. names_data() fills the rows and names() runs once per row. The expected names fix
 * the order of work: the first line is taken and trimmed, forbidden characters become underscores,
 * an empty rest becomes "document", and the name is cut to 100 UTF-16 units before the suffix is
 * added.
 */
#include "writer/suggestfilename.h"
#include "tests/support/testmain.h"

class TestSuggestFileName : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
};

void TestSuggestFileName::names_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("a4");
    QTest::newRow("first line only") << QStringLiteral("報告書\r\n本文") << QStringLiteral("報告書.pdf")
                                     << QStringLiteral("報告書_A4.pdf");
    QTest::newRow("lone CR ends the line") << QStringLiteral("title\rrest") << QStringLiteral("title.pdf")
                                           << QStringLiteral("title_A4.pdf");
    QTest::newRow("spaces, colon, slash, closing space and full stop")
        << QStringLiteral("  a:b/c .\nx") << QStringLiteral("a_b_c.pdf") << QStringLiteral("a_b_c_A4.pdf");
    QTest::newRow("all nine and a control") << QStringLiteral("\\/:*?\"<>|x\ty") << QStringLiteral("_________x_y.pdf")
                                            << QStringLiteral("_________x_y_A4.pdf");
    QTest::newRow("full-width spaces trimmed") << QStringLiteral("\u3000題名\u3000") << QStringLiteral("題名.pdf")
                                               << QStringLiteral("題名_A4.pdf");
    QTest::newRow("trailing dots and spaces") << QStringLiteral("name. . ..") << QStringLiteral("name.pdf")
                                              << QStringLiteral("name_A4.pdf");
    QTest::newRow("empty text") << QString() << QStringLiteral("document.pdf") << QStringLiteral("document_A4.pdf");
    // The TAB has to be trimmed before characters are replaced: turned into an underscore first,
    // it would give the name "_" and not the fallback.
    QTest::newRow("white space only") << QStringLiteral(" \t \nbody") << QStringLiteral("document.pdf")
                                      << QStringLiteral("document_A4.pdf");
    QTest::newRow("starts with a line break") << QStringLiteral("\r\nbody") << QStringLiteral("document.pdf")
                                              << QStringLiteral("document_A4.pdf");
    QTest::newRow("only dots") << QStringLiteral("...") << QStringLiteral("document.pdf")
                               << QStringLiteral("document_A4.pdf");
    // The limit of 100 applies to the name alone; ".pdf" or "_A4.pdf" comes on top of it.
    QTest::newRow("150 characters keep 100") << QStringLiteral("あ").repeated(150)
                                             << QStringLiteral("あ").repeated(100) + QStringLiteral(".pdf")
                                             << QStringLiteral("あ").repeated(100) + QStringLiteral("_A4.pdf");
    // The text has 102 units and the first 100 end in the space, which stays because nothing is
    // trimmed after the cut.
    QTest::newRow("cut after trimming may end in a space")
        << QStringLiteral("x").repeated(99) + QStringLiteral(" yz") << QStringLiteral("x").repeated(99) + QStringLiteral(" .pdf")
        << QStringLiteral("x").repeated(99) + QStringLiteral(" _A4.pdf");
    // The pair fills units 100 and 101, so a plain cut at 100 would keep half of it; the name
    // stops at 99 instead.
    const QString pair = QString::fromUcs4(U"\U00020B9F");
    QTest::newRow("cut never halves a surrogate pair")
        << QStringLiteral("x").repeated(99) + pair + QStringLiteral("y") << QStringLiteral("x").repeated(99) + QStringLiteral(".pdf")
        << QStringLiteral("x").repeated(99) + QStringLiteral("_A4.pdf");
}

void TestSuggestFileName::names()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QFETCH(QString, a4);
    QCOMPARE(SuggestFileName(text, false), normal);
    QCOMPARE(SuggestFileName(text, true), a4);
}

KORVATELLE_CORE_TEST_MAIN(TestSuggestFileName)
#include "tst_suggestfilename.moc"
