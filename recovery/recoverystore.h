#pragma once

#include "document/documentpassword.h"
#include "recovery/recoverycopy.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class RecoveryKey;

// The recovery copies in one folder as a running window process keeps them. Each process has a
// name of its own (its pid) and holds an exclusive lock on <name>.lock while it runs, so a copy
// whose lock can be taken was left by a process that has ended, however it ended. Its own copy,
// <name>.recovery, is written on a thread of its own: a temporary file, synced, renamed over it.
// The text of a password-protected document is sealed with a key derived from its password, on
// that thread, once for each password: the window's thread never waits for the derivation.
class RecoveryStore {
public:
    RecoveryStore() = default;
    ~RecoveryStore();  // drops a write not begun, waits for one under way
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // Makes the folder (mode 0700) and takes this process's name and lock. False when the folder
    // cannot be made or no name can be locked: no copies are kept then.
    bool Open(const QString& folder);
    bool IsOpen() const { return m_lock >= 0; }

    // The newest readable copy of a process that has ended, locked for this process so no other
    // window offers it at the same time. A copy that does not decode is left where it is. Unless
    // adopted, the claimed copy stays, kept from other windows while this process runs, until
    // this process's first copy replaces it or Discard() removes it.
    std::optional<RecoveryCopy> ClaimOrphan();
    // The claimed copy becomes this process's own, as the text it holds is shown again.
    bool AdoptOrphan();

    // The password of the document the text comes from: copies handed over from now on are
    // sealed for it, and with none set they are written in the clear. The same password again
    // keeps the key already derived.
    void SetPassword(const DocumentPassword& password);
    // Hands a copy to the writing thread; one not yet begun is replaced by a newer one.
    void Write(RecoveryCopy copy);
    // Removes this process's copy and a kept orphan at once; a write under way is not renamed.
    void Discard();
    // Returns once the copies handed over so far are written or dropped.
    void WaitForWrites();

    // This process's copy, as name bytes.
    QByteArray CopyPath() const { return m_folder + '/' + m_name + ".recovery"; }

private:
    struct Pending {
        RecoveryCopy copy;
        DocumentPassword password;  // the one set when the copy was handed over
        quint64 passwordGeneration = 0;
    };

    void WriterLoop();
    std::shared_ptr<const RecoveryKey> KeyFor(const Pending& pending);
    bool WriteNow(const RecoveryCopy& copy, const RecoveryKey* key, quint64 generation);
    void RemoveOrphan();

    QByteArray m_folder;  // name bytes
    QByteArray m_name;
    int m_lock = -1;
    QByteArray m_orphanName;  // a claimed copy's name, with its lock held
    int m_orphanLock = -1;

    std::mutex m_mutex;  // guards what follows and the renaming and removal of copies
    std::condition_variable m_changed;
    std::optional<Pending> m_pending;
    quint64 m_generation = 0;  // counts discards: a write begun before one is not renamed
    DocumentPassword m_password;
    quint64 m_passwordGeneration = 0;  // counts changes of the password
    std::shared_ptr<const RecoveryKey> m_key;  // derived for m_password on the writing thread
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_writer;  // started with the first write
};
