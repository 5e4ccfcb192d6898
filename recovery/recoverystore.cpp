/*
 * Keeps one recovery copy per process as files in a shared folder, with flock locks telling
 * running processes from ended ones. Open must succeed first, since it sets the folder, name and
 * lock the rest relies on. Write puts a copy in the single pending slot, WriterLoop takes it out,
 * KeyFor supplies a key if a password is set, and WriteNow encodes the copy and renames it into
 * place. Slow work runs without m_mutex, and two counters let it notice that a discard or password
 * change overtook it.
 */
#include "recovery/recoverystore.h"

#include "document/filename.h"
#include "engine/writeall.h"
#include "recovery/recoverykey.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxNames = 100;  // names tried after the pid's own, for pids shared across namespaces
constexpr qint64 kMaxCopyBytes = qint64(256) << 20;  // far above what the editor's limits make
const QByteArray kCopySuffix = ".recovery";
const QByteArray kLockSuffix = ".lock";
const QByteArray kTemporarySuffix = ".recovery.tmp";

// O_CLOEXEC matters for the locks too: a program started from this process would otherwise inherit
// the descriptor and could keep the flock alive after this process ended.
int OpenFile(const QByteArray& path, int flags, mode_t mode = 0)
{
    int descriptor;
    do
        descriptor = ::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool Exists(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// The exclusive lock on the file at path, or -1 when another process holds it or the file was
// removed or replaced between opening and locking.
int TryLock(const QByteArray& path)
{
    const int descriptor = OpenFile(path, O_RDWR | O_CREAT, 0600);
    if (descriptor < 0)
        return -1;
    int locked;
    do
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    // flock locks the opened file, not its name. Without comparing device and inode, this process
    // could lock a file its last holder had just unlinked while another process locks a new one at
    // the same path, and both would believe they own the name.
    struct stat held;
    struct stat named;
    if (locked != 0 || ::fstat(descriptor, &held) != 0 || ::lstat(path.constData(), &named) != 0
        || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool ReadCopyFile(const QByteArray& path, QByteArray& bytes)
{
    const int descriptor = OpenFile(path, O_RDONLY);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool read = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxCopyBytes;
    if (read) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(descriptor, bytes.data() + done, size_t(bytes.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        read = done == bytes.size();
    }
    ::close(descriptor);
    return read;
}

void SyncFolder(const QByteArray& folder)
{
    const int descriptor = OpenFile(folder, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// Every missing folder of the path is made for this user alone.
bool MakeFolders(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    // mkdir reports EEXIST for a plain file as well, so the end result is checked; stat follows
    // links, which lets a link to a folder pass.
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names in folder of the entries ending in suffix, without it.
QList<QByteArray> NamesEndingIn(const QByteArray& folder, const QByteArray& suffix)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // A file called just ".recovery" has no name left and is skipped. "12.recovery.tmp" does
        // not end in ".recovery", so an unfinished write is not listed as a copy.
        if (name.size() > suffix.size() && name.endsWith(suffix))
            names.append(name.chopped(suffix.size()));
    }
    ::closedir(dir);
    return names;
}

}  // namespace

RecoveryStore::~RecoveryStore()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
        m_pending.reset();
    }
    m_changed.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    if (m_orphanLock >= 0)  // a copy kept, not taken: a later start offers it again
        ::close(m_orphanLock);
    if (m_lock >= 0) {
        // Unlinked while still locked: a process that opened the file earlier then fails TryLock's
        // inode comparison once it gets the lock.
        if (!Exists(CopyPath()))  // nothing left to guard
            ::unlink((m_folder + '/' + m_name + kLockSuffix).constData());
        ::close(m_lock);
    }
}

bool RecoveryStore::Open(const QString& folder)
{
    if (IsOpen())
        return true;
    m_folder = EncodeFileName(folder);
    if (m_folder.isEmpty() || !MakeFolders(m_folder))
        return false;
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    // Process 4711 tries 4711, then 4711-1 up to 4711-99.
    for (int n = 0; n < kMaxNames; ++n) {
        const QByteArray name = n == 0 ? pid : pid + '-' + QByteArray::number(n);
        const int lock = TryLock(m_folder + '/' + name + kLockSuffix);
        if (lock < 0)
            continue;
        // Taking this name would let the first write replace that copy, so the name is skipped and
        // the copy left for ClaimOrphan.
        if (Exists(m_folder + '/' + name + kCopySuffix)) {  // left by an ended process of the same pid
            ::close(lock);
            continue;
        }
        m_name = name;
        m_lock = lock;
        return true;
    }
    return false;
}

std::optional<RecoveryCopy> RecoveryStore::ClaimOrphan()
{
    if (!IsOpen() || m_orphanLock >= 0)
        return std::nullopt;
    const auto path = [this](const QByteArray& name, const QByteArray& suffix) { return m_folder + '/' + name + suffix; };
    QList<QByteArray> copies = NamesEndingIn(m_folder, kCopySuffix);
    // Locks and temporary files of ended processes that left no copy go.
    for (const QByteArray& name : NamesEndingIn(m_folder, kLockSuffix)) {
        if (name == m_name || copies.contains(name))
            continue;
        const int lock = TryLock(path(name, kLockSuffix));
        if (lock < 0)
            continue;
        ::unlink(path(name, kTemporarySuffix).constData());
        ::unlink(path(name, kLockSuffix).constData());
        ::close(lock);
    }
    copies.removeAll(m_name);
    std::sort(copies.begin(), copies.end(), [&](const QByteArray& a, const QByteArray& b) {
        return StampOfFile(path(a, kCopySuffix)).modifiedNs > StampOfFile(path(b, kCopySuffix)).modifiedNs;
    });
    for (const QByteArray& name : copies) {
        // TryLock creates a missing lock file, so a copy that lost its lock file can still be
        // claimed.
        const int lock = TryLock(path(name, kLockSuffix));
        if (lock < 0)
            continue;
        QByteArray bytes;
        RecoveryCopy copy;
        if (!ReadCopyFile(path(name, kCopySuffix), bytes) || !DecodeRecoveryCopy(bytes, copy)) {
            ::close(lock);
            continue;
        }
        // From here the descriptor belongs to m_orphanLock and stays open. The mutex is needed
        // because the writing thread may call RemoveOrphan.
        std::lock_guard guard(m_mutex);
        m_orphanName = name;
        m_orphanLock = lock;
        return copy;
    }
    return std::nullopt;
}

bool RecoveryStore::AdoptOrphan()
{
    {
        std::lock_guard guard(m_mutex);
        if (m_orphanLock < 0)
            return false;
        const QByteArray orphan = m_folder + '/' + m_orphanName + kCopySuffix;
        // The rename replaces any copy this process already has. If it fails, the orphan stays
        // claimed; if it succeeds, RemoveOrphan has the temporary file and the lock left to clear.
        if (::rename(orphan.constData(), CopyPath().constData()) != 0)
            return false;
        RemoveOrphan();
    }
    SyncFolder(m_folder);
    return true;
}

// Callers hold m_mutex. The lock is closed last, so that no other process can claim the copy while
// its files are being removed.
void RecoveryStore::RemoveOrphan()
{
    if (m_orphanLock < 0)
        return;
    const QByteArray base = m_folder + '/' + m_orphanName;
    ::unlink((base + kCopySuffix).constData());
    ::unlink((base + kTemporarySuffix).constData());
    ::unlink((base + kLockSuffix).constData());
    ::close(m_orphanLock);
    m_orphanLock = -1;
    m_orphanName.clear();
}

void RecoveryStore::SetPassword(const DocumentPassword& password)
{
    std::lock_guard guard(m_mutex);
    const bool same = password.IsSet() == m_password.IsSet() && password.Size() == m_password.Size()
        && (!password.IsSet() || memcmp(password.Data(), m_password.Data(), password.Size()) == 0);
    if (same)
        return;
    m_password = password;
    ++m_passwordGeneration;
    m_key.reset();
}

void RecoveryStore::Write(RecoveryCopy copy)
{
    if (!IsOpen())
        return;
    std::lock_guard guard(m_mutex);
    // The password and its number travel with the copy, so a later SetPassword does not change
    // what this copy is sealed for.
    m_pending = Pending{std::move(copy), m_password, m_passwordGeneration};
    if (!m_writer.joinable())
        m_writer = std::thread(&RecoveryStore::WriterLoop, this);
    m_changed.notify_all();
}

void RecoveryStore::Discard()
{
    if (!IsOpen())
        return;
    std::lock_guard guard(m_mutex);
    // If a write began at 5, this makes it 6, and WriteNow then unlinks its temporary file instead
    // of renaming it.
    ++m_generation;
    m_pending.reset();
    ::unlink(CopyPath().constData());
    RemoveOrphan();
}

void RecoveryStore::WaitForWrites()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
}

void RecoveryStore::WriterLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        std::optional<Pending> pending = std::move(m_pending);
        // Moving from an optional leaves it holding a moved-from value, so without the reset the
        // loop would wake again for an emptied copy.
        m_pending.reset();
        const quint64 generation = m_generation;
        m_writing = true;
        lock.unlock();
        const std::shared_ptr<const RecoveryKey> key = KeyFor(*pending);
        // A text to seal is never written in the clear, not even when no key could be made.
        if (!pending->password.IsSet() || key)
            WriteNow(pending->copy, key.get(), generation);
        pending.reset();  // the text's memory goes before the next wait
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

// Derived outside the lock, the first time a copy is sealed for a password; kept for the next
// copies unless the password changed meanwhile.
std::shared_ptr<const RecoveryKey> RecoveryStore::KeyFor(const Pending& pending)
{
    if (!pending.password.IsSet())
        return nullptr;
    {
        std::lock_guard guard(m_mutex);
        if (m_key && pending.passwordGeneration == m_passwordGeneration)
            return m_key;
    }
    std::shared_ptr<const RecoveryKey> key = RecoveryKey::DeriveNew(pending.password);
    std::lock_guard guard(m_mutex);
    // If the password changed during the derivation, the key still seals this one copy, which was
    // handed over under the old password, but is not stored for later ones.
    if (key && pending.passwordGeneration == m_passwordGeneration)
        m_key = key;
    return key;
}

// The bytes are made and synced outside the lock; only the rename, which a discard must not
// follow, is done under it.
bool RecoveryStore::WriteNow(const RecoveryCopy& copy, const RecoveryKey* key, quint64 generation)
{
    const QByteArray bytes = EncodeRecoveryCopy(copy, key);
    const QByteArray temporary = m_folder + '/' + m_name + kTemporarySuffix;
    const int descriptor = OpenFile(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (descriptor < 0)
        return false;
    // The mode given to open applies only when the file is created, so fchmod also covers a
    // leftover temporary file. The fsync comes before the rename so that, after a crash, the
    // copy's name does not lead to half-written contents.
    bool written = ::fchmod(descriptor, 0600) == 0 && WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    // close stands first in the expression so that it runs even when writing failed.
    written = ::close(descriptor) == 0 && written;
    {
        std::lock_guard guard(m_mutex);
        // The discard count is compared under the same mutex that Discard holds, so no discard can
        // slip in between the check and the rename. On failure the previous copy, if there is one,
        // stays as it was.
        if (!written || generation != m_generation || ::rename(temporary.constData(), CopyPath().constData()) != 0) {
            ::unlink(temporary.constData());
            return false;
        }
        RemoveOrphan();  // replaced by this process's copy
    }
    // The rename itself lasts through a power loss only once the folder is synced.
    SyncFolder(m_folder);
    return true;
}
