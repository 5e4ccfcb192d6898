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
    // False for a font whose codes cannot be told apart (a composite font with a CMap neither
    // Identity nor embedded, or one built on another) or that is not a font dictionary.
    bool Read(QPDFObjectHandle font);

    bool Vertical() const { return m_vertical; }
    bool Composite() const { return m_composite; }
    bool Type3() const { return m_type3; }
    // The character a glyph's code is, where the font's CMap codes characters by their UTF-16
    // (the predefined UCS2 and UTF16 ones): its width is then the one the font gives that
    // character.
    std::optional<char32_t> CodedCharacter(const Glyph& glyph) const;
    bool CodesCharacters() const { return m_utf16; }
    // The glyphs of a shown string; a last incomplete code is one glyph of what is left. whole,
    // where given, becomes false when bytes hold a code the font's CMap has no room for.
    std::vector<Glyph> Split(const std::string& bytes, bool* whole = nullptr) const;
    // The advance of a glyph in thousandths of the font size, along the writing direction
    // (negative down a vertical column); none when the font gives no width for it (a standard
    // font without /Widths).
    std::optional<double> Advance(const Glyph& glyph) const;
    // The glyph that the font's map back to Unicode gives text alone, if one does.
    std::optional<Glyph> CodeFor(const QString& text) const;
    // The glyph of code in a simple font or an Identity one.
    Glyph FixedGlyph(std::uint32_t code) const;
    // Whether word spacing applies to the glyph: the single byte 32.
    static bool IsWordSpace(const Glyph& glyph) { return glyph.bytes.size() == 1 && glyph.code == 32; }

private:
    // A range of codes of one length in an embedded CMap.
    struct CodeRange {
        std::string low;
        std::string high;
        bool Holds(const std::string& bytes) const;
    };
    // Codes low..high of one length that an embedded CMap gives CIDs from cid on.
    struct CidRange {
        std::size_t length = 0;
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::uint32_t cid = 0;
    };
    bool ReadCMap(QPDFObjectHandle stream);
    std::uint32_t CidOf(const Glyph& glyph) const;

    bool m_composite = false;
    bool m_utf16 = false;  // codes are the characters' UTF-16
    int m_codeBytes = 1;  // for a simple or an Identity font
    std::vector<CodeRange> m_codeSpace;  // an embedded CMap's: its codes are as long as the range they fall in
    std::vector<CidRange> m_cids;
    bool m_vertical = false;
    bool m_type3 = false;
    double m_scale = 1.0;  // Type 3 widths are in glyph space
    std::map<std::uint32_t, double> m_widths;  // by CID in a composite font
    std::optional<double> m_default;
    std::map<QString, Glyph> m_codeOf;  // none where several codes read alike
};
