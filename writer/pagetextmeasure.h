// Measures text as a written page sets it: in thousandths of the 12-point font size, by the
// advances the embedded fonts' widths give, with the writer's tab stops.
#pragma once

#include "writer/glyphcoverage.h"
#include "writer/textmeasure.h"

#include <QHash>
#include <QSet>

// From the left margin to the page's right edge, (595.28 - 50) / 12 em: a line of the normal
// layout at most this wide stays whole.
inline constexpr qint64 kPageRoom = 45440;

class PageTextMeasure : public TextMeasure {
public:
    // fontBytes and fallbackBytes must outlive the measure; fallbackCharacters are set in the
    // fallback font, as the writer sets them.
    PageTextMeasure(const QByteArray& fontBytes, const QByteArray& fallbackBytes, const QString& fallbackCharacters);

    int Width(QStringView text) const override;
    // The 495-point text width, 41250 thousandths of 12 points.
    int WrapLimit() const override { return 41250; }
    // Eight half-width cells.
    int TabInterval() const override { return 4000; }

private:
    int Advance(char32_t c) const;

    GlyphMap m_main;
    GlyphMap m_fallback;
    QSet<char32_t> m_fallbackCharacters;
    mutable QHash<char32_t, int> m_advances;  // the same character is measured once
};
