/*
 * Starts the built program as a child process with options that only print something, then checks
 * its exit code and both output streams. Each data row pairs a list of arguments with the exact
 * bytes expected on standard output.
 */
#include "tests/support/testmain.h"

#include <QProcess>

class TestMain : public QObject {
    Q_OBJECT

private slots:
    void informationWithoutADisplay_data();
    void informationWithoutADisplay();
};

void TestMain::informationWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    const QByteArray usage = "usage: korvatelle [FILE.pdf]\n       korvatelle --help | --version\n";
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage;
    QTest::newRow("-h after a file") << QStringList{QStringLiteral("a.pdf"), QStringLiteral("-h")} << usage;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QByteArray("korvatelle " KORVATELLE_VERSION "\n");
}

// With no display to connect to, the window would abort: these answer before it is made.
void TestMain::informationWithoutADisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well, because an inherited value such as "offscreen" would let the
    // child make a window without any display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVATELLE_PATH), args);
    QVERIFY(process.waitForFinished(60000));
    // A crash also ends the wait, and the exit code has a meaning only after a normal exit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), out);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

KORVATELLE_CORE_TEST_MAIN(TestMain)
#include "tst_main.moc"
