#include "engine/sandbox.h"

#include "engine/sanitizerbuild.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/landlock.h>
#include <string>
#include <vector>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

// The trapped call's registers are read as x86-64 passes them.
#if !defined(__x86_64__)
#error "the sandbox's trapped calls are written for x86-64"
#endif

namespace {

// The folders PDFium looks for system fonts in, and the user's.
std::vector<std::string> FontFolders()
{
    std::vector<std::string> folders{"/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/X11/fonts"};
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::string(home) + "/.fonts");
        folders.push_back(std::string(home) + "/.local/share/fonts");
    }
    return folders;
}

// Reading files is confined to the font folders. A kernel without Landlock leaves it to the
// system-call filter, which still refuses every open for writing.
void ConfineReadsToFonts()
{
    constexpr __u64 kHandled = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE
        | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR
        | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR
        | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO
        | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = kHandled;
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        return;
    for (const std::string& folder : FontFolders()) {
        const int path = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
        if (path < 0)
            continue;
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
        beneath.parent_fd = path;
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
        ::close(path);
    }
    ::syscall(SYS_landlock_restrict_self, ruleset, 0);
    ::close(ruleset);
}

bool Allow(scmp_filter_ctx filter, int call)
{
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

// Opening is allowed for reading only: no write access, no creating, truncating or appending.
bool AllowReadOnlyOpens(scmp_filter_ctx filter)
{
    constexpr scmp_datum_t kWriting = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                            SCMP_A2(SCMP_CMP_MASKED_EQ, kWriting, 0)) == 0
        && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kWriting, 0)) == 0;
}

bool AllowWritesTo(scmp_filter_ctx filter, int descriptor)
{
    for (const int call : {SCMP_SYS(write), SCMP_SYS(writev)}) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(descriptor))) != 0)
            return false;
    }
    return true;
}

// The descriptor commands the code and the C library use. Changing the owner, or asking for
// signals on input (O_ASYNC), would let the process signal another one: the window.
bool AllowDescriptorCommands(scmp_filter_ctx filter)
{
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_DUPFD_CLOEXEC}) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command)))
            != 0)
            return false;
    }
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(F_SETFL)),
                            SCMP_A2(SCMP_CMP_MASKED_EQ, scmp_datum_t(O_ASYNC), 0))
        == 0;
}

// The process's own limits only: pid 0. Another process's (its parent's) are not its to change.
bool AllowOwnLimits(scmp_filter_ctx filter)
{
    return Allow(filter, SCMP_SYS(getrlimit)) && Allow(filter, SCMP_SYS(setrlimit))
        && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, 0)) == 0;
}

// The C library asks the status of a descriptor as newfstatat(fd, "", buf, AT_EMPTY_PATH), which
// names a path as well, and the filter cannot read the name. So that call traps here instead of
// running: an empty name is answered by fstat of the descriptor, a name by the same call without
// the flag, which the filter kills. The kernel never runs newfstatat for a name: a handler put in
// this one's place cannot make it.
void OnTrappedStatus(int, siginfo_t* info, void* context)
{
    const int saved = errno;
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    long result = -ENOSYS;
    if (info->si_syscall == SYS_newfstatat) {
        const auto* name = reinterpret_cast<const char*>(registers[REG_RSI]);
        if (!name || name[0] != '\0')
            ::syscall(SYS_newfstatat, AT_FDCWD, name, registers[REG_RDX], 0);
        result = ::syscall(SYS_fstat, int(registers[REG_RDI]), registers[REG_RDX]);
        if (result < 0)
            result = -errno;
    }
    registers[REG_RAX] = greg_t(result);
    errno = saved;
}

// The status of what is open, and of nothing named: stat, lstat, access and readlink are refused,
// statx says the kernel lacks it (the C library and Qt then ask newfstatat), so that the process
// learns nothing of the folders around it. The font folders were scanned before the process was
// confined.
bool AllowStatusOfDescriptors(scmp_filter_ctx filter)
{
    struct sigaction trap{};
    trap.sa_sigaction = &OnTrappedStatus;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    constexpr scmp_datum_t kEmptyPath = AT_EMPTY_PATH;
    return ::sigaction(SIGSYS, &trap, nullptr) == 0 && Allow(filter, SCMP_SYS(fstat))
        && seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 1,
                            SCMP_A3(SCMP_CMP_MASKED_EQ, kEmptyPath, kEmptyPath))
        == 0
        && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(statx), 0) == 0;
}

