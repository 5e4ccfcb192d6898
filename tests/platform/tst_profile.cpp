/*
 * Checks that the window placement and the last folder survive a write and a read through
 * QSettings, and how a dialog's start folder is chosen. initTestCase() sends the settings into
 * m_dir before anything is read or written. The slots run in order of declaration and share one
 * settings file: lastFolderRoundTrip() expects the 16 bytes that placementRoundTrip() stored.
 */
#include "document/filename.h"
#include "platform/profile.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

class TestProfile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void placementRoundTrip();
    void lastFolderRoundTrip();
    void dialogStartFolder_data();
    void dialogStartFolder();

private:
    QTemporaryDir m_dir;
};

void TestProfile::initTestCase()
{
    // Must come before the first QSettings is built: setPath() does not move objects that already
    // exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("アプリケーション ウィザードで生成されたローカル アプリケーション"));
}

void TestProfile::placementRoundTrip()
{
    QVERIFY(ReadProfilePlacement().isEmpty());
    // 32 hex digits make 16 bytes; the zero bytes among them would cut the value short if it
    // passed through a C string.
    const QByteArray bytes = QByteArray::fromHex("2c000000000000000100000000ff00ff");
    WriteProfilePlacement(bytes);
    QCOMPARE(ReadProfilePlacement(), bytes);
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QCOMPARE(profile.value(QStringLiteral("Window/Placement")).toByteArray(), bytes);
    QVERIFY(profile.fileName().startsWith(m_dir.path()));
}

void TestProfile::lastFolderRoundTrip()
{
    QVERIFY(ReadProfileLastFolder().isEmpty());
    const QString folder = m_dir.filePath(QStringLiteral("書類"));
    WriteProfileLastFolder(folder);
    QCOMPARE(ReadProfileLastFolder(), folder);
    QCOMPARE(ReadProfilePlacement().size(), 16);  // the placement is kept beside it
}

void TestProfile::dialogStartFolder_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("start");
    const QString documents = m_dir.filePath(QStringLiteral("documents"));
    const QString last = m_dir.filePath(QStringLiteral("last"));
    // Never created, so the rows using it show the fall to the next choice.
    const QString gone = m_dir.filePath(QStringLiteral("gone"));
    QDir().mkpath(documents);
    QDir().mkpath(last);
    QTest::newRow("the document's folder first") << documents << last << documents;
    QTest::newRow("untitled: the folder last chosen from") << QString() << last << last;
    QTest::newRow("neither: home") << QString() << QString() << QDir::homePath();
    QTest::newRow("a document folder that is gone") << gone << last << last;
    QTest::newRow("a last folder that is gone") << QString() << gone << QDir::homePath();
    // 0x82 cannot begin a UTF-8 sequence, so the folder is made with ::mkdir from the encoded
    // bytes.
    const QString notUtf8 = DecodeFileName(QFile::encodeName(m_dir.path()) + "/\x82\xa0");  // あ in Shift_JIS
    ::mkdir(EncodeFileName(notUtf8).constData(), 0755);
    QTest::newRow("a document folder whose name is not UTF-8") << notUtf8 << last << notUtf8;
}

void TestProfile::dialogStartFolder()
{
    QFETCH(QString, document);
    QFETCH(QString, last);
    QFETCH(QString, start);
    QCOMPARE(DialogStartFolder(document, last), start);
}

KORVATELLE_CORE_TEST_MAIN(TestProfile)
#include "tst_profile.moc"
