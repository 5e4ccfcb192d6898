#include "tests/support/addressspace.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process's address space now, from the first field of /proc/self/statm (pages).
std::size_t AddressSpaceBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pages = statm.readAll().split(' ').value(0);
    return std::size_t(pages.toULongLong()) * std::size_t(sysconf(_SC_PAGESIZE));
}

// Blocks taken from the allocator and never given back, smallest last; kept in static memory,
// which needs no allocation once the limit is set.
struct Taken {
    static constexpr std::size_t kMost = 1u << 16;
    char* blocks[kMost];
    std::size_t sizes[kMost];
    std::size_t count = 0;

    void TakeAll(std::size_t size)
    {
        while (count < kMost) {
            char* block = new (std::nothrow) char[size];
            if (!block)
                return;
            blocks[count] = block;
            sizes[count++] = size;
        }
    }
    void GiveBack(std::size_t bytes)
    {
        for (std::size_t given = 0; given < bytes && count > 0;) {
            --count;
            delete[] blocks[count];
            given += sizes[count];
        }
    }
};

Taken g_taken;

// noexcept: whatever escapes body ends the child instead of unwinding into the copy of the test
// run it was forked from.
bool RunBody(const std::function<bool()>& body) noexcept
{
    return body();
}

}  // namespace

bool RunWithLittleMemoryLeft(std::size_t left, const std::function<bool()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // A crash ends the child at once: the test framework's crash report would wait on it.
        for (const int fatal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
            signal(fatal, SIG_DFL);
        const std::size_t used = AddressSpaceBytes();
        const rlimit limit {used, used};
        if (used == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        // An allocator arena reserves address space ahead of use: that is taken too.
        g_taken.TakeAll(1u << 20);
        g_taken.TakeAll(1u << 14);
        g_taken.GiveBack(left);
        _exit(RunBody(body) ? 0 : 1);
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
