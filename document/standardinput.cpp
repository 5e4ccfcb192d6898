/*
 * Drains standard input through a 64 KiB buffer into a memory-backed file, which the caller then
 * owns.
 */
#include "document/standardinput.h"

#include "engine/writeall.h"

#include <QByteArray>

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

int CopyStandardInput()
{
    const int copy = ::memfd_create("korvatelle-input", MFD_CLOEXEC);
    if (copy < 0)
        return -1;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of input; if the rewind fails, the next test also catches zero and closes
        // the copy.
        if (got == 0 && ::lseek(copy, 0, SEEK_SET) == 0)
            return copy;
        if (got <= 0 || !WriteAll(copy, QByteArray::fromRawData(buffer, got))) {
            ::close(copy);
            return -1;
        }
    }
}
