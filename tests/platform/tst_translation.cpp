/*
 * Checks what InstallQtJapanese() reports and what QCoreApplication::translate() returns
 * afterwards, first for an empty folder, then for Qt's own translations. The order matters: the
 * first test expects the English text, so it runs before a translation has been installed.
 */
#include "platform/translation.h"
#include "tests/support/testmain.h"

#include <QLibraryInfo>
#include <QTemporaryDir>

class TestTranslation : public QObject {
    Q_OBJECT

private slots:
    void missingTranslationChangesNothing();
    void standardTextsBecomeJapanese();
};

void TestTranslation::missingTranslationChangesNothing()
{
    QTemporaryDir empty;
    QVERIFY(!InstallQtJapanese(empty.path()));
    // translate() gives back the source text when no installed translator knows it.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
}

// The texts the save-changes question's buttons and the file dialogs take from Qt.
void TestTranslation::standardTextsBecomeJapanese()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + QStringLiteral("/qtbase_ja.qm")))
        QSKIP("Qt's Japanese translation (qt6-translations-l10n) is not installed");
    QVERIFY(InstallQtJapanese(folder));
    // The mnemonic letter follows in brackets, as the Japanese word has no Y to underline.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("はい(&Y)"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("いいえ(&N)"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("名前を付けて保存"));
}

KORVATELLE_CORE_TEST_MAIN(TestTranslation)
#include "tst_translation.moc"
