/*
 * Turns a RecoveryCopy into bytes and back, and opens the text of a sealed one. EncodeRecoveryCopy
 * builds everything in one buffer: the text goes to its final place first, then the header, then
 * the encryption if there is a key, and the checksum last. DecodeRecoveryCopy checks the structure
 * and, for a sealed copy, keeps the whole input; UnsealRecoveryCopy later reads cost, salt, nonce
 * and text from those kept bytes. Decoding therefore comes before unsealing, and the three
 * functions must agree on every offset.
 */
#include "recovery/recoverycopy.h"

#include "document/documentpassword.h"
#include "document/filename.h"
#include "recovery/recoverykey.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <sodium.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// magic, version, flags, name length, reserved, text length, file size, modification time; then,
// in a sealed copy, Argon2id's passes and memory, the salt and the nonce. Version 1 holds the text
// in the clear, version 2 sealed: XChaCha20-Poly1305 over the UTF-8 text, its tag after it, with
// everything before the text (header and name bytes) as associated data.
constexpr char kMagic[8] = {'K', 'V', 'T', 'L', 'R', 'C', 'P', 'Y'};
// Both versions share the layout of the first 48 bytes, so the version can be read before the
// header's size is known.
constexpr quint32 kClearVersion = 1;
constexpr quint32 kSealedVersion = 2;
constexpr qsizetype kClearHeaderSize = 48;
constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Passes and memory take eight bytes each at 48 and 56, so the salt starts at 64. With its 16
// bytes the nonce starts at 80, and with the nonce's 24 the sealed header is 104 bytes long.
constexpr qsizetype kSaltAt = 64;
constexpr qsizetype kNonceAt = kSaltAt + RecoveryKey::kSaltBytes;
constexpr qsizetype kSealedHeaderSize = kNonceAt + kNonceBytes;
constexpr qsizetype kChecksumSize = 4;
constexpr quint32 kVerticalColumns = 1;
constexpr quint32 kStampKnown = 2;
constexpr quint32 kFormValues = 4;
// The decoder refuses a copy with a flag outside this mask, so a new flag has to be added here
// too.
constexpr quint32 kKnownFlags = kVerticalColumns | kStampKnown | kFormValues;
// The cipher takes the key as a bare pointer and could not notice a wrong length.
static_assert(RecoveryKey::kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

template <typename T>
void Put(char* at, T value)
{
    // Works at unaligned addresses, which the checksum needs: it follows a text of any length.
    qToLittleEndian(value, at);
}

template <typename T>
T Get(const char* at)
{
    return qFromLittleEndian<T>(at);
}

quint32 Checksum(QByteArrayView bytes)
{
    return quint32(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), size_t(bytes.size())));
}

// At most three bytes a unit: a surrogate pair takes four for its two.
qsizetype Utf8Into(QStringView text, char* out)
{
    // Nothing here checks the room: the caller must provide three bytes for each unit.
    char* const start = out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // Only a high surrogate with a low one right after it is joined, and ++i steps over the
        // second unit. D83D DE00 becomes F0 9F 98 80, while a lone D83D takes the three-byte
        // branch and becomes ED A0 BD.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {  // lone surrogates included
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out - start;
}

bool IsContinuation(uchar b)
{
    return (b & 0xC0) == 0x80;
}

// The reverse of Utf8Into: shortest forms only, surrogate codes taken as the units they were.
bool DecodeUtf8(QByteArrayView bytes, QString& text)
{
    // On failure text is left with partial content, so both callers decode into a local that is
    // then dropped.
    text.resize(bytes.size());  // never more units than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const start = out;
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    const auto* const end = in + bytes.size();
    while (in < end) {
        const uchar b0 = *in;
        int length;
        char32_t c;
        if (b0 < 0x80) {
            *out++ = b0;
            ++in;
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            c = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            c = b0 & 0x07;
        } else {
            // Ends here for a continuation byte in first place, for C0 and C1, which could only
            // begin overlong forms, and for F5 and above, which lie beyond U+10FFFF.
            return false;
        }
        // Must come before the loop, which reads up to length bytes.
        if (end - in < length)
            return false;
        for (int k = 1; k < length; ++k) {
            if (!IsContinuation(in[k]))
                return false;
            c = (c << 6) | (in[k] & 0x3F);
        }
        // Refuses overlong forms and codes past the end of Unicode: E0 9F BF gives 0x7FF, which
        // fits in two bytes, and F4 90 80 80 gives 0x110000. ED A0 BD gives D83D and passes, as
        // Utf8Into writes it.
        if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        if (c >= 0x10000) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = char16_t(c);
        }
        in += length;
    }
    text.resize(out - start);
    return true;
}

}  // namespace

