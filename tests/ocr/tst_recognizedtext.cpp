/*
 * Checks the two steps that make the final text: TidyPageText cleans what the engine gives for one
 * page, and JoinPages puts pages together and notes where each begins.
 */
#include "ocr/recognizedtext.h"
#include "tests/support/testmain.h"

class TestRecognizedText : public QObject {
    Q_OBJECT

private slots:
    void tidiesTheEnginesPageText_data();
    void tidiesTheEnginesPageText();
    void joinsPagesAsExtractionDoes();
};

void TestRecognizedText::tidiesTheEnginesPageText_data()
{
    QTest::addColumn<QByteArray>("engine");
    QTest::addColumn<QString>("text");
    QTest::newRow("spaces between Japanese characters dropped")
        << QByteArray("今日 は 晴れ  です 。\n") << QStringLiteral("今日は晴れです。");
    // A space goes only when both its neighbours are Japanese; a letter or digit on either side
    // keeps it.
    QTest::newRow("spaces beside Latin kept") << QByteArray("PDF を 2 枚 and more\n")
                                               << QStringLiteral("PDF を 2 枚 and more");
    QTest::newRow("full-width forms count as Japanese") << QByteArray("（ A4 ） と 表\n")
                                                        << QStringLiteral("（ A4 ）と表");
    QTest::newRow("lines joined by CR LF, trailing spaces cut")
        << QByteArray("一行目  \n二行目\n") << QStringLiteral("一行目\r\n二行目");
    QTest::newRow("runs of empty lines become one, none at the ends")
        << QByteArray("\n\n段落一\n\n\n\n段落二\n\n\n") << QStringLiteral("段落一\r\n\r\n段落二");
    // The engine's own CR is not doubled when lines are joined by CR LF, and the form feed leaves
    // no empty line behind.
    QTest::newRow("CR and controls from the engine") << QByteArray("行\r\n次\x0c\n") << QStringLiteral("行\r\n次");
    QTest::newRow("nothing recognised") << QByteArray(" \n\n") << QString();
}

void TestRecognizedText::tidiesTheEnginesPageText()
{
    QFETCH(QByteArray, engine);
    QFETCH(QString, text);
    QCOMPARE(TidyPageText(engine), text);
}

void TestRecognizedText::joinsPagesAsExtractionDoes()
{
    QList<int> starts = {99};
    QCOMPARE(JoinPages({QStringLiteral("一頁"), QString(), QStringLiteral("a\r\nb")}, starts),
             QStringLiteral("一頁\r\n\r\n\r\n\r\na\r\nb"));
    // The first page has 2 characters and the separator 4, so the second starts at 6. That page is
    // empty but keeps its separator, so the third starts at 6 + 0 + 4 = 10.
    QCOMPARE(starts, QList<int>({0, 6, 10}));
    QCOMPARE(JoinPages({}, starts), QString());
    QVERIFY(starts.isEmpty());
}

KORVATELLE_CORE_TEST_MAIN(TestRecognizedText)
#include "tst_recognizedtext.moc"
