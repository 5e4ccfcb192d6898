/*
 * Converts between fuzzer bytes and attachment input, and builds the name that an entry stands
 * for. Decoding accepts input of any length: one Reader moves forward through the bytes, and kinds
 * and counts are reduced into their ranges by a modulo. The encoder writes the fields in the
 * sequence in which the decoder takes them, so a change to one needs the same change in the other.
 */
#include "fuzz/attachmentstream.h"

namespace fuzzing {

namespace {

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArray Bytes(std::size_t count)
    {
        // m_pos never passes m_size, so the subtraction cannot wrap around.
        count = std::min(count, m_size - m_pos);
        const QByteArray bytes(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(count));
        m_pos += count;
        return bytes;
    }
    QString Units(std::size_t count)
    {
        const QByteArray bytes = Bytes(2 * count);
        // At the end of the input an odd byte may be left over; the halving drops it. Units(2)
        // with 3 bytes left gives one unit.
        QString text(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(uchar(bytes[2 * i]) | uchar(bytes[2 * i + 1]) << 8));
        return text;
    }
    std::size_t Left() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

void AppendUnits(QByteArray& out, const QString& text)
{
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
}

}  // namespace

AttachmentInput DecodeAttachmentInput(const uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    AttachmentInput input;
    input.roundTrip = in.Byte() % 2 == 0;
    if (input.roundTrip) {
        input.text = in.Units(in.Left() / 2);
        return input;
    }
    const int count = in.Byte() % 5;
    for (int i = 0; i < count; ++i) {
        AttachmentEntry entry;
        // There are six kinds, numbered from 0, so the remainder is always one of them.
        entry.nameKind = NameKind(in.Byte() % 6);
        entry.namePayload = in.Units((in.Byte() | std::size_t(in.Byte()) << 8) % 3001);
        const std::size_t length = in.Byte() | std::size_t(in.Byte()) << 8;
        entry.content = in.Bytes(length);
        input.attachments.append(entry);
    }
    return input;
}

QByteArray EncodeAttachmentInput(const AttachmentInput& input)
{
    QByteArray out;
    if (input.roundTrip) {
        out.append('\0');
        AppendUnits(out, input.text);
        return out;
    }
    out.append('\1');
    out.append(char(input.attachments.size()));
    for (const AttachmentEntry& entry : input.attachments) {
        out.append(char(entry.nameKind));
        // The longest payload the decoder can express: a length of 3001 would come back as 3001 %
        // 3001 = 0.
        const QString payload = entry.namePayload.left(3000);
        out.append(char(payload.size() & 0xFF));
        out.append(char(payload.size() >> 8));
        AppendUnits(out, payload);
        out.append(char(entry.content.size() & 0xFF));
        out.append(char(entry.content.size() >> 8));
        out.append(entry.content.left(0xFFFF));
    }
    return out;
}

QString AttachmentName(const AttachmentEntry& entry, const QString& editTextName)
{
    QString name = editTextName;
    switch (entry.nameKind) {
    case NameKind::Exact:
        break;
    case NameKind::OtherCase: {
        // The first payload unit picks the character, wrapped to the name's length: unit 65 with a
        // name of 10 units picks index 5. The name must not be empty, as its size is the divisor.
        const qsizetype at = entry.namePayload.isEmpty() ? 0 : entry.namePayload.at(0).unicode() % name.size();
        const QChar c = name.at(at);
        name[at] = c.isUpper() ? c.toLower() : c.toUpper();
        break;
    }
    case NameKind::WithSuffix:
        name += entry.namePayload;
        break;
    case NameKind::WithPrefix:
        name.prepend(entry.namePayload);
        break;
    case NameKind::Payload:
        name = entry.namePayload;
        break;
    case NameKind::NulThenPayload:
        name += QChar(0) + entry.namePayload;
        break;
    }
    return name;
}

}  // namespace fuzzing
