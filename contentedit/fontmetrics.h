// What the content editor must know of a font to cut its strings into glyphs and to keep the
// glyphs after an edit where they were: how long its codes are and how far each advances.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Glyph {
    std::uint32_t code = 0;
    std::string bytes;  // as the string holds it
};

class FontMetrics {
public:
    // False for a font whose codes cannot be told apart (a composite font with a CMap other than
    // Identity) or that is not a font dictionary.
    bool Read(QPDFObjectHandle font);

    bool Vertical() const { return m_vertical; }
    bool Composite() const { return m_codeBytes == 2; }
    bool Type3() const { return m_type3; }
    // The glyphs of a shown string; a last incomplete code is one glyph of what is left.
    std::vector<Glyph> Split(const std::string& bytes) const;
    // The advance of a code in thousandths of the font size, along the writing direction (negative
    // down a vertical column); none when the font gives no width for it (a standard font without
    // /Widths).
    std::optional<double> Advance(std::uint32_t code) const;
    // The code that the font's map back to Unicode gives text alone, if one does.
    std::optional<std::uint32_t> CodeFor(const QString& text) const;
    // Whether word spacing applies to the code: the single byte 32 of a simple font.
    bool IsWordSpace(std::uint32_t code) const { return m_codeBytes == 1 && code == 32; }

private:
    int m_codeBytes = 1;
    bool m_vertical = false;
    bool m_type3 = false;
    double m_scale = 1.0;  // Type 3 widths are in glyph space
    std::map<std::uint32_t, double> m_widths;
    std::optional<double> m_default;
    std::map<QString, std::uint32_t> m_codeOf;  // none where several codes read alike
};
