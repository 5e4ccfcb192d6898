// Replacing a file's bytes: through symbolic links, over hard links, keeping owner, group and
// mode, and leaving the umask alone.
#include "writer/replacefile.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// This program's own umask() stands in for the C library's, counting calls: a definition in the
// executable takes precedence over the shared library's for every caller.
namespace {
int g_umaskCalls = 0;
}

extern "C" mode_t umask(mode_t mask) noexcept
{
    ++g_umaskCalls;
    return mode_t(::syscall(SYS_umask, mask));
}

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct stat Stat(const QString& path)
{
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

class TestReplaceFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void linksStayLinks_data();
    void linksStayLinks();
    void linksLeadingNowhereFail_data();
    void linksLeadingNowhereFail();
    void otherHardLinksKeepTheOldBytes();
    void ownerAndGroupAreKept();
    void newFilesFollowTheUmaskWithoutChangingIt();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReplaceFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestReplaceFile::linksStayLinks_data()
{
    QTest::addColumn<QString>("file");        // the real file, from the test's folder
    QTest::addColumn<QStringList>("links");   // name and link text, the saved name last
    QTest::newRow("beside the file") << QStringLiteral("real.pdf") << QStringList{QStringLiteral("link.pdf"), QStringLiteral("real.pdf")};
    QTest::newRow("into another folder") << QStringLiteral("folder/real.pdf")
                                         << QStringList{QStringLiteral("link.pdf"), QStringLiteral("folder/real.pdf")};
    QTest::newRow("a link to a link") << QStringLiteral("folder/real.pdf")
                                      << QStringList{QStringLiteral("folder/inner.pdf"), QStringLiteral("real.pdf"),
                                                     QStringLiteral("link.pdf"), QStringLiteral("folder/inner.pdf")};
}

// The file the link names gets the bytes; the link keeps pointing to it; no temporary file is
// left in either folder.
void TestReplaceFile::linksStayLinks()
{
    QFETCH(QString, file);
    QFETCH(QStringList, links);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("folder")));
    QVERIFY(WriteFile(Path(file), "old"));
    QVERIFY(QFile::setPermissions(Path(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    for (qsizetype i = 0; i < links.size(); i += 2)
        QCOMPARE(::symlink(QFile::encodeName(links.at(i + 1)).constData(), QFile::encodeName(Path(links.at(i))).constData()), 0);
    const QString saved = Path(links.at(links.size() - 2));

    QVERIFY(ReplaceFileContents(saved, "new"));
    QCOMPARE(ReadFile(Path(file)), QByteArray("new"));
    QVERIFY(QFileInfo(saved).isSymLink());
    QCOMPARE(QFile::symLinkTarget(saved), QFileInfo(Path(links.last())).absoluteFilePath());
    QCOMPARE(Stat(Path(file)).st_mode & 07777, mode_t(0604));
    QCOMPARE(Entries(Path(QStringLiteral("folder"))).filter(QStringLiteral(".korvatelle-save")), QStringList{});
    QCOMPARE(Entries(m_dir->path()).filter(QStringLiteral(".korvatelle-save")), QStringList{});
}

void TestReplaceFile::linksLeadingNowhereFail_data()
{
    QTest::addColumn<QStringList>("links");  // name and link text, the saved name first
    QTest::newRow("dangling") << QStringList{QStringLiteral("link.pdf"), QStringLiteral("gone.pdf")};
    QTest::newRow("to itself") << QStringList{QStringLiteral("link.pdf"), QStringLiteral("link.pdf")};
    QTest::newRow("a loop of two") << QStringList{QStringLiteral("link.pdf"), QStringLiteral("other.pdf"),
                                                  QStringLiteral("other.pdf"), QStringLiteral("link.pdf")};
}

// Nothing is created and the links stay as they were.
void TestReplaceFile::linksLeadingNowhereFail()
{
    QFETCH(QStringList, links);
    for (qsizetype i = 0; i < links.size(); i += 2)
        QCOMPARE(::symlink(QFile::encodeName(links.at(i + 1)).constData(), QFile::encodeName(Path(links.at(i))).constData()), 0);
    const QStringList before = Entries(m_dir->path());

    QVERIFY(!ReplaceFileContents(Path(links.first()), "new"));
    QCOMPARE(Entries(m_dir->path()), before);
    for (qsizetype i = 0; i < links.size(); i += 2) {
        QVERIFY(QFileInfo(Path(links.at(i))).isSymLink());
        QCOMPARE(QFile::symLinkTarget(Path(links.at(i))), Path(links.at(i + 1)));
    }
}

// The saved name gets a new file; a second name of the old one keeps its bytes, as a snapshot
// made of hard links must.
void TestReplaceFile::otherHardLinksKeepTheOldBytes()
{
    QVERIFY(WriteFile(Path(QStringLiteral("edited.pdf")), "old"));
    QCOMPARE(::link(QFile::encodeName(Path(QStringLiteral("edited.pdf"))).constData(),
                    QFile::encodeName(Path(QStringLiteral("snapshot.pdf"))).constData()),
             0);
    QVERIFY(ReplaceFileContents(Path(QStringLiteral("edited.pdf")), "new"));
    QCOMPARE(ReadFile(Path(QStringLiteral("edited.pdf"))), QByteArray("new"));
    QCOMPARE(ReadFile(Path(QStringLiteral("snapshot.pdf"))), QByteArray("old"));
    QCOMPARE(Stat(Path(QStringLiteral("edited.pdf"))).st_nlink, nlink_t(1));
    QCOMPARE(Stat(Path(QStringLiteral("snapshot.pdf"))).st_nlink, nlink_t(1));
}

// A file another user owns, in another group, saved by a process that may give files away.
void TestReplaceFile::ownerAndGroupAreKept()
{
    if (::geteuid() != 0)
        QSKIP("only a privileged process can give a file another owner");
    const QString path = Path(QStringLiteral("theirs.pdf"));
    QVERIFY(WriteFile(path, "old"));
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 02664), 0);
    QVERIFY(ReplaceFileContents(path, "new"));
    const struct stat info = Stat(path);
    QCOMPARE(info.st_uid, uid_t(65534));
    QCOMPARE(info.st_gid, gid_t(65534));
    QCOMPARE(info.st_mode & 07777, mode_t(02664));
    QCOMPARE(ReadFile(path), QByteArray("new"));
}

// A new file gets what the umask leaves of rw-rw-rw-. The umask is read without being set: setting
// it, even for a moment, changes the mode of files every other thread creates meanwhile.
void TestReplaceFile::newFilesFollowTheUmaskWithoutChangingIt()
{
    const mode_t previous = ::umask(027);
    const int callsBefore = g_umaskCalls;
    const QString path = Path(QStringLiteral("new.pdf"));
    const bool written = ReplaceFileContents(path, "new");
    const int calls = g_umaskCalls - callsBefore;
    ::umask(previous);
    QVERIFY(written);
    QCOMPARE(Stat(path).st_mode & 07777, mode_t(0640));
    QCOMPARE(calls, 0);
}

KORVATELLE_CORE_TEST_MAIN(TestReplaceFile)
#include "tst_replacefile.moc"
