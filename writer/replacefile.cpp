#include "writer/replacefile.h"

#include "document/filename.h"
#include "engine/writeall.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's umask, read without setting it: umask() can only be read by changing it, which
// races with every other thread that creates files meanwhile.
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 022;
    // The file reports no size, so it is read whole rather than up to its "end".
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:"))
            continue;
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        return ok && mask <= 0777 ? mode_t(mask) : 022;
    }
    return 022;
}

// The file a save replaces: a symbolic link is followed to the file it names, so that the link
// stays a link. Empty for a link that leads nowhere (dangling, or a loop).
QByteArray SaveTarget(const QByteArray& path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return {};
    return QByteArray(resolved);
}

// The new file takes the old one's owner and group where the process may give them, and then
// its mode (a change of owner clears the set-id bits). A new file gets what the umask leaves of
// rw-rw-rw-.
bool TakeOver(int descriptor, const QByteArray& target)
{
    struct stat old;
    if (::stat(target.constData(), &old) != 0)
        return ::fchmod(descriptor, 0666 & ~CurrentUmask()) == 0;
    struct stat created;
    if (::fstat(descriptor, &created) != 0)
        return false;
    if (created.st_uid != old.st_uid || created.st_gid != old.st_gid) {
        // Only a privileged process gives a file away; a member of the old group keeps that.
        if (::fchown(descriptor, old.st_uid, old.st_gid) != 0 && errno == EPERM)
            ::fchown(descriptor, uid_t(-1), old.st_gid);
    }
    return ::fchmod(descriptor, old.st_mode & 07777) == 0;
}

// The rename is on disk only once the folder's entry is.
bool SyncFolder(const QByteArray& folder)
{
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool ok = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return ok;
}

}  // namespace

// The name is used as the bytes it stands for (DecodeFileName), so that any name the file system
// holds can be written. A file with other hard links gets a new inode like any other: its other
// names keep the bytes they had, as a snapshot made of hard links expects.
bool ReplaceFileContents(const QString& path, const QByteArray& bytes, int* error)
{
    int failed = 0;
    const auto fail = [&](int number) {
        failed = number != 0 ? number : EIO;
        return false;
    };
    const bool ok = [&] {
        const QByteArray target = SaveTarget(EncodeFileName(path));
        if (target.isEmpty())
            return fail(errno);
        if (target.endsWith('/'))
            return fail(EISDIR);
        const qsizetype slash = target.lastIndexOf('/');
        QByteArray temporary = target.left(slash + 1) + ".korvatelle-save-XXXXXX";
        const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (descriptor < 0)
            return fail(errno);
        bool written = TakeOver(descriptor, target) || fail(errno);
        written = written && ((WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0) || fail(errno));
        // A full disk may show only when the file is closed (network and quota file systems).
        if (::close(descriptor) != 0 && written)
            written = fail(errno);
        written = written && (::rename(temporary.constData(), target.constData()) == 0 || fail(errno));
        if (!written) {
            ::unlink(temporary.constData());
            return false;
        }
        // The file is complete under its name; a folder that cannot be synced (some network file
        // systems refuse) does not make the save a failure.
        SyncFolder(slash < 0 ? QByteArray(".") : target.left(qMax<qsizetype>(slash, 1)));
        return true;
    }();
    if (!ok && error)
        *error = failed;
    return ok;
}
