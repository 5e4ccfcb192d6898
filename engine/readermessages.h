// The messages a reading process sends to the program that started it, over a pipe: one byte of
// kind, the payload's length as 32 bits little-endian, then the payload. The first message names
// the format's version; a reader of another version is not understood and counts as failed.
#pragma once

#include "document/openfailure.h"
#include "document/pdfreader.h"

#include <QByteArray>


namespace readermessages {

inline constexpr quint32 kVersion = 5;

enum Kind : char {
    Version = 'V',          // quint32 version
    AttachmentBegins = 'A', // the next step unpacks the attachment
    AttachmentEnds = 'a',
    Plan = 'N',             // quint32 the document's page count, quint32 parts, quint32 1 when the attachment gave the text
    PageRead = 'P',         // quint32 pages of this reading done, quint32 the document's count
    LoadFailed = 'F',       // the file is no PDF that opens: quint32 its OpenFailure
    TooLarge = 'L',         // the text is larger than the reading may hand over
    Result = 'R',           // an encoded PdfReading
    // The drawing process (drawingprotocol.h): each but Ready carries a drawing::Answer.
    Ready = 'Y',            // quint32 the document's page count
    Begun = 'B',            // the process has begun the request: its time runs from now
    Drawn = 'D',            // the picture is in the request's block
    DrawFailed = 'X',       // the page cannot be drawn
    NeedsRoom = 'M',        // the block is smaller than bytesNeeded
    Dropped = 'S',          // a newer request came before the picture was done
    Characters = 'C',       // the answer, then the page's encoded PageCharacters
    Previewed = 'W',        // the layout-keeping save's preview (layoutpreviewworker.h): its answer and boxes
};

QByteArray Encode(Kind kind, const QByteArray& payload = {});
// The first message of every process: the version of these messages it speaks.
QByteArray EncodeVersion();
QByteArray EncodePageRead(int done, int count);
QByteArray EncodeLoadFailed(OpenFailure failure);
QByteArray EncodePlan(int pageCount, int parts, bool textFromAttachment);
QByteArray EncodeReading(const PdfReading& reading);

struct Message {
    Kind kind;
    QByteArray payload;
};

// The largest payload of a reading whose text holds at most maxUnits units (0: no bound): the
// text, its page starts and the fixed fields, with room for the starts of many empty pages.
quint32 MaxPayload(qsizetype maxUnits);

enum class Take { Message, Incomplete, TooLong };
// The whole message at offset in buffer into message, moving offset past it. Incomplete while
// it has not all arrived; TooLong when it announces a payload beyond maxPayload.
Take TakeMessage(const QByteArray& buffer, qsizetype& offset, quint32 maxPayload, Message& message);

bool DecodeLoadFailed(const QByteArray& payload, OpenFailure& failure);
bool DecodePageRead(const QByteArray& payload, int& done, int& count);
bool DecodePlan(const QByteArray& payload, int& pageCount, int& parts, bool& textFromAttachment);
bool DecodeReading(const QByteArray& payload, PdfReading& reading);

}  // namespace readermessages
