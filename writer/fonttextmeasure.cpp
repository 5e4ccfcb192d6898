/*
 * Measures text in whole pixels at 12 points: the constructor converts points to pixels for the
 * dpi and opens the faces, Width splits UTF-16 into code points, and Advance takes each one's
 * width from a cache or from FreeType. Advances are simply added, without kerning or shaping. The
 * const calls fill the cache and load glyphs into the shared face, so calls on one object must not
 * overlap between threads.
 */
#include "writer/fonttextmeasure.h"

#include "writer/fontlibraries.h"

#include <cstdlib>
#include <optional>

namespace {

constexpr int kFontPoints = 12;
constexpr int kWrapPoints = 495;
constexpr int kPointsPerInch = 72;
constexpr int kTabCells = 8;

}  // namespace

// Multiplies in 64 bits, then divides to the nearest integer with halves going away from zero; a
// zero denominator gives -1. For 12 points at 75 dpi, (900 + 36) / 72 gives 13 for 12.5.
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

// The library and face handles; the face reads the caller's bytes in place. face stays null
// when the bytes are not a font that can be set at the pixel size.
struct FontTextMeasure::Face {
    const FreeTypeCalls* ft = FreeType();
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    Face(const QByteArray& bytes, int pixelSize)
    {
        if (bytes.isEmpty() || !ft || ft->FT_Init_FreeType(&library) != 0)
            return;
        if (ft->FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.constData()), FT_Long(bytes.size()), 0,
                               &face) != 0) {
            // The destructor closes a non-null face, so every failure path must leave it null.
            face = nullptr;
            return;
        }
        if (ft->FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
            ft->FT_Done_Face(face);
            face = nullptr;
        }
    }

    ~Face()
    {
        // The face goes first: closing the library also frees its faces, which would leave this
        // handle dangling.
        if (face)
            ft->FT_Done_Face(face);
        if (library)
            ft->FT_Done_FreeType(library);
    }

    // The glyph's hinted advance in whole pixels, or nothing when loading it fails.
    std::optional<int> Advance(FT_UInt glyph) const
    {
        if (ft->FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0)
            return std::nullopt;
        // FreeType gives the advance in 64ths of a pixel; adding 32 rounds it, so 420 (6.56
        // pixels) becomes 452 >> 6 = 7.
        return int((face->glyph->advance.x + 32) >> 6);
    }
};

FontTextMeasure::FontTextMeasure(const QByteArray& fontBytes, int dpi, const QByteArray& fallbackBytes)
{
    if (dpi < 1)
        dpi = kDefaultDpi;
    m_pixelSize = MulDiv(kFontPoints, dpi, kPointsPerInch);
    m_wrapLimit = MulDiv(kWrapPoints, dpi, kPointsPerInch);
    // Made even when the font cannot be opened, so the other methods may dereference m_face and
    // need only test the face inside it. The bytes are not copied here and must outlive this
    // object.
    m_face = std::make_unique<Face>(fontBytes, m_pixelSize);
    if (!fallbackBytes.isEmpty())
        m_fallback = std::make_unique<Face>(fallbackBytes, m_pixelSize);
}

FontTextMeasure::~FontTextMeasure() = default;

int FontTextMeasure::TabInterval() const
{
    // Eight half-width cells, as the screen font sets a space.
    return kTabCells * Advance(U' ');
}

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
        // A character neither font has is set with the main font's missing-glyph box, glyph 0.
        const FT_UInt glyph = m_face->ft->FT_Get_Char_Index(m_face->face, FT_ULong(codePoint));
        const FT_UInt fallbackGlyph = glyph == 0 && m_fallback && m_fallback->face
                                          ? m_fallback->ft->FT_Get_Char_Index(m_fallback->face, FT_ULong(codePoint))
                                          : 0;
        // A glyph that fails to load counts as zero wide, and that result is cached too.
        advance = (fallbackGlyph != 0 ? m_fallback->Advance(fallbackGlyph) : m_face->Advance(glyph)).value_or(0);
    }
    m_advances.insert(codePoint, advance);
    return advance;
}

int FontTextMeasure::Width(QStringView text) const
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        // A surrogate pair is measured once as one character; an unpaired surrogate is looked up
        // by its own value.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        width += Advance(codePoint);
    }
    return width;
}
