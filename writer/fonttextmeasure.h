// Measures text with the glyph advances of a font file's bytes, hinted and rounded to whole
// pixels as a screen rasteriser sets them, at 12 points for a given DPI. A character the font
// lacks is measured in the fallback font when that has it, as the writer draws it from there.
#pragma once

#include "writer/textmeasure.h"

#include <QByteArray>
#include <QHash>

#include <memory>

class FontTextMeasure : public TextMeasure {
public:
    // fontBytes and fallbackBytes must outlive the measure. A DPI below 1 counts as 96. Empty
    // fallbackBytes: no fallback.
    FontTextMeasure(const QByteArray& fontBytes, int dpi, const QByteArray& fallbackBytes = {});
    ~FontTextMeasure() override;

    // False when the bytes are not a font the rasteriser can open.
    bool IsValid() const;

    int Width(QStringView text) const override;
    int WrapLimit() const override { return m_wrapLimit; }
    int TabInterval() const override;
    int PixelSize() const { return m_pixelSize; }

private:
    int Advance(char32_t codePoint) const;

    struct Face;
    std::unique_ptr<Face> m_face;
    std::unique_ptr<Face> m_fallback;
    int m_pixelSize = 0;
    int m_wrapLimit = 0;
    mutable QHash<char32_t, int> m_advances;  // the same character is measured once
};
