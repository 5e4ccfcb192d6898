#include "document/guardedreader.h"

#include "document/readermessages.h"
#include "document/readerworker.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KORVATELLE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVATELLE_ASAN 1
#endif
#endif

namespace {

constexpr qsizetype kReadChunk = 1 << 16;

// Moves a descriptor to 3 or above, so that the child's dup2 onto 0 and 1 cannot clobber it.
int HighDuplicate(int descriptor)
{
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
}

// The environment of the reading process: ours, except that in sanitizer builds, where no
// address-space limit can be set, the sanitizer's own watch on resident memory takes its place,
// at twice the limit: redzones and the quarantine of freed memory about double what is resident.
std::vector<std::string> ChildEnvironment(const GuardedReader::Limits& limits)
{
    std::vector<std::string> environment;
    std::string sanitizerOptions;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0)
            sanitizerOptions = *entry + 13;
        else
            environment.emplace_back(*entry);
    }
    if (GuardedReader::SanitizerBuild() && limits.addressSpaceBytes > 0) {
        if (!sanitizerOptions.empty())
            sanitizerOptions += ':';
        sanitizerOptions += "hard_rss_limit_mb=" + std::to_string(2 * (limits.addressSpaceBytes >> 20));
    }
    if (!sanitizerOptions.empty())
        environment.push_back("ASAN_OPTIONS=" + sanitizerOptions);
    return environment;
}

// The program that reads: the small reading program where the build tree or the package puts it
// (beside our executable, or in the package's private folder), else our own executable, whose
// main() dispatches the reader's arguments too. The small one starts in 11 ms where the window's
// executable, linking all it needs, takes 48 ms.
std::string& ChosenReaderProgram()
{
    static std::string path;
    return path;
}

std::string ReaderProgram()
{
    if (!ChosenReaderProgram().empty())
        return ChosenReaderProgram();
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const std::string path(self, size_t(length));
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        for (const char* relative : {"korvatelle-reader", "../lib/korvatelle/korvatelle-reader"}) {
            const std::string candidate = folder + relative;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return "/proc/self/exe";
}

}  // namespace

GuardedReader::GuardedReader(QObject* parent) : QObject(parent) {}

