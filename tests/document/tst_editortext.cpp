#include "document/editortext.h"
#include "tests/support/testmain.h"

namespace {

QString Line(qsizetype units)
{
    return QString(units, u'a');
}

}  // namespace

class TestEditorText : public QObject {
    Q_OBJECT

private slots:
    void fitsEditor_data();
    void fitsEditor();
};

// Each limit at its value and one beyond: the strings are built full size, a few tens of MB.
void TestEditorText::fitsEditor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("15,000 units, CR LF, another line") << Line(15000) + crlf + QStringLiteral("b") << true;
    QTest::newRow("15,001 units, CR LF, another line") << Line(15001) + crlf + QStringLiteral("b") << false;
    QTest::newRow("15,000 units, LF, another line") << Line(15000) + QStringLiteral("\nb") << true;
    QTest::newRow("15,001 units, LF, another line") << Line(15001) + QStringLiteral("\nb") << false;
    QTest::newRow("short line, then 15,001 units") << QStringLiteral("b") + crlf + Line(15001) + crlf << false;
    QTest::newRow("last line of 15,000 units") << QStringLiteral("b") + crlf + Line(15000) << true;
    QTest::newRow("last line of 15,001 units") << QStringLiteral("b") + crlf + Line(15001) << false;
    QTest::newRow("15,000 units and a final CR LF") << Line(15000) + crlf << true;
    // Lines are counted between breaks, so 499,999 breaks make 500,000 lines.
    QTest::newRow("500,000 empty lines") << crlf.repeated(499999) << true;
    QTest::newRow("500,001 empty lines") << crlf.repeated(500000) << false;
    QTest::newRow("500,001 lines, LF only") << QStringLiteral("\n").repeated(500000) << false;
    // 400,000 lines of 48 units and CR LF: CR LF counts two units of the whole text.
    const QString units = (Line(48) + crlf).repeated(400000);
    QTest::newRow("20,000,000 units") << units << true;
    QTest::newRow("20,000,001 units") << units + QStringLiteral("a") << false;
}

void TestEditorText::fitsEditor()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QCOMPARE(FitsEditor(text), fits);
}

KORVATELLE_CORE_TEST_MAIN(TestEditorText)
#include "tst_editortext.moc"
