/*
 * Checks that JapaneseUiFont() keeps a desktop font that can write Japanese and replaces a Latin
 * one, with the point size unchanged.
 */
#include "platform/uifont.h"
#include "tests/support/testmain.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

class TestUiFont : public QObject {
    Q_OBJECT

private slots:
    void desktopFont_data();
    void desktopFont();
};

void TestUiFont::desktopFont_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a Japanese face stays") << QStringLiteral("IPAMincho") << QStringLiteral("IPAMincho");
    QTest::newRow("a Latin face gives way") << QStringLiteral("DejaVu Sans") << QStringLiteral("Noto Sans CJK JP");
}

void TestUiFont::desktopFont()
{
    QFETCH(QString, desktop);
    QFETCH(QString, expected);
    // Both faces must be installed: Qt would silently substitute another family, and the
    // comparison would test that one.
    for (const QString& family : {desktop, expected}) {
        if (!QFontDatabase::hasFamily(family))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(family)));
    }
    QFont font(desktop);
    font.setPointSize(11);
    const QFont chosen = JapaneseUiFont(font);
    // QFontInfo names the family really used; QFont::family() would just echo the request.
    QCOMPARE(QFontInfo(chosen).family(), expected);
    QCOMPARE(chosen.pointSize(), 11);
    QVERIFY(QFontDatabase::writingSystems(QFontInfo(chosen).family()).contains(QFontDatabase::Japanese));
}

KORVATELLE_GUI_TEST_MAIN(TestUiFont)
#include "tst_uifont.moc"
