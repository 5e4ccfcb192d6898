/*
 * Sums a text's glyph advances by code point, taking listed characters from the fallback font and
 * caching each advance on first use.
 */
#include "writer/pagetextmeasure.h"

#include <limits>

PageTextMeasure::PageTextMeasure(const QByteArray& fontBytes, const QByteArray& fallbackBytes,
                                 const QString& fallbackCharacters)
    : m_main(fontBytes), m_fallback(fallbackBytes)
{
    // Split by code point, as in Width, so a surrogate pair is one entry that Advance can find.
    for (const char32_t c : fallbackCharacters.toUcs4())
        m_fallbackCharacters.insert(c);
}

int PageTextMeasure::Advance(char32_t c) const
{
    const auto cached = m_advances.constFind(c);
    if (cached != m_advances.constEnd())
        return *cached;
    // A character neither font has is set as the main font's missing glyph, glyph 0.
    const GlyphMap& font = m_fallbackCharacters.contains(c) ? m_fallback : m_main;
    const int advance = font.Advance(font.Glyph(c));
    m_advances.insert(c, advance);
    return advance;
}

int PageTextMeasure::Width(QStringView text) const
{
    // 64 bits wide, so a huge text is capped below instead of overflowing int.
    qint64 width = 0;
    for (const char32_t c : text.toUcs4())
        width += Advance(c);
    return int(qMin<qint64>(width, std::numeric_limits<int>::max()));
}
