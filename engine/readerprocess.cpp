#include "engine/readerprocess.h"

#include "engine/confinedload.h"
#include "engine/readerworker.h"
#include "engine/sanitizerbuild.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a killed process is waited for before it is left to a later collection.
constexpr auto kKillWait = std::chrono::seconds(2);

// Above every number the child is given (0, 1, then the descriptors passed and the password's),
// so that no dup2 there overwrites one still to be moved.
constexpr int kAboveChildDescriptors = 3 + 64;

int HighDuplicate(int descriptor)
{
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, kAboveChildDescriptors);
}

// A pipe holding the whole password, its write end closed: the child reads it to its end. The
// password is far below the pipe's buffer, so the write cannot block. -1 when none is set.
int PasswordPipe(const DocumentPassword& password, bool& failed)
{
    failed = false;
    if (!password.IsSet())
        return -1;
    int fds[2];
    failed = password.Size() > kMaxPasswordBytes || ::pipe2(fds, O_CLOEXEC) != 0;
    if (failed)
        return -1;
    ssize_t written = 0;
    if (password.Size() > 0) {
        do
            written = ::write(fds[1], password.Data(), password.Size());
        while (written < 0 && errno == EINTR);
    }
    ::close(fds[1]);
    const int readEnd = written == ssize_t(password.Size()) ? HighDuplicate(fds[0]) : -1;
    ::close(fds[0]);
    failed = readEnd < 0;
    return readEnd;
}

// The environment of the reading process: ours, except that in sanitizer builds, where no
// address-space limit can be set, the sanitizer's own watch on resident memory takes its place,
// at twice the limit: redzones and the quarantine of freed memory about double what is resident.
std::vector<std::string> ChildEnvironment(const ProcessLimits& limits)
{
    std::vector<std::string> environment;
    std::string sanitizerOptions;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0)
            sanitizerOptions = *entry + 13;
        else
            environment.emplace_back(*entry);
    }
    const auto add = [&](const std::string& option) {
        if (!sanitizerOptions.empty())
            sanitizerOptions += ':';
        sanitizerOptions += option;
    };
    if (SanitizerBuild() && limits.addressSpaceBytes > 0)
        add("hard_rss_limit_mb=" + std::to_string(2 * (limits.addressSpaceBytes >> 20)));
    // The leak check at exit stops the process's threads by tracing them, which its system-call
    // filter forbids; the reading's code is checked for leaks in the tests that run it directly.
    if (SanitizerBuild())
        add("detect_leaks=0");
    if (!sanitizerOptions.empty())
        environment.push_back("ASAN_OPTIONS=" + sanitizerOptions);
    return environment;
}

bool& UnconfinedReadingAllowed()
{
    static bool allowed = false;
    return allowed;
}

std::string& ChosenReaderProgram()
{
    static std::string path;
    return path;
}

// The program that reads: the small reading program where the build tree or the package puts it
// (beside our executable, or in the package's private folder), else our own executable, whose
// main() dispatches the reader's arguments too. The small one starts in 11 ms where the window's
// executable, linking all it needs, takes 48 ms.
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

// Processes killed but not yet collected.
std::mutex g_leftLock;
std::vector<int> g_left;