GuardedReader::~GuardedReader()
{
    ReapAll();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool GuardedReader::SanitizerBuild()
{
#ifdef KORVATELLE_ASAN
    return true;
#else
    return false;
#endif
}

void GuardedReader::UseReaderProgram(const QString& path)
{
    ChosenReaderProgram() = QFile::encodeName(path).toStdString();
}

bool GuardedReader::Start(int descriptor, const ReadOptions& options, const Limits& limits)
{
    ReapAll();
    m_workers.clear();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = HighDuplicate(descriptor);
    m_options = options;
    m_limits = limits;
    m_outcome = Outcome::Running;
    m_reading = PdfReading();
    m_pageCount = 0;
    if (m_descriptor < 0)
        return false;
    // Every part starts at once: each process loads the pages of its part, and a part left out
    // would leave its pages to be loaded later outside the limits. A short document has one part;
    // the processes for the others find nothing to read and end.
    const int processes = limits.processes > 0 ? limits.processes : int(std::thread::hardware_concurrency());
    m_options.parts = std::clamp(processes, 1, 8);
    for (int part = 0; part < m_options.parts; ++part) {
        auto worker = std::make_unique<Worker>();
        worker->part = part;
        // The first part reads the attachment; where it gives the text the others' pages are
        // still loaded, under the limits.
        worker->readAttachment = options.readAttachment && part == 0;
        m_workers.push_back(std::move(worker));
    }
    for (const auto& worker : m_workers) {
        if (!Spawn(*worker)) {
            ReapAll();
            return false;
        }
    }
    return true;
}

bool GuardedReader::Spawn(Worker& worker)
{
    worker.buffer.clear();
    worker.versionSeen = false;
    worker.inAttachment = false;
    worker.loadFailed = false;
    worker.haveReading = false;
    worker.done = 0;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const int readEnd = HighDuplicate(fds[0]);
    const int writeEnd = HighDuplicate(fds[1]);
    ::close(fds[0]);
    ::close(fds[1]);
    if (readEnd < 0 || writeEnd < 0) {
        if (readEnd >= 0)
            ::close(readEnd);
        if (writeEnd >= 0)
            ::close(writeEnd);
        return false;
    }

    // Everything the child needs is prepared here: after fork it may only make system calls.
    const std::string part = std::to_string(worker.part) + '/' + std::to_string(m_options.parts);
    std::vector<const char*> argv{"korvatelle-reader", kReaderArgument};
    if (!worker.readAttachment)
        argv.push_back(kSkipAttachmentArgument);
    if (m_options.verticalColumns)
        argv.push_back(kVerticalColumnsArgument);
    if (m_options.parts > 1) {
        argv.push_back(kPartArgument);
        argv.push_back(part.c_str());
    }
    argv.push_back(nullptr);
    rlimit addressSpace{rlim_t(m_limits.addressSpaceBytes), rlim_t(m_limits.addressSpaceBytes)};
    const bool limitAddressSpace = m_limits.addressSpaceBytes > 0 && !SanitizerBuild();
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    rlimit cpu{rlim_t(m_limits.cpuSeconds), rlim_t(m_limits.cpuSeconds) + 1};
    const rlimit noCore{0, 0};
    const int source = m_descriptor;
    const std::string program = ReaderProgram();
    const std::vector<std::string> environment = ChildEnvironment(m_limits);
    std::vector<const char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(source, STDIN_FILENO) < 0 || ::dup2(writeEnd, STDOUT_FILENO) < 0)
            ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (limitAddressSpace)
            ::setrlimit(RLIMIT_AS, &addressSpace);
        if (m_limits.cpuSeconds > 0)
            ::setrlimit(RLIMIT_CPU, &cpu);
        ::execve(program.c_str(), const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
        ::_exit(127);
    }
    ::close(writeEnd);
    if (pid < 0) {
        ::close(readEnd);
        return false;
    }
    worker.pid = pid;
    worker.pipe = readEnd;
    ::fcntl(worker.pipe, F_SETFL, ::fcntl(worker.pipe, F_GETFL) | O_NONBLOCK);
    worker.notifier = new QSocketNotifier(worker.pipe, QSocketNotifier::Read, this);
    connect(worker.notifier, &QSocketNotifier::activated, this, [this, &worker] { OnReadable(worker); });
    return true;
}

void GuardedReader::OnReadable(Worker& worker)
{
    for (;;) {
        QByteArray& buffer = worker.buffer;
        const qsizetype at = buffer.size();
        buffer.resize(at + kReadChunk);
        const ssize_t got = ::read(worker.pipe, buffer.data() + at, size_t(kReadChunk));
        buffer.resize(at + std::max<ssize_t>(got, 0));
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!HandleMessages(worker) && m_outcome == Outcome::Running)
                Finish(Outcome::Failed);
            return;
        }
        OnEnded(worker);  // end of file, or an error that ends it alike
        return;
    }
}

// False when the process says something this program does not understand.
bool GuardedReader::HandleMessages(Worker& worker)
{
    qsizetype offset = 0;
    const bool understood = HandleMessagesFrom(worker, offset);
    if (m_outcome == Outcome::Running)
        worker.buffer.remove(0, offset);
    return understood;
}

