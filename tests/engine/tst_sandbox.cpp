#include "engine/sandbox.h"
#include "tests/support/fixtures.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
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

// What a child asks the status of under the filter alone.
enum class Status { OfADescriptor, OfADescriptorByQt, OfAPath, OfAPathWithTheDescriptorFlag };

// The wait status of a child that asks, under the filter alone, for the status of path or of a
// descriptor open on it; it exits 0 when the answer is the file's size.
int StatusUnderTheFilter(const QByteArray& path, Status status, qint64 size)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QFile file(QString::fromLocal8Bit(path));
        if (descriptor < 0 || !file.open(QIODevice::ReadOnly) || !LoadSandboxFilter(STDERR_FILENO, false))
            ::_exit(2);
        struct stat info{};
        long result = -1;
        switch (status) {
        case Status::OfADescriptor: result = ::fstat(descriptor, &info); break;
        case Status::OfADescriptorByQt: ::_exit(file.size() == size ? 0 : 1);
        case Status::OfAPath: result = ::stat(path.constData(), &info); break;
        case Status::OfAPathWithTheDescriptorFlag:
            result = ::syscall(SYS_newfstatat, AT_FDCWD, path.constData(), &info, AT_EMPTY_PATH);
            break;
        }
        ::_exit(result == 0 && info.st_size == size ? 0 : 1);
    }
    int waited = -1;
    return child > 0 && ::waitpid(child, &waited, 0) == child ? waited : -1;
}

}  // namespace

class TestSandbox : public QObject {
    Q_OBJECT

private slots:
    void theFilterAloneOpensForReadingOnly_data();
    void theFilterAloneOpensForReadingOnly();
    void theFilterGivesTheStatusOfDescriptorsOnly_data();
    void theFilterGivesTheStatusOfDescriptorsOnly();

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

void TestSandbox::theFilterGivesTheStatusOfDescriptorsOnly_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("a descriptor, by fstat") << Status::OfADescriptor << true;
    QTest::newRow("a descriptor, by Qt") << Status::OfADescriptorByQt << true;
    QTest::newRow("a path") << Status::OfAPath << false;
    QTest::newRow("a path, with the flag of a descriptor's") << Status::OfAPathWithTheDescriptorFlag << false;
}

// The status of what is open is answered (the C library and Qt ask it), that of a name kills.
void TestSandbox::theFilterGivesTheStatusOfDescriptorsOnly()
{
    QFETCH(Status, status);
    QFETCH(bool, allowed);
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("sized.txt"), QByteArray(1234, 'x'));
    const int waited = StatusUnderTheFilter(QFile::encodeName(path), status, 1234);
    if (allowed) {
        QVERIFY2(WIFEXITED(waited) && WEXITSTATUS(waited) == 0, qPrintable(QString::number(waited)));
        return;
    }
    QVERIFY2(WIFSIGNALED(waited), qPrintable(QString::number(waited)));
    QCOMPARE(WTERMSIG(waited), SIGSYS);
}

KORVATELLE_CORE_TEST_MAIN(TestSandbox)
#include "tst_sandbox.moc"
