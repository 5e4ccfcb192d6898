// The key the recovery copies of a password-protected document's text are sealed with: Argon2id
// over the password the document was opened with and a random salt, so that the copy opens for
// that password alone. The key lives in guarded memory that is wiped when it goes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

class DocumentPassword;

class RecoveryKey {
public:
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;

    // Argon2id's passes and memory. Copies are written with kCost; a copy read names its own,
    // which must lie within what this program would write.
    struct Cost {
        quint64 passes = 0;
        quint64 memoryBytes = 0;
        friend bool operator==(const Cost&, const Cost&) = default;
    };
    static const Cost kCost;
    static bool IsAcceptable(const Cost& cost);

    // Null when the cost is out of bounds or its memory is not to be had.
    static std::unique_ptr<RecoveryKey> Derive(const DocumentPassword& password, QByteArrayView salt, const Cost& cost);
    // With a fresh random salt and kCost: the key of a newly opened document's copies.
    static std::unique_ptr<RecoveryKey> DeriveNew(const DocumentPassword& password);

    ~RecoveryKey();
    RecoveryKey(const RecoveryKey&) = delete;
    RecoveryKey& operator=(const RecoveryKey&) = delete;

    const QByteArray& Salt() const { return m_salt; }
    const Cost& KeyCost() const { return m_cost; }
    const unsigned char* Bytes() const { return m_bytes; }

private:
    RecoveryKey() = default;

    QByteArray m_salt;
    Cost m_cost;
    unsigned char* m_bytes = nullptr;  // kKeyBytes in sodium_malloc's guarded pages
};
