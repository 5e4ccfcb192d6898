/*
 * Checks that ProgramCaption gives the application name when one was set, and the program's own
 * name when the name is just that of the executable.
 */
#include "platform/caption.h"
#include "tests/support/testmain.h"

#include <QFileInfo>

class TestCaption : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void caption_data();
    void caption();
};

// The application name belongs to the whole process, so it is put back after each row; otherwise
// one row's name would carry over into the next.
void TestCaption::cleanup()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kTestApplicationName));
}

void TestCaption::caption_data()
{
    QTest::addColumn<QString>("applicationName");
    QTest::addColumn<QString>("expected");
    // Left unset, the name is the executable's, lower case: the program's own name stands instead.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    QTest::newRow("taken from the executable") << executable << QStringLiteral("Korvatelle");
    QTest::newRow("set by the application") << QString::fromLatin1(kTestApplicationName)
                                            << QString::fromLatin1(kTestApplicationName);
}

void TestCaption::caption()
{
    QFETCH(QString, applicationName);
    QFETCH(QString, expected);
    // Setting the executable's name by hand gives the same state as a program that set no name.
    QCoreApplication::setApplicationName(applicationName);
    QCOMPARE(ProgramCaption(), expected);
}

KORVATELLE_CORE_TEST_MAIN(TestCaption)
#include "tst_caption.moc"
