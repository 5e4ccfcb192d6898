// The attachment fuzzer's input: either a text to write and read back, or a list of attachments
// to build a document around. The seed generator writes the same format.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzing {

enum class NameKind : uint8_t {
    Exact,          // the edited-text name
    OtherCase,      // one letter of it in the other case (payload: which letter)
    WithSuffix,     // the name followed by the payload
    WithPrefix,     // the payload followed by the name
    Payload,        // the payload alone
    NulThenPayload  // the name, a NUL, then the payload: the stored name ends at the NUL
};

struct AttachmentEntry {
    NameKind nameKind = NameKind::Exact;
    QString namePayload;
    QByteArray content;
};

struct AttachmentInput {
    bool roundTrip = false;
    QString text;                       // round trip: the text written and read back
    QList<AttachmentEntry> attachments;  // otherwise: at most four, in the order added
};

// Layout: byte 0 even for a round trip, then the text as UTF-16LE units to the end. Odd: then a
// count byte (modulo 5), and per attachment: kind byte (modulo 6), payload length as 2 bytes
// little-endian (modulo 3001) and that many UTF-16LE units, content length as 2 bytes
// little-endian and that many bytes. Short input reads as zeros and empty strings.
AttachmentInput DecodeAttachmentInput(const uint8_t* data, std::size_t size);
QByteArray EncodeAttachmentInput(const AttachmentInput& input);

// The attachment name a entry stands for.
QString AttachmentName(const AttachmentEntry& entry, const QString& editTextName);

}  // namespace fuzzing
