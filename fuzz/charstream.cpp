/*
 * Translates between fuzzer bytes and character records, with a decoder that accepts any input and
 * a writer for the same format. A coordinate can be stored as a small step from the previous
 * character, so both sides carry a running position. They must update it alike, also across page
 * breaks and after non-finite values, or later steps would land elsewhere.
 */
#include "fuzz/charstream.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace fuzzing {

namespace {

constexpr uint8_t kPageBreak = 0x0F;
constexpr uint8_t kNoOrigin = 0x0E;
constexpr uint8_t kWideCode = 0x10;
constexpr uint8_t kValueX = 0x40;
constexpr uint8_t kValueY = 0x80;
constexpr uint8_t kFirstRawSelector = 32;

// s must be below kFirstRawSelector, which is also the table's length; Value checks this before
// the call.
double Special(uint8_t s)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double big = std::numeric_limits<double>::max();
    static const double values[kFirstRawSelector] = {
        std::numeric_limits<double>::quiet_NaN(), inf, -inf, big, -big, 0.0, -0.0,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(), 1e300, -1e300,
        1.0e6, -1.0e6, 1.0e6 - 1.0, -1.0e6 + 1.0, 1.0e6 + 1.0, 2.0e6, 1e9, 2147483648.0 * 15.0, 3.0e10,
        1e15, 1e16, 9007199254740993.0, 22.5, 30.0, 45.0, 2.0, 1.9999999999999998, 841.89, 595.28, 1e-300,
        -std::numeric_limits<double>::quiet_NaN()};
    return values[s];
}

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_pos >= m_size; }
    // Reads zero past the end, so a record that is cut short still completes.
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    double Value()
    {
        const uint8_t s = Byte();
        // Every selector from 32 to 255 means the same: the raw bytes of a double follow, lowest
        // first.
        if (s < kFirstRawSelector)
            return Special(s);
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(Byte()) << (8 * i);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace

std::vector<CharRecord> DecodeCharStream(const uint8_t* data, std::size_t size)
{
    std::vector<CharRecord> records;
    Reader in(data, size);
    double x = 0.0;
    double y = 0.0;
    while (!in.AtEnd()) {
        const uint8_t tag = in.Byte();
        CharRecord record;
        // Only the low nibble counts here. The running x and y stay, so steps on the next page
        // continue from the last character.
        if ((tag & 0x0F) == kPageBreak) {
            record.pageBreak = true;
            records.push_back(record);
            continue;
        }
        record.originOk = (tag & 0x0F) != kNoOrigin;
        if (tag & kWideCode) {
            record.code = in.U32();
        } else {
            const uint8_t b = in.Byte();
            // Byte 0x41 stays 0x41, while 0xA2 becomes 0x30A2.
            record.code = b < 0x80 ? b : 0x3000u + b;
        }
        // The signed byte gives steps of -64 to 63.5 in x and -32 to 31.75 in y: 0xFF is -1, which
        // moves x by -0.5.
        x = (tag & kValueX) ? in.Value() : x + int8_t(in.Byte()) / 2.0;
        y = (tag & kValueY) ? in.Value() : y + int8_t(in.Byte()) / 4.0;
        // The record keeps the value as read, even a non-finite one; only the running position is
        // reset below.
        record.x = x;
        record.y = y;
        records.push_back(record);
        // Steps continue from a usable point after a non-finite value.
        if (!std::isfinite(x))
            x = 0.0;
        if (!std::isfinite(y))
            y = 0.0;
    }
    return records;
}

void CharStreamWriter::PageBreak()
{
    m_bytes.push_back(kPageBreak);
}

void CharStreamWriter::Char(unsigned code, double x, double y, bool originOk)
{
    uint8_t tag = originOk ? 0 : kNoOrigin;
    // 0x3000 to 0x307F must go the wide way: 0x3042 cut to the byte 0x42 would read back as 0x42.
    const bool narrowCode = code < 0x80 || (code >= 0x3080 && code <= 0x30FF);
    if (!narrowCode)
        tag |= kWideCode;
    const double dx = (x - m_x) * 2.0;
    const double dy = (y - m_y) * 4.0;
    // From x = 10, 12.5 gives dx = 5 and fits a step; 12.3 gives about 4.6 and is written as a
    // value. NaN fails the comparison and infinities fail the range.
    const bool stepX = dx == std::trunc(dx) && dx >= -128 && dx <= 127;
    const bool stepY = dy == std::trunc(dy) && dy >= -128 && dy <= 127;
    if (!stepX)
        tag |= kValueX;
    if (!stepY)
        tag |= kValueY;
    // A tag whose low nibble reads as a page break or a missing origin is avoided by the choice
    // of bits above: only bits 4, 6 and 7 are set, and 0x0E only when intended.
    m_bytes.push_back(tag);
    if (narrowCode) {
        m_bytes.push_back(uint8_t(code < 0x80 ? code : code - 0x3000));
    } else {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(code >> (8 * i)));
    }
    if (stepX)
        m_bytes.push_back(uint8_t(int8_t(dx)));
    else
        Value(x);
    if (stepY)
        m_bytes.push_back(uint8_t(int8_t(dy)));
    else
        Value(y);
    m_x = std::isfinite(x) ? x : 0.0;
    m_y = std::isfinite(y) ? y : 0.0;
}

void CharStreamWriter::Value(double v)
{
    // Special values are written raw too, as their bit pattern.
    m_bytes.push_back(kFirstRawSelector);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        m_bytes.push_back(uint8_t(bits >> (8 * i)));
}

}  // namespace fuzzing
