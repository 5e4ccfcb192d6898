/*
 * Runs a private cupsd for a test and talks to it through the command line tools. Start writes the
 * configuration into the temporary folder, launches the scheduler, waits for its socket and then
 * creates the queue; the other queries rely on the queue name and the CUPS_SERVER variable it
 * sets. Run is the one way to the tools and hands back their standard output, from which the
 * callers read the state.
 */
#include "tests/support/cupsqueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kScheduler = QStringLiteral("/usr/sbin/cupsd");
const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");

bool WriteText(const QString& path, const QString& text)
{
    // The comparison is in UTF-8 bytes, as a QString counts UTF-16 units and would differ for text
    // beyond ASCII.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace

CupsQueue::~CupsQueue()
{
    // The scheduler must be gone before m_dir removes the folder it works in. It gets ten seconds
    // to end by itself, then it is killed, and the second wait collects it.
    if (m_scheduler.state() != QProcess::NotRunning) {
        m_scheduler.terminate();
        if (!m_scheduler.waitForFinished(10000))
            m_scheduler.kill();
        m_scheduler.waitForFinished(10000);
    }
}

QString CupsQueue::Start(const QString& queue)
{
    // These checks come before anything is created, so a skipped test leaves no files or process
    // behind.
    if (!QFileInfo::exists(kScheduler) || !QFileInfo::exists(kPpd) || !QFileInfo::exists(kBackend))
        return QStringLiteral("cups and printer-driver-cups-pdf are not installed");
    if (::geteuid() != 0)
        return QStringLiteral("cups-pdf prints only under a scheduler running as root");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    m_queue = queue;
    const QDir dir(m_dir.path());
    for (const char* sub : {"root", "spool", "tmp", "cache", "state", "log"})
        dir.mkdir(QLatin1String(sub));
    // The filters run as the scheduler's unprivileged user: they must reach the folder, and
    // write their temporary files.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("tmp"))).constData(), 01777);
    const QString socket = dir.filePath(QStringLiteral("cups.sock"));
    const QString conf = dir.filePath(QStringLiteral("cupsd.conf"));
    const QString files = dir.filePath(QStringLiteral("cups-files.conf"));
    const bool written =
        WriteText(conf, QStringLiteral("Listen %1\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                            .arg(socket))
        && WriteText(files, QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                                           "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                           "PageLog %1/log/page_log\nFatalErrors none\n")
                                .arg(m_dir.path()));
    if (!written)
        return QStringLiteral("the scheduler's configuration cannot be written");
    // Set in the test's own environment, which the processes started by Run inherit; that leads
    // lpadmin and lpstat to this scheduler.
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    // With -f cupsd stays in the foreground, so m_scheduler keeps hold of the real process and can
    // end it later.
    m_scheduler.start(kScheduler, {QStringLiteral("-f"), QStringLiteral("-c"), conf, QStringLiteral("-s"), files});
    // A started process is not yet listening; the socket file appearing is the sign that it can be
    // asked.
    if (!m_scheduler.waitForStarted(10000) || !QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 20000))
        return QStringLiteral("the scheduler did not start");
    Run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                    QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), kPpd});
    // Run passes on no exit status, so whether lpadmin succeeded is read from what lpstat says
    // about the queue.
    if (!Run(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue}).contains(QStringLiteral("enabled")))
        return QStringLiteral("the queue could not be made");
    return {};
}

QString CupsQueue::Run(const QString& program, const QStringList& args) const
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString CupsQueue::Jobs() const
{
    return Run(QStringLiteral("lpstat"), {QStringLiteral("-o"), m_queue}).trimmed();
}

bool CupsQueue::WaitUntilEmpty() const
{
    return QTest::qWaitFor([&] { return Jobs().isEmpty(); }, 60000);
}

QStringList CupsQueue::OutputFiles()
{
    // cups-pdf writes to the folder PDF in the home the user database names.
    const passwd* user = ::getpwuid(::geteuid());
    if (!user)
        return {};
    const QDir folder(QFile::decodeName(user->pw_dir) + QStringLiteral("/PDF"));
    QStringList files;
    // QDir::Time alone puts the newest first; Reversed turns that round.
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed))
        files.append(info.absoluteFilePath());
    return files;
}
