// The messages a reading process sends to the program that started it, over a pipe: one byte of
// kind, the payload's length as 32 bits little-endian, then the payload. The first message names
// the format's version; a reader of another version is not understood and counts as failed.
#pragma once

#include "document/pdfreader.h"

#include <QByteArray>

#include <optional>

namespace readermessages {

inline constexpr quint32 kVersion = 2;

enum Kind : char {
    Version = 'V',          // quint32 version
    AttachmentBegins = 'A', // the next step unpacks the attachment
    AttachmentEnds = 'a',
    PageRead = 'P',         // quint32 pages of this reading done, quint32 the document's count
    LoadFailed = 'F',       // the file is no PDF that opens
    Result = 'R',           // an encoded PdfReading
};

QByteArray Encode(Kind kind, const QByteArray& payload = {});
QByteArray EncodePageRead(int done, int count);
QByteArray EncodeReading(const PdfReading& reading);

struct Message {
    Kind kind;
    QByteArray payload;
};

// The whole message at offset in buffer, moving offset past it; nothing while it is incomplete.
std::optional<Message> TakeMessage(const QByteArray& buffer, qsizetype& offset);

bool DecodePageRead(const QByteArray& payload, int& done, int& count);
bool DecodeReading(const QByteArray& payload, PdfReading& reading);

}  // namespace readermessages
