// Runs a program as on a kernel without seccomp or Landlock: both refuse to load (ENOSYS, and
// EINVAL from prctl), everything else is as it was, in the program and all it starts.
//   withoutseccomp /PATH/PROGRAM ARGUMENTS...   runs that program
//   withoutseccomp READER-ARGUMENTS...          runs the reading program (for UseReaderProgram)
#include <seccomp.h>

#include <cerrno>
#include <initializer_list>
#include <sys/prctl.h>
#include <unistd.h>

int main(int, char** argv)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return 126;
    bool ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0) == 0
        && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP))
            == 0;
    for (const int call : {SCMP_SYS(landlock_create_ruleset), SCMP_SYS(landlock_add_rule), SCMP_SYS(landlock_restrict_self)})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0) == 0;
    if (!ok || seccomp_load(filter) != 0)
        return 126;
    seccomp_release(filter);
    if (argv[1] && argv[1][0] == '/')
        ::execv(argv[1], argv + 1);
    else
        ::execv(KORVATELLE_READER_PROGRAM, argv);
    return 127;
}
