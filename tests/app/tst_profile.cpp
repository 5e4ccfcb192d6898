/*
 * Writes a window placement to the user's settings, here redirected into a temporary folder, and
 * reads it back.
 */
#include "platform/profile.h"
#include "tests/support/testmain.h"

#include <QSettings>
#include <QTemporaryDir>

class TestProfile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void placementRoundTrip();

private:
    QTemporaryDir m_dir;
};

void TestProfile::initTestCase()
{
    // Must come before the first QSettings object is made, or that object would use the real
    // user's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("アプリケーション ウィザードで生成されたローカル アプリケーション"));
}

void TestProfile::placementRoundTrip()
{
    QVERIFY(ReadProfilePlacement().isEmpty());
    // Zero and 0xff bytes inside show that the value is kept as binary and not cut at a zero.
    const QByteArray bytes = QByteArray::fromHex("2c000000000000000100000000ff00ff");
    WriteProfilePlacement(bytes);
    QCOMPARE(ReadProfilePlacement(), bytes);
    QSettings profile(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QCOMPARE(profile.value(QStringLiteral("Window/Placement")).toByteArray(), bytes);
    QVERIFY(profile.fileName().startsWith(m_dir.path()));
}

KORVATELLE_CORE_TEST_MAIN(TestProfile)
#include "tst_profile.moc"
