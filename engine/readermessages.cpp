/*
 * Turns the messages between two processes into bytes and back. Each message is a kind byte, a
 * little-endian 32-bit payload length and the payload. The encoders build a payload field by field
 * and hand it to Encode; on the other side TakeMessage cuts whole messages out of a growing
 * buffer, and the decoder for that kind reads the fields in the order they were written. Decoders
 * go through Reader, which checks bounds, and accept a payload only when it is used up exactly, so
 * a changed field needs both sides changed together.
 */
#include "engine/readermessages.h"

#include <QtEndian>

#include <algorithm>

namespace readermessages {

namespace {

constexpr qsizetype kHeaderSize = 5;

void Put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads from a payload front to back; any read past the end leaves it failed.
class Reader {
public:
    // Keeps a reference, not a copy: the payload must outlive the reader and any pointer Take
    // returned.
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    quint32 Get32()
    {
        // m_at never passes the end, so the subtraction cannot go negative. Once failed, later
        // reads give 0 without moving, which lets a decoder read several fields and check once at
        // the end.
        if (m_failed || m_bytes.size() - m_at < 4) {
            m_failed = true;
            return 0;
        }
        const quint32 value = qFromLittleEndian<quint32>(m_bytes.constData() + m_at);
        m_at += 4;
        return value;
    }
    const char* Take(qsizetype size)
    {
        if (m_failed || size < 0 || m_bytes.size() - m_at < size) {
            m_failed = true;
            return nullptr;
        }
        const char* at = m_bytes.constData() + m_at;
        m_at += size;
        return at;
    }
    bool Done() const { return !m_failed && m_at == m_bytes.size(); }
    bool Failed() const { return m_failed; }

private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_failed = false;
};

}  // namespace

QByteArray Encode(Kind kind, const QByteArray& payload)
{
    QByteArray message;
    message.reserve(kHeaderSize + payload.size());
    message.append(char(kind));
    Put32(message, quint32(payload.size()));
    message.append(payload);
    return message;
}

// A payload of 8 bytes, so the whole message is 13.
QByteArray EncodePageRead(int done, int count)
{
    QByteArray payload;
    Put32(payload, quint32(done));
    Put32(payload, quint32(count));
    return Encode(PageRead, payload);
}

QByteArray EncodeReading(const PdfReading& reading)
{
    const DocumentText& content = reading.content;
    QByteArray payload;
    // Only a size hint: the six fixed fields take 24 of the 32 bytes.
    payload.reserve(32 + 4 * content.pageStarts.size() + 2 * content.text.size());
    Put32(payload, quint32(reading.kind));
    // DecodeReading tests the same bits; an image with a vertical page gives 1 + 8 = 9.
    Put32(payload, (reading.hasImage ? 1u : 0u) | (content.fromAttachment ? 2u : 0u)
                        | (reading.layoutSaveMark ? 4u : 0u) | (reading.verticalPage ? 8u : 0u)
                        | (reading.formValuePage ? 16u : 0u));
    Put32(payload, quint32(reading.pdfPageCount));
    Put32(payload, quint32(content.pageCount));
    Put32(payload, quint32(content.pageStarts.size()));
    for (const int start : content.pageStarts)
        Put32(payload, quint32(start));
    Put32(payload, quint32(content.text.size()));
    const qsizetype at = payload.size();
    payload.resize(at + 2 * content.text.size());
    // Taken after the resize, which may move the bytes.
    char* out = payload.data() + at;
    for (const QChar c : content.text) {
        qToLittleEndian<quint16>(c.unicode(), out);
        out += 2;
    }
    return Encode(Result, payload);
}

quint32 MaxPayload(qsizetype maxUnits)
{
    if (maxUnits <= 0)
        return 0xFFFFFFFFu;
    // Two bytes a unit; a page start for every two units at most (the separator of an empty
    // page), four bytes each; a megabyte for the fixed fields and rounding.
    const quint64 bound = 4 * quint64(maxUnits) + (quint64(1) << 20);
    // 1000 units give 4000 + 1048576 = 1052576; the cap keeps a huge limit from wrapping in 32
    // bits.
    return quint32(std::min<quint64>(bound, 0xFFFFFFFFu));
}

// Moves offset past the message only when it returns Message, so a caller can try again from the
// same place once more bytes arrive. The kind byte is passed on unchecked.
Take TakeMessage(const QByteArray& buffer, qsizetype& offset, quint32 maxPayload, Message& message)
{
    const qsizetype left = buffer.size() - offset;
    if (left < kHeaderSize)
        return Take::Incomplete;
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + offset + 1);
    // Tested before the payload is complete: an excessive length is refused from the header alone,
    // not after buffering for it.
    if (length > maxPayload)
        return Take::TooLong;
    if (quint64(left - kHeaderSize) < length)
        return Take::Incomplete;
    message = {Kind(buffer.at(offset)), buffer.mid(offset + kHeaderSize, qsizetype(length))};
    offset += kHeaderSize + qsizetype(length);
    return Take::Message;
}