bool LoadFilter(int messages, bool waitsForRequests)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    // Reading what is open (not a folder's names: the font folders were listed before), allocating,
    // the clock, signals and locks of the C library, leaving.
    static const int kAllowed[] = {
        SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(close),
        SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(brk),
        SCMP_SYS(madvise), SCMP_SYS(futex), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
        SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep),
        SCMP_SYS(clock_nanosleep), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getrandom),
        SCMP_SYS(sysinfo), SCMP_SYS(getrusage), SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask),
        SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack), SCMP_SYS(exit), SCMP_SYS(exit_group),
        // A thread created before the filter (a sanitizer's watcher) may start running only after
        // it, and registers itself then.
        SCMP_SYS(rseq), SCMP_SYS(set_robust_list),
    };
    bool ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    for (const int call : kAllowed)
        ok = ok && Allow(filter, call);
    if (waitsForRequests)
        ok = ok && Allow(filter, SCMP_SYS(poll)) && Allow(filter, SCMP_SYS(ppoll));
    ok = ok && AllowReadOnlyOpens(filter) && AllowWritesTo(filter, messages) && AllowWritesTo(filter, STDERR_FILENO)
        && AllowDescriptorCommands(filter) && AllowOwnLimits(filter) && AllowStatusOfDescriptors(filter);
#ifdef KORVATELLE_ASAN
    // The sanitizers' runtime learns whether memory is readable by writing it into a pipe of its
    // own (the vptr check does so on every new type). Test builds only: opens stay read-only.
    ok = ok && Allow(filter, SCMP_SYS(pipe)) && Allow(filter, SCMP_SYS(pipe2)) && Allow(filter, SCMP_SYS(write));
#endif
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

bool EnterSandbox(int messages, bool waitsForRequests)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    ConfineReadsToFonts();
    return LoadFilter(messages, waitsForRequests);
}

}  // namespace

bool EnterReadingSandbox(int messages)
{
    return EnterSandbox(messages, false);
}

bool EnterDrawingSandbox(int messages)
{
    return EnterSandbox(messages, true);
}

bool LoadSandboxFilter(int messages, bool waitsForRequests)
{
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && LoadFilter(messages, waitsForRequests);
}

bool ProbeSandbox(const char* what, int parent, int messages)
{
    if (std::strcmp(what, "socket") == 0)
        return ::socket(AF_INET, SOCK_STREAM, 0) >= 0;
    if (std::strcmp(what, "write") == 0) {
        const int file = ::open("/tmp/korvatelle-sandbox-probe", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return file >= 0 && ::close(file) == 0;
    }
    if (std::strcmp(what, "exec") == 0) {
        char* const argv[] = {const_cast<char*>("true"), nullptr};
        return ::execv("/bin/true", argv) == 0;
    }
    if (std::strcmp(what, "parent-limit") == 0) {
        const rlimit none{0, 0};
        return ::prlimit(parent, RLIMIT_FSIZE, &none, nullptr) == 0;
    }
    if (std::strcmp(what, "owner") == 0)
        return ::fcntl(messages, F_SETOWN, parent) == 0;
    if (std::strcmp(what, "signal-on-input") == 0)
        return ::fcntl(messages, F_SETFL, ::fcntl(messages, F_GETFL) | O_ASYNC) == 0;
    if (std::strcmp(what, "stat") == 0) {
        struct stat info;
        return ::stat("/etc", &info) == 0;
    }
    if (std::strcmp(what, "stat-named-as-descriptor") == 0) {
        struct stat info;
        return ::syscall(SYS_newfstatat, AT_FDCWD, "/etc", &info, AT_EMPTY_PATH) == 0;
    }
    if (std::strcmp(what, "statx") == 0) {
        struct statx info;
        return ::statx(AT_FDCWD, "/etc", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) == 0;
    }
    if (std::strcmp(what, "list-folder") == 0) {
        // A folder the process may open: its names are no longer the process's to read.
        const int folder = ::open("/usr/share/fonts", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        char names[4096];
        return folder >= 0 && ::syscall(SYS_getdents64, folder, names, sizeof names) >= 0;
    }
    if (std::strcmp(what, "access") == 0)
        return ::access("/etc/passwd", R_OK) == 0;
    if (std::strcmp(what, "readlink") == 0) {
        char target[256];
        return ::readlink("/proc/self/exe", target, sizeof target) >= 0;
    }
    return false;
}
