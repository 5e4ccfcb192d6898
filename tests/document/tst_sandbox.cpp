#include "document/sandbox.h"
#include "tests/support/fixtures.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The wait status of a child that loads the filter alone, without Landlock, and opens path so.
int OpenUnderTheFilter(const QByteArray& path, int flags, bool legacyCall)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (!LoadSandboxFilter(STDERR_FILENO, false))
            ::_exit(2);
        const long opened = legacyCall ? ::syscall(SYS_open, path.constData(), flags, 0600)
                                       : ::syscall(SYS_openat, AT_FDCWD, path.constData(), flags, 0600);
        ::_exit(opened >= 0 ? 0 : 1);
    }
    int status = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child ? status : -1;
}

}  // namespace

class TestSandbox : public QObject {
    Q_OBJECT

private slots:
    void theFilterAloneOpensForReadingOnly_data();
    void theFilterAloneOpensForReadingOnly();

private:
    QTemporaryDir m_dir;
};

void TestSandbox::theFilterAloneOpensForReadingOnly_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("legacyCall");  // open instead of openat
    QTest::addColumn<bool>("allowed");
    QTest::newRow("reading") << int(O_RDONLY) << false << true;
    QTest::newRow("reading, open") << int(O_RDONLY) << true << true;
    QTest::newRow("writing") << int(O_WRONLY) << false << false;
    QTest::newRow("writing, open") << int(O_WRONLY) << true << false;
    QTest::newRow("reading and writing") << int(O_RDWR) << false << false;
    QTest::newRow("appending") << int(O_WRONLY | O_APPEND) << false << false;
    QTest::newRow("truncating") << int(O_RDONLY | O_TRUNC) << false << false;
    QTest::newRow("creating") << int(O_RDONLY | O_CREAT) << false << false;
}

// The file may be written as far as the system's permissions go (Landlock is not on): the
// system-call filter alone refuses every open that could write, and kills the process for it.
void TestSandbox::theFilterAloneOpensForReadingOnly()
{
    QFETCH(int, flags);
    QFETCH(bool, legacyCall);
    QFETCH(bool, allowed);
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("writable.txt"), "kept");
    const int status = OpenUnderTheFilter(QFile::encodeName(path), flags, legacyCall);
    if (allowed) {
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
        return;
    }
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    QCOMPARE(WTERMSIG(status), SIGSYS);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
}

KORVATELLE_CORE_TEST_MAIN(TestSandbox)
#include "tst_sandbox.moc"
