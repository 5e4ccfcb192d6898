#include "recovery/recoverykey.h"

#include "document/documentpassword.h"

#include <sodium.h>

// Argon2id's interactive cost: a fraction of a second and 64 MiB, once for each document opened
// (on the store's thread) and once for each password typed at the restore.
const RecoveryKey::Cost RecoveryKey::kCost = {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                              crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};

// A copy asking for more than four times the passes or the memory was not written by this program,
// and would only make the restore slow.
bool RecoveryKey::IsAcceptable(const Cost& cost)
{
    return cost.passes >= crypto_pwhash_argon2id_OPSLIMIT_MIN && cost.passes <= 4 * kCost.passes
        && cost.memoryBytes >= crypto_pwhash_argon2id_MEMLIMIT_MIN && cost.memoryBytes <= 4 * kCost.memoryBytes;
}

std::unique_ptr<RecoveryKey> RecoveryKey::Derive(const DocumentPassword& password, QByteArrayView salt, const Cost& cost)
{
    static_assert(kSaltBytes == crypto_pwhash_argon2id_SALTBYTES);
    if (salt.size() != kSaltBytes || !IsAcceptable(cost) || sodium_init() < 0)
        return nullptr;
    std::unique_ptr<RecoveryKey> key(new RecoveryKey);
    key->m_bytes = static_cast<unsigned char*>(sodium_malloc(kKeyBytes));
    if (!key->m_bytes)
        return nullptr;
    key->m_salt = salt.toByteArray();
    key->m_cost = cost;
    static const char none = '\0';
    const char* const bytes = password.IsSet() ? password.Data() : &none;
    if (crypto_pwhash(key->m_bytes, kKeyBytes, bytes, password.Size(), reinterpret_cast<const unsigned char*>(salt.data()),
                      cost.passes, size_t(cost.memoryBytes), crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return nullptr;
    return key;
}

std::unique_ptr<RecoveryKey> RecoveryKey::DeriveNew(const DocumentPassword& password)
{
    if (sodium_init() < 0)
        return nullptr;
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    randombytes_buf(salt.data(), size_t(salt.size()));
    return Derive(password, salt, kCost);
}

RecoveryKey::~RecoveryKey()
{
    sodium_free(m_bytes);  // wipes the key first
}
