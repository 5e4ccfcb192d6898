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
    // As font configuration names it in the configured language.
    const QString mincho = QFontInfo(QFont(QStringLiteral("IPAMincho"))).family();
    QTest::newRow("a Japanese face stays") << mincho << mincho;
    QTest::newRow("a Latin face gives way") << QStringLiteral("DejaVu Sans") << QStringLiteral("Noto Sans CJK JP");
    // Font configuration resolves it for Japanese to IPA Gothic where that is installed.
    QTest::newRow("a generic name gives way") << QStringLiteral("Sans Serif") << QStringLiteral("Noto Sans CJK JP");
}

void TestUiFont::desktopFont()
{
    QFETCH(QString, desktop);
    QFETCH(QString, expected);
    for (const QString& family : {desktop, expected}) {
        if (family != QLatin1String("Sans Serif") && !QFontDatabase::hasFamily(family))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(family)));
    }
    QFont font(desktop);
    font.setPointSize(11);
    const QFont chosen = JapaneseUiFont(font);
    // Families are named in the configured language: compare with the name the expected one gets.
    QCOMPARE(QFontInfo(chosen).family(), QFontInfo(QFont(expected)).family());
    QCOMPARE(chosen.pointSize(), 11);
    QVERIFY(QFontDatabase::writingSystems(QFontInfo(chosen).family()).contains(QFontDatabase::Japanese));
}

// Font configuration resolves generic names for the language of the locale; a Japanese desktop
// is what resolves "Sans Serif" to a Japanese face.
static const bool kJapaneseFontLanguage = qputenv("FC_LANG", "ja");

KORVATELLE_GUI_TEST_MAIN(TestUiFont)
#include "tst_uifont.moc"