FileStamp StampOfFile(const QByteArray& nameBytes)
{
    struct stat info;
    // An untitled text has an empty name and so gets an unknown stamp, as does a file that cannot
    // be asked.
    if (nameBytes.isEmpty() || ::stat(nameBytes.constData(), &info) != 0)
        return {};
    // Seconds and nanoseconds become one number: 1.5 s is 1500000000. The cast comes first so that
    // the product is 64 bits wide.
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QByteArray EncodeRecoveryCopy(const RecoveryCopy& copy, const RecoveryKey* key)
{
    const qsizetype headerSize = key ? kSealedHeaderSize : kClearHeaderSize;
    const qsizetype pathSize = copy.filePath.size();
    // Reserves the worst case, which truncate cuts at the end. A clear, untitled "aé" reserves 48
    // + 6 + 16 + 4 = 74 bytes and ends with 48 + 3 + 4 = 55. The buffer starts uninitialized, so
    // every header field must be written, the reserved one included.
    QByteArray bytes(headerSize + pathSize + 3 * copy.text.size() + kTagBytes + kChecksumSize, Qt::Uninitialized);
    char* const at = bytes.data();
    const qsizetype textAt = headerSize + pathSize;
    const qsizetype utf8Size = Utf8Into(copy.text, at + textAt);
    // The stored length counts the tag; the decoder relies on that when it adds up the sizes.
    const qsizetype textSize = key ? utf8Size + kTagBytes : utf8Size;
    memcpy(at, kMagic, sizeof kMagic);
    const quint32 flags = (copy.verticalColumns ? kVerticalColumns : 0) | (copy.fileStamp.IsKnown() ? kStampKnown : 0)
        | (copy.formValues ? kFormValues : 0);
    Put<quint32>(at + 8, key ? kSealedVersion : kClearVersion);
    Put<quint32>(at + 12, flags);
    Put<quint32>(at + 16, quint32(pathSize));
    Put<quint32>(at + 20, 0);
    Put<quint64>(at + 24, quint64(textSize));
    // An unknown stamp is written as zeros with its flag off, so the -1 never reaches the bytes.
    Put<qint64>(at + 32, copy.fileStamp.IsKnown() ? copy.fileStamp.size : 0);
    Put<qint64>(at + 40, copy.fileStamp.IsKnown() ? copy.fileStamp.modifiedNs : 0);
    memcpy(at + headerSize, copy.filePath.constData(), size_t(pathSize));
    if (key) {
        Put<quint64>(at + 48, key->KeyCost().passes);
        Put<quint64>(at + 56, key->KeyCost().memoryBytes);
        memcpy(at + kSaltAt, key->Salt().constData(), RecoveryKey::kSaltBytes);
        auto* const nonce = reinterpret_cast<unsigned char*>(at + kNonceAt);
        // Fresh for each copy: one key can seal many copies, and a nonce used twice under one key
        // would give away their texts.
        randombytes_buf(nonce, kNonceBytes);
        // In place: the text's UTF-8 never stands in the bytes that are written.
        auto* const text = reinterpret_cast<unsigned char*>(at + textAt);
        // Runs once everything before the text is in place: those bytes are the associated data,
        // and changing one afterwards would make the decryption fail.
        crypto_aead_xchacha20poly1305_ietf_encrypt(text, nullptr, text, quint64(utf8Size),
                                                   reinterpret_cast<const unsigned char*>(at), quint64(textAt), nullptr,
                                                   nonce, key->Bytes());
    }
    const qsizetype bodyEnd = textAt + textSize;
    // Taken over the finished bytes, so for a sealed copy it covers the encrypted text and can be
    // checked without the password.
    Put<quint32>(at + bodyEnd, Checksum(QByteArrayView(at, bodyEnd)));
    bytes.truncate(bodyEnd + kChecksumSize);
    return bytes;
}

bool DecodeRecoveryCopy(QByteArrayView bytes, RecoveryCopy& copy)
{
    // The size test comes first, so that the fixed offsets up to 48 can be read.
    if (bytes.size() < kClearHeaderSize + kChecksumSize || memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const char* const at = bytes.data();
    const quint32 version = Get<quint32>(at + 8);
    const quint32 flags = Get<quint32>(at + 12);
    if ((version != kClearVersion && version != kSealedVersion) || (flags & ~kKnownFlags) != 0 || Get<quint32>(at + 20) != 0)
        return false;
    const bool sealed = version == kSealedVersion;
    const qsizetype headerSize = sealed ? kSealedHeaderSize : kClearHeaderSize;
    // The sealed header is longer than the one checked above, and its cost fields are read next.
    if (bytes.size() < headerSize + kChecksumSize)
        return false;
    if (sealed && !RecoveryKey::IsAcceptable({Get<quint64>(at + 48), Get<quint64>(at + 56)}))
        return false;
    if ((flags & kStampKnown) && Get<qint64>(at + 32) < 0)  // a known file's size is never negative
        return false;
    // The lengths must add up to the size exactly, and are compared without overflowing.
    const quint64 pathSize = Get<quint32>(at + 16);
    // The name's length is tested against the room first, so the subtraction cannot wrap. In a
    // 55-byte clear copy without a name, room is 55 - 48 - 4 = 3, and only a text length of 3
    // passes.
    const quint64 textSize = Get<quint64>(at + 24);
    const quint64 room = quint64(bytes.size() - headerSize - kChecksumSize);
    if (pathSize > room || textSize != room - pathSize || (sealed && textSize < quint64(kTagBytes)))
        return false;
    const qsizetype bodyEnd = bytes.size() - kChecksumSize;
    if (Get<quint32>(at + bodyEnd) != Checksum(bytes.first(bodyEnd)))
        return false;
    // Filled aside and moved at the end, so the caller's copy is unchanged whenever the result is
    // false.
    RecoveryCopy decoded;
    // The whole input is kept, not just the text: unsealing needs the header and name bytes again
    // as associated data.
    if (sealed)
        decoded.sealed = bytes.toByteArray();
    else if (!DecodeUtf8(bytes.sliced(headerSize + qsizetype(pathSize), qsizetype(textSize)), decoded.text))
        return false;
    decoded.filePath = bytes.sliced(headerSize, qsizetype(pathSize)).toByteArray();
    if (flags & kStampKnown)
        decoded.fileStamp = {Get<qint64>(at + 32), Get<qint64>(at + 40)};
    decoded.verticalColumns = flags & kVerticalColumns;
    decoded.formValues = flags & kFormValues;
    copy = std::move(decoded);
    return true;
}

bool UnsealRecoveryCopy(RecoveryCopy& copy, const DocumentPassword& password)
{
    if (!copy.IsSealed())
        return true;
    const QByteArray& bytes = copy.sealed;  // as DecodeRecoveryCopy checked it
    if (bytes.size() < kSealedHeaderSize + kTagBytes + kChecksumSize)
        return false;
    const char* const at = bytes.constData();
    const qsizetype textAt = kSealedHeaderSize + qsizetype(Get<quint32>(at + 16));
    const qsizetype sealedSize = bytes.size() - kChecksumSize - textAt;
    // Without this the buffer size computed below could be negative.
    if (sealedSize < kTagBytes)
        return false;
    const RecoveryKey::Cost cost = {Get<quint64>(at + 48), Get<quint64>(at + 56)};
    const std::unique_ptr<RecoveryKey> key =
        RecoveryKey::Derive(password, QByteArrayView(at + kSaltAt, RecoveryKey::kSaltBytes), cost);
    // Also reached when the cost is refused or memory runs out, which the caller cannot tell from
    // a wrong password.
    if (!key)
        return false;
    QByteArray utf8(sealedSize - kTagBytes, Qt::Uninitialized);
    const auto* const sealedText = reinterpret_cast<const unsigned char*>(at + textAt);
    // The tag covers the header and name bytes as well, so a wrong password and a change to any of
    // them fail alike.
    bool opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
                      reinterpret_cast<unsigned char*>(utf8.data()), nullptr, nullptr, sealedText, quint64(sealedSize),
                      reinterpret_cast<const unsigned char*>(at), quint64(textAt),
                      reinterpret_cast<const unsigned char*>(at + kNonceAt), key->Bytes())
        == 0;
    QString text;
    opened = opened && DecodeUtf8(utf8, text);
    // Comes before the return below, so the decrypted bytes are wiped on failure too.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (!opened)
        return false;
    copy.text = std::move(text);
    copy.sealed.clear();
    return true;
}

QString RecoveryFolder()
{
    QByteArray base = qgetenv("XDG_STATE_HOME");
    // An unset, empty or relative value fails this one test. With "state" there and HOME as
    // /home/u, the base becomes /home/u/.local/state.
    if (!base.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            home = QFile::encodeName(QDir::homePath());
        base = home + "/.local/state";
    }
    return DecodeFileName(base + "/korvatelle/recovery");
}
