// Recovery copies as a start reads them, from a folder anyone could have written into: decoding
// never reads out of bounds, and a copy that decodes comes back the same once encoded again. The
// input is a copy without its checksum, which the target appends, so that the fields behind it are
// reached. Sealed copies are decoded, not opened: each key's derivation takes 64 MiB.
#include "fuzz/check.h"
#include "recovery/recoverycopy.h"

#include <QtEndian>

#include <cstdint>
#include <zlib.h>

namespace {

QByteArray WithChecksum(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto crc = quint32(crc32_z(crc32_z(0, nullptr, 0), data, size));
    QByteArray tail(4, Qt::Uninitialized);
    qToLittleEndian(crc, tail.data());
    return bytes + tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = WithChecksum(data, size);
    RecoveryCopy copy;
    if (!DecodeRecoveryCopy(bytes, copy))
        return 0;
    if (copy.IsSealed()) {
        FUZZ_CHECK(copy.text.isEmpty());
        FUZZ_CHECK(copy.sealed == bytes);
        return 0;
    }
    RecoveryCopy again;
    FUZZ_CHECK(DecodeRecoveryCopy(EncodeRecoveryCopy(copy), again));
    FUZZ_CHECK_EQUAL_TEXT(again.text, copy.text);
    FUZZ_CHECK(again.filePath == copy.filePath);
    FUZZ_CHECK(again.fileStamp == copy.fileStamp);
    FUZZ_CHECK(again.verticalColumns == copy.verticalColumns);
    return 0;
}
