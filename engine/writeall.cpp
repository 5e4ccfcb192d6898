#include "engine/writeall.h"

#include <cerrno>
#include <unistd.h>

bool WriteAll(int descriptor, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {  // no progress and no error: a full device that said nothing
            errno = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}
