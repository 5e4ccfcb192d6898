#include "writer/replacefile.h"

#include "document/filename.h"
#include "document/writeall.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An existing file keeps its permissions; a new one gets what the umask leaves of rw-rw-rw-.
mode_t ModeFor(const QByteArray& target)
{
    struct stat info;
    if (::stat(target.constData(), &info) == 0)
        return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// The name is used as the bytes it stands for (DecodeFileName), so that any name the file system
// holds can be written.
bool ReplaceFileContents(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = EncodeFileName(path);
    if (target.isEmpty() || target.endsWith('/'))
        return false;
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray temporary = target.left(slash + 1) + ".korvatelle-save-XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool ok = ::fchmod(descriptor, ModeFor(target)) == 0;
    ok = ok && WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    ok = ::close(descriptor) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}
