#include "recovery/recoverycopy.h"

#include "document/filename.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <sys/stat.h>
#include <zlib.h>

namespace {

// magic, version, flags, name length, reserved, text length, file size, modification time
constexpr char kMagic[8] = {'K', 'V', 'T', 'L', 'R', 'C', 'P', 'Y'};
constexpr quint32 kVersion = 1;
constexpr qsizetype kHeaderSize = 48;
constexpr qsizetype kChecksumSize = 4;
constexpr quint32 kVerticalColumns = 1;
constexpr quint32 kStampKnown = 2;
constexpr quint32 kKnownFlags = kVerticalColumns | kStampKnown;

template <typename T>
void Put(char* at, T value)
{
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
    char* const start = out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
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
            return false;
        }
        if (end - in < length)
            return false;
        for (int k = 1; k < length; ++k) {
            if (!IsContinuation(in[k]))
                return false;
            c = (c << 6) | (in[k] & 0x3F);
        }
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
    if (nameBytes.isEmpty() || ::stat(nameBytes.constData(), &info) != 0)
        return {};
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QByteArray EncodeRecoveryCopy(const RecoveryCopy& copy)
{
    const qsizetype pathSize = copy.filePath.size();
    QByteArray bytes(kHeaderSize + pathSize + 3 * copy.text.size() + kChecksumSize, Qt::Uninitialized);
    char* const at = bytes.data();
    const qsizetype textSize = Utf8Into(copy.text, at + kHeaderSize + pathSize);
    memcpy(at, kMagic, sizeof kMagic);
    const quint32 flags = (copy.verticalColumns ? kVerticalColumns : 0) | (copy.fileStamp.IsKnown() ? kStampKnown : 0);
    Put<quint32>(at + 8, kVersion);
    Put<quint32>(at + 12, flags);
    Put<quint32>(at + 16, quint32(pathSize));
    Put<quint32>(at + 20, 0);
    Put<quint64>(at + 24, quint64(textSize));
    Put<qint64>(at + 32, copy.fileStamp.IsKnown() ? copy.fileStamp.size : 0);
    Put<qint64>(at + 40, copy.fileStamp.IsKnown() ? copy.fileStamp.modifiedNs : 0);
    memcpy(at + kHeaderSize, copy.filePath.constData(), size_t(pathSize));
    const qsizetype bodyEnd = kHeaderSize + pathSize + textSize;
    Put<quint32>(at + bodyEnd, Checksum(QByteArrayView(at, bodyEnd)));
    bytes.truncate(bodyEnd + kChecksumSize);
    return bytes;
}

bool DecodeRecoveryCopy(QByteArrayView bytes, RecoveryCopy& copy)
{
    if (bytes.size() < kHeaderSize + kChecksumSize || memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const char* const at = bytes.data();
    const quint32 flags = Get<quint32>(at + 12);
    if (Get<quint32>(at + 8) != kVersion || (flags & ~kKnownFlags) != 0 || Get<quint32>(at + 20) != 0)
        return false;
    // The lengths must add up to the size exactly, and are compared without overflowing.
    const quint64 pathSize = Get<quint32>(at + 16);
    const quint64 textSize = Get<quint64>(at + 24);
    const quint64 room = quint64(bytes.size() - kHeaderSize - kChecksumSize);
    if (pathSize > room || textSize != room - pathSize)
        return false;
    const qsizetype bodyEnd = bytes.size() - kChecksumSize;
    if (Get<quint32>(at + bodyEnd) != Checksum(bytes.first(bodyEnd)))
        return false;
    RecoveryCopy decoded;
    if (!DecodeUtf8(bytes.sliced(kHeaderSize + qsizetype(pathSize), qsizetype(textSize)), decoded.text))
        return false;
    decoded.filePath = bytes.sliced(kHeaderSize, qsizetype(pathSize)).toByteArray();
    if (flags & kStampKnown)
        decoded.fileStamp = {Get<qint64>(at + 32), Get<qint64>(at + 40)};
    decoded.verticalColumns = flags & kVerticalColumns;
    copy = std::move(decoded);
    return true;
}

QString RecoveryFolder()
{
    QByteArray base = qgetenv("XDG_STATE_HOME");
    if (!base.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            home = QFile::encodeName(QDir::homePath());
        base = home + "/.local/state";
    }
    return DecodeFileName(base + "/korvatelle/recovery");
}
