/*
 * Checks where the pages of a text begin: 41 lines fill a page, LF and CR LF end a line, and a
 * lone CR does not.
 */
#include "document/pageindex.h"
#include "tests/support/testmain.h"

class TestPageIndex : public QObject {
    Q_OBJECT

private slots:
    void pageStarts_data();
    void pageStarts();
};

void TestPageIndex::pageStarts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("starts");
    const QString line41 = QStringLiteral("x\n").repeated(40) + QStringLiteral("x");  // 41 lines
    QTest::newRow("empty") << QString() << QList<int>{0};
    QTest::newRow("41 lines") << line41 << QList<int>{0};
    QTest::newRow("42 lines") << line41 + QStringLiteral("\ny") << QList<int>{0, 82};
    // The last LF opens an empty 42nd line, so a page starts at 82, the very end of the text.
    QTest::newRow("41 LF at the end") << QStringLiteral("x\n").repeated(41) << QList<int>{0, 82};
    // 41 lines of 4 units put the c at 164.
    QTest::newRow("CR LF") << QStringLiteral("ab\r\n").repeated(41) + QStringLiteral("c") << QList<int>{0, 164};
    QTest::newRow("lone CR") << QStringLiteral("a\r").repeated(100) << QList<int>{0};
    QTest::newRow("83 lines") << QStringLiteral("x\n").repeated(82) + QStringLiteral("z") << QList<int>{0, 82, 164};
}

void TestPageIndex::pageStarts()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, starts);
    QCOMPARE(TextPageStarts(text), starts);
}

KORVATELLE_CORE_TEST_MAIN(TestPageIndex)
#include "tst_pageindex.moc"
