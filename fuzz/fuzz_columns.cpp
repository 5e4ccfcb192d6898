// Column reading. The first byte picks the property:
//   even: the rest describes a horizontal page (lines of two or more characters with raised and
//         lowered scripts, tables of two or more cells drawn row by row or column by column with
//         rows at least 1.35 em apart, text turned a quarter to run down), blocks anywhere on the
//         page in any drawing order; it is never taken for vertical.
//   odd:  the rest is characters of any geometry, NaN and infinities included; the page read
//         as columns holds every character the line rebuild keeps, once, and breaks lines with
//         CR LF only.
#include "document/columns.h"
#include "document/extract.h"
#include "fuzz/check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // A value in [low, high] in 256 steps.
    double Range(double low, double high) { return low + (high - low) * Byte() / 255.0; }
    double Double()
    {
        const uint8_t selector = Byte();
        static const double kExtremes[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::max(),
                                          -std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::denorm_min(),
                                          0.0,
                                          1.0e6};
        if (selector < 8)
            return kExtremes[selector];
        if (selector < 128 || m_size - m_pos < sizeof(double))
            return double(selector) * 5.0 - 600.0;  // near the page, often equal
        double value = 0.0;
        std::memcpy(&value, m_data + m_pos, sizeof(double));
        m_pos += sizeof(double);
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

PageChar Char(unsigned code, double x, double baseline, double em, double advance, bool upright = true)
{
    return {code, x, baseline, x, x + advance, baseline - 0.12 * em, baseline + 0.88 * em, upright};
}

void Line(Bytes& in, std::vector<PageChar>& chars, bool upright)
{
    const double em = in.Range(4, 40);
    const double advance = em * in.Range(0.3, 1.2);
    double x = in.Range(0, 550);
    double y = in.Range(0, 800);
    const int count = 2 + in.Byte() % 40;
    for (int k = 0; k < count; ++k) {
        chars.push_back(Char(0x3042 + k, x, y, em, advance, upright));
        if (!upright) {  // turned a quarter: it runs down the page
            y -= advance;
            continue;
        }
        x += advance;
        const uint8_t script = in.Byte() % 8;
        const double small = 0.6 * em;
        if (script == 1 || script == 3)  // raised
            chars.push_back(Char('2', x, y + in.Range(0.3, 0.5) * em, small, 0.5 * small, upright));
        if (script == 2 || script == 3)  // lowered, under a raised one when both
            chars.push_back(Char('i', x, y - in.Range(0.1, 0.3) * em, small, 0.5 * small, upright));
        if (script != 0 && script < 4)
            x += 0.5 * small;
    }
}

void Table(Bytes& in, std::vector<PageChar>& chars)
{
    const double em = in.Range(4, 30);
    const double rowPitch = em * in.Range(1.35, 3.0);
    const int columns = 1 + in.Byte() % 6;
    const int rows = (columns == 1 ? 2 : 1) + in.Byte() % 12;
    const int length = 1 + in.Byte() % 5;
    const double advance = em * in.Range(0.3, 1.2);
    const double columnPitch = length * advance + em * in.Range(0.5, 3);
    const double left = in.Range(0, 300);
    const double top = in.Range(100, 800);
    const bool byColumns = in.Byte() & 1;
    for (int i = 0; i < rows * columns; ++i) {
        const int row = byColumns ? i % rows : i / columns;
        const int column = byColumns ? i / rows : i % columns;
        for (int k = 0; k < length; ++k)
            chars.push_back(Char('0' + k, left + column * columnPitch + k * advance, top - row * rowPitch, em, advance));
    }
}

void HorizontalPage(Bytes& in)
{
    std::vector<PageChar> chars;
    while (!in.Empty()) {
        switch (in.Byte() % 3) {
        case 0: Line(in, chars, true); break;
        case 1: Table(in, chars); break;
        default: Line(in, chars, false); break;  // turned: its steps may go any way
        }
    }
    FUZZ_CHECK(!IsVerticalPage(chars));
}

std::vector<char32_t> Kept(const std::vector<PageChar>& chars)
{
    std::vector<char32_t> kept;
    for (const PageChar& c : chars) {
        // Spaces are the reading's own: loose ones inside a column go, wide steps down add them.
        if (c.code == 0 || c.code == 10 || c.code == 13 || c.code == 0x20 || !std::isfinite(c.x)
            || !std::isfinite(c.y))
            continue;
        kept.push_back(c.code > 0x10FFFF ? 0xFFFD : c.code);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

void AnyPage(Bytes& in)
{
    std::vector<PageChar> chars;
    while (!in.Empty() && chars.size() < 4000) {
        const uint8_t tag = in.Byte();
        PageChar c;
        c.code = tag & 0x80 ? 0x3000 + in.Byte() : tag & 0x3F;
        c.x = in.Double();
        c.y = in.Double();
        if (tag & 0x40) {
            c.left = in.Double();
            c.right = in.Double();
            c.bottom = in.Double();
            c.top = in.Double();
        } else {
            const double em = in.Range(0, 20);
            c.left = c.x;
            c.right = c.x + em;
            c.bottom = c.y - 0.12 * em;
            c.top = c.y + 0.88 * em;
        }
        c.upright = in.Byte() & 1;
        chars.push_back(c);
    }
    IsVerticalPage(chars);
    QString text;
    AppendColumns(chars, text);

    std::vector<char32_t> read;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit == u'\r') {
            FUZZ_CHECK(i + 1 < text.size() && text.at(i + 1) == u'\n');
            ++i;
            continue;
        }
        FUZZ_CHECK(unit != u'\n');
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            read.push_back(QChar::surrogateToUcs4(unit, text.at(i + 1)));
            ++i;
        } else if (unit != u' ') {
            read.push_back(unit.unicode());
        }
    }
    std::sort(read.begin(), read.end());
    FUZZ_CHECK(read == Kept(chars));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Bytes in(data + 1, size - 1);
    if (data[0] & 1)
        AnyPage(in);
    else
        HorizontalPage(in);
    return 0;
}