QByteArray EncodeVersion()
{
    QByteArray payload;
    Put32(payload, kVersion);
    return Encode(Version, payload);
}

QByteArray EncodeLoadFailed(OpenFailure failure)
{
    QByteArray payload;
    Put32(payload, EncodeOpenFailure(failure));
    return Encode(LoadFailed, payload);
}

bool DecodeLoadFailed(const QByteArray& payload, OpenFailure& failure)
{
    Reader in(payload);
    failure = DecodeOpenFailure(in.Get32());
    return in.Done();
}

QByteArray EncodePlan(int pageCount, int parts, bool textFromAttachment)
{
    QByteArray payload;
    Put32(payload, quint32(pageCount));
    Put32(payload, quint32(parts));
    Put32(payload, textFromAttachment ? 1u : 0u);
    return Encode(Plan, payload);
}

bool DecodePlan(const QByteArray& payload, int& pageCount, int& parts, bool& textFromAttachment)
{
    Reader in(payload);
    const quint32 count = in.Get32();
    const quint32 partCount = in.Get32();
    const quint32 flag = in.Get32();
    // Clamped so that the cast cannot turn negative. The outputs are set even when the result is
    // false.
    pageCount = int(std::min<quint32>(count, 0x7FFFFFFF));
    parts = int(std::min<quint32>(partCount, 0x7FFFFFFF));
    textFromAttachment = flag == 1;
    return in.Done() && flag <= 1 && count <= 0x7FFFFFFF;
}

bool DecodePageRead(const QByteArray& payload, int& done, int& count)
{
    Reader in(payload);
    done = int(in.Get32());
    count = int(in.Get32());
    return in.Done();
}

bool DecodeReading(const QByteArray& payload, PdfReading& reading)
{
    Reader in(payload);
    const quint32 kind = in.Get32();
    const quint32 flags = in.Get32();
    PdfReading decoded;
    decoded.pdfPageCount = int(in.Get32());
    decoded.content.pageCount = int(in.Get32());
    const quint32 starts = in.Get32();
    // Each start takes four bytes, so a 40-byte payload can hold no more than 10; checking this
    // first keeps a false count from reserving huge memory below.
    if (in.Failed() || kind > quint32(DocumentKind::ImageOnly) || starts > quint32(payload.size() / 4))
        return false;
    decoded.kind = DocumentKind(kind);
    decoded.hasImage = flags & 1u;
    decoded.content.fromAttachment = flags & 2u;
    decoded.layoutSaveMark = flags & 4u;
    decoded.verticalPage = flags & 8u;
    decoded.formValuePage = flags & 16u;
    decoded.content.pageStarts.reserve(starts);
    for (quint32 i = 0; i < starts; ++i)
        decoded.content.pageStarts.append(int(in.Get32()));
    const quint32 units = in.Get32();
    // Also catches a page start that ran past the end, since the failure sticks. An empty text
    // still gives a non-null pointer and passes.
    const char* text = in.Take(2 * qsizetype(units));
    if (!text || !in.Done())
        return false;
    decoded.content.text.resize(qsizetype(units));
    for (quint32 i = 0; i < units; ++i)
        decoded.content.text[i] = QChar(qFromLittleEndian<quint16>(text + 2 * i));
    // Assigned last, so a refused payload leaves the caller's reading as it was.
    reading = std::move(decoded);
    return true;
}

}  // namespace readermessages
