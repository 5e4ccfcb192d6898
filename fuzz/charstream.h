// The line fuzzer's input: the characters of text pages as the extraction loop receives them,
// with page breaks. The seed generator writes the same format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

struct CharRecord {
    bool pageBreak = false;
    unsigned code = 0;
    bool originOk = true;  // what FPDFText_GetCharOrigin returned
    double x = 0.0;
    double y = 0.0;
};

// Each record starts with a tag byte:
//   low nibble 0xF          page break, nothing follows
//   low nibble 0xE          a character whose origin is missing
//   bit 4 set               code as 4 bytes little-endian, else 1 byte b: b below 0x80 as is,
//                           else 0x3000 + b (the CJK punctuation and kana range)
//   bit 6 set               x as a value (see below), else 1 signed byte: previous x + b / 2
//   bit 7 set               y as a value, else 1 signed byte: previous y + b / 4
// A value is 1 selector byte s: s below 32 picks a special value (NaN, infinities, extremes,
// the clamp limits), else 8 bytes of a double follow.
// Small steps keep characters near each other, so lines join and gaps cross the thresholds;
// values reach everything a damaged file can hold.
std::vector<CharRecord> DecodeCharStream(const uint8_t* data, std::size_t size);

class CharStreamWriter {
public:
    void PageBreak();
    void Char(unsigned code, double x, double y, bool originOk = true);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void Value(double v);
    std::vector<uint8_t> m_bytes;
    double m_x = 0.0;
    double m_y = 0.0;
};

}  // namespace fuzzing
