// Which characters of a text a font has glyphs for, from the font's character map.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

// The distinct characters of text that the font maps to no glyph, in code point order. Control
// characters are left out: the layout handles line breaks and tabs itself. Empty also when the
// bytes are not a font.
QString MissingCharacters(const QByteArray& font, QStringView text);

// The glyph each character of text maps to in the font; a character without one is left out.
QHash<char32_t, quint32> GlyphIds(const QByteArray& font, QStringView text);