bool GuardedReader::HandleMessagesFrom(Worker& worker, qsizetype& offset)
{
    while (const auto message = readermessages::TakeMessage(worker.buffer, offset)) {
        if (!worker.versionSeen) {
            if (message->kind != readermessages::Version || message->payload.size() != 4
                || qFromLittleEndian<quint32>(message->payload.constData()) != readermessages::kVersion)
                return false;
            worker.versionSeen = true;
            continue;
        }
        switch (message->kind) {
        case readermessages::AttachmentBegins: worker.inAttachment = true; break;
        case readermessages::AttachmentEnds: worker.inAttachment = false; break;
        case readermessages::LoadFailed: worker.loadFailed = true; break;
        case readermessages::PageRead: {
            int done = 0;
            int count = 0;
            if (!readermessages::DecodePageRead(message->payload, done, count))
                return false;
            worker.done = done;
            m_pageCount = count;
            OnPartRead();
            if (m_outcome != Outcome::Running)  // cancelled meanwhile
                return true;
            break;
        }
        case readermessages::Result:
            if (!readermessages::DecodeReading(message->payload, worker.reading))
                return false;
            worker.haveReading = true;
            break;
        default: return false;
        }
    }
    return true;
}

void GuardedReader::OnPartRead()
{
    int done = 0;
    for (const auto& worker : m_workers)
        done += worker->done;
    emit PageRead(done, m_pageCount);
}

void GuardedReader::OnEnded(Worker& worker)
{
    const bool understood = HandleMessages(worker);
    if (m_outcome != Outcome::Running)
        return;
    DropNotifier(worker);
    ::close(worker.pipe);
    worker.pipe = -1;
    int status = 0;
    pid_t waited;
    do
        waited = ::waitpid(worker.pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    worker.pid = -1;
    const bool exitedCleanly = waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (understood && exitedCleanly && worker.haveReading) {
        const bool allRead = std::all_of(m_workers.begin(), m_workers.end(),
                                         [](const auto& each) { return each->haveReading && each->pid < 0; });
        if (allRead)
            Finish(Outcome::Read);
        return;
    }
    if (understood && exitedCleanly && worker.loadFailed) {
        Finish(Outcome::LoadFailed);
        return;
    }
    // An attachment too large to unpack within the limits is no valid attachment: the text is
    // extracted instead, by a second process.
    if (understood && worker.inAttachment && worker.readAttachment) {
        worker.readAttachment = false;
        if (Spawn(worker))
            return;
    }
    Finish(Outcome::Failed);
}

void GuardedReader::Cancel()
{
    if (m_outcome != Outcome::Running)
        return;
    Finish(Outcome::Cancelled);
}

// The notifier may be the one whose signal is being handled: it goes once that is over.
void GuardedReader::DropNotifier(Worker& worker)
{
    if (!worker.notifier)
        return;
    worker.notifier->setEnabled(false);
    worker.notifier->deleteLater();
    worker.notifier = nullptr;
}

void GuardedReader::Reap(Worker& worker, bool kill)
{
    DropNotifier(worker);
    if (worker.pipe >= 0)
        ::close(worker.pipe);
    worker.pipe = -1;
    if (worker.pid <= 0)
        return;
    if (kill)
        ::kill(worker.pid, SIGKILL);
    while (::waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    worker.pid = -1;
}

// The workers themselves stay until the next start: one of them may be the one whose message is
// being handled.
void GuardedReader::ReapAll()
{
    for (const auto& worker : m_workers)
        Reap(*worker, true);
}

void GuardedReader::Finish(Outcome outcome)
{
    m_outcome = outcome;
    m_reading = PdfReading();
    if (outcome == Outcome::Read) {
        std::vector<PdfReading> parts;
        for (const auto& worker : m_workers)
            parts.push_back(std::move(worker->reading));
        // One part has finished its reading in its process.
        m_reading = parts.size() == 1 ? std::move(parts.front()) : JoinParts(std::move(parts));
    }
    ReapAll();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    emit Finished();
}

GuardedReader::Outcome GuardedReader::WaitForFinished()
{
    if (m_outcome != Outcome::Running)
        return m_outcome;
    QEventLoop loop;
    connect(this, &GuardedReader::Finished, &loop, &QEventLoop::quit);
    loop.exec();
    return m_outcome;
}
