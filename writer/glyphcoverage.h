// Which characters of a text a font has glyphs for, from the font's character map.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

// The distinct characters of text that the font maps to no glyph, in code point order. Control
// characters are left out: the layout handles line breaks and tabs itself. Empty also when the
// bytes are not a font.
QString MissingCharacters(const QByteArray& font, QStringView text);

// The glyphs of characters in a font's bytes, which must outlive it.
class GlyphMap {
public:
    explicit GlyphMap(const QByteArray& font);
    ~GlyphMap();

    // The glyph the font maps c to; 0, its missing glyph, when none.
    quint32 Glyph(char32_t c) const;

    // The glyph's advance in thousandths of the font size, as a PDF font's widths give it.
    int Advance(quint32 glyph) const;

private:
    struct Font;
    std::unique_ptr<Font> m_font;
};