void CollectLeft()
{
    const std::lock_guard lock(g_leftLock);
    std::erase_if(g_left, [](int pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

bool SanitizerBuild()
{
#ifdef KORVATELLE_ASAN
    return true;
#else
    return false;
#endif
}

void AllowUnconfinedReading(bool allowed)
{
    UnconfinedReadingAllowed() = allowed;
}

void UseReaderProgram(const QString& path)
{
    ChosenReaderProgram() = QFile::encodeName(path).toStdString();
}

bool StartReaderProcess(int input, const std::vector<std::string>& arguments, const ProcessLimits& limits,
                        ReaderProcess& started, const DocumentPassword& password, const std::vector<int>& passed)
{
    CollectLeft();
    bool passwordFailed = false;
    const int passwordEnd = PasswordPipe(password, passwordFailed);
    if (passwordFailed)
        return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (passwordEnd >= 0)
            ::close(passwordEnd);
        return false;
    }
    const int readEnd = HighDuplicate(fds[0]);
    const int writeEnd = HighDuplicate(fds[1]);
    const int source = HighDuplicate(input);
    ::close(fds[0]);
    ::close(fds[1]);
    // The descriptors passed become 3, 4, ... in the child, the password's the one after them.
    std::vector<int> handed;
    bool handedAll = true;
    for (const int fd : passed) {
        handed.push_back(HighDuplicate(fd));
        handedAll = handedAll && handed.back() >= 0;
    }
    const int passwordDescriptor = 3 + int(passed.size());
    const int firstClosed = passwordEnd >= 0 ? passwordDescriptor + 1 : passwordDescriptor;
    const std::string passwordDescriptorArgument = std::to_string(passwordDescriptor);
    const auto closeAll = [&] {
        for (const int fd : {readEnd, writeEnd, source, passwordEnd}) {
            if (fd >= 0)
                ::close(fd);
        }
        for (const int fd : handed) {
            if (fd >= 0)
                ::close(fd);
        }
    };
    if (readEnd < 0 || writeEnd < 0 || source < 0 || !handedAll) {
        closeAll();
        return false;
    }

    // Everything the child needs is prepared here: after vfork it may only make system calls.
    std::vector<const char*> argv{"korvatelle-reader"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    if (UnconfinedReadingAllowed())
        argv.push_back(kUnconfinedArgument);
    if (passwordEnd >= 0) {
        argv.push_back(kPasswordArgument);
        argv.push_back(passwordDescriptorArgument.c_str());
    }
    argv.push_back(nullptr);
    const rlimit addressSpace{rlim_t(limits.addressSpaceBytes), rlim_t(limits.addressSpaceBytes)};
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1};
    const rlimit noCore{0, 0};
    const std::string program = ReaderProgram();
    const std::vector<std::string> environment = ChildEnvironment(limits);
    std::vector<const char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);

    // vfork: the child borrows this process's memory until it executes the reader, so that no
    // page table is copied and no page of ours is copied on write while it starts.
    const pid_t pid = ::vfork();
    if (pid == 0) {
        if (::dup2(source, STDIN_FILENO) < 0 || ::dup2(writeEnd, STDOUT_FILENO) < 0)
            ::_exit(127);
        for (std::size_t i = 0; i < handed.size(); ++i) {
            if (::dup2(handed[i], 3 + int(i)) < 0)
                ::_exit(127);
        }
        if (passwordEnd >= 0 && ::dup2(passwordEnd, passwordDescriptor) < 0)
            ::_exit(127);
        // Whatever else the program has open (its own files, descriptors it inherited without
        // close-on-exec) stays out of the reading process.
        if (::close_range(unsigned(firstClosed), ~0U, 0) != 0) {
            for (int fd = firstClosed; fd < 4096; ++fd)
                ::close(fd);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (limits.addressSpaceBytes > 0 && !SanitizerBuild())
            ::setrlimit(RLIMIT_AS, &addressSpace);
        if (limits.cpuSeconds > 0)
            ::setrlimit(RLIMIT_CPU, &cpu);
        ::execve(program.c_str(), const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
        ::_exit(127);
    }
    ::close(writeEnd);
    ::close(source);
    if (passwordEnd >= 0)
        ::close(passwordEnd);
    for (const int fd : handed)
        ::close(fd);
    if (pid < 0) {
        ::close(readEnd);
        return false;
    }
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    started = {pid, readEnd};
    return true;
}

bool TryCollect(int pid, int& status)
{
    pid_t waited;
    do
        waited = ::waitpid(pid, &status, WNOHANG);
    while (waited < 0 && errno == EINTR);
    return waited != 0;  // collected, or no such child any more
}

void KillAndCollect(int pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + kKillWait;
    int status = 0;
    while (!TryCollect(pid, status)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            const std::lock_guard lock(g_leftLock);
            g_left.push_back(pid);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
