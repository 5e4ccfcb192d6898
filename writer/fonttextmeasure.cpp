/*
 * Sums glyph advances from a FreeType face to give the pixel width of text. The constructor fixes
 * pixel size and wrap limit from the DPI before it opens the face, so both hold even when the font
 * fails to open. Width splits text into code points and adds up Advance for each, without kerning;
 * with no face every width is 0, so callers check IsValid first.
 */
#include "writer/fonttextmeasure.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

namespace {

constexpr int kFontPoints = 12;
constexpr int kWrapPoints = 495;
constexpr int kPointsPerInch = 72;

}  // namespace

// Rounds to nearest, halves away from zero, by adding half the divisor before dividing magnitudes:
// 12 points at 100 DPI give (1200 + 36) / 72 = 17 pixels. The 64-bit product keeps two large ints
// from overflowing.
int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const long long product = (long long)number * numerator;
    const long long half = std::llabs((long long)denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs((long long)denominator);
    return int(negative ? -magnitude : magnitude);
}

// The library and face handles; the face reads the caller's bytes in place.
struct FontTextMeasure::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    ~Face()
    {
        // The face goes before its library, because FT_Done_FreeType also discards the faces still
        // open in it.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

FontTextMeasure::FontTextMeasure(const QByteArray& fontBytes, int dpi) : m_face(std::make_unique<Face>())
{
    if (dpi < 1)
        dpi = kDefaultDpi;
    m_pixelSize = MulDiv(kFontPoints, dpi, kPointsPerInch);
    m_wrapLimit = MulDiv(kWrapPoints, dpi, kPointsPerInch);
    if (FT_Init_FreeType(&m_face->library) != 0)
        return;
    if (FT_New_Memory_Face(m_face->library, reinterpret_cast<const FT_Byte*>(fontBytes.constData()),
                           FT_Long(fontBytes.size()), 0, &m_face->face) != 0) {
        m_face->face = nullptr;
        return;
    }
    if (FT_Set_Pixel_Sizes(m_face->face, 0, FT_UInt(m_pixelSize)) != 0) {
        FT_Done_Face(m_face->face);
        m_face->face = nullptr;
    }
}

FontTextMeasure::~FontTextMeasure() = default;

bool FontTextMeasure::IsValid() const
{
    return m_face->face != nullptr;
}

int FontTextMeasure::Advance(char32_t codePoint) const
{
    const auto cached = m_advances.constFind(codePoint);
    if (cached != m_advances.constEnd())
        return *cached;
    int advance = 0;
    if (m_face->face) {
        // A character the font lacks is set with its missing-glyph box, glyph 0.
        const FT_UInt glyph = FT_Get_Char_Index(m_face->face, FT_ULong(codePoint));
        // Advances come in 1/64 pixel, so adding 32 before the shift rounds to the nearest pixel:
        // 1056 (16.5) gives 17. A glyph that fails to load is cached with width 0.
        if (FT_Load_Glyph(m_face->face, glyph, FT_LOAD_DEFAULT) == 0)
            advance = int((m_face->face->glyph->advance.x + 32) >> 6);
    }
    m_advances.insert(codePoint, advance);
    return advance;
}

int FontTextMeasure::Width(QStringView text) const
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        width += Advance(codePoint);
    }
    return width;
}
