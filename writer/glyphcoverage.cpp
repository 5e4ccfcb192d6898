#include "writer/glyphcoverage.h"

#include "writer/fontlibraries.h"

#include <bitset>
#include <memory>

namespace {

struct BlobDeleter { void operator()(hb_blob_t* b) const { HarfBuzz()->hb_blob_destroy(b); } };
struct FaceDeleter { void operator()(hb_face_t* f) const { HarfBuzz()->hb_face_destroy(f); } };
struct SetDeleter { void operator()(hb_set_t* s) const { HarfBuzz()->hb_set_destroy(s); } };
struct FontDeleter { void operator()(hb_font_t* f) const { HarfBuzz()->hb_font_destroy(f); } };
using ScopedBlob = std::unique_ptr<hb_blob_t, BlobDeleter>;
using ScopedFace = std::unique_ptr<hb_face_t, FaceDeleter>;
using ScopedSet = std::unique_ptr<hb_set_t, SetDeleter>;
using ScopedFont = std::unique_ptr<hb_font_t, FontDeleter>;

constexpr char32_t kFirstPrintable = 0x20;

}  // namespace

QString MissingCharacters(const QByteArray& font, QStringView text)
{
    const HarfBuzzCalls* library = HarfBuzz();
    if (font.isEmpty() || text.isEmpty() || !library)
        return {};
    const HarfBuzzCalls& hb = *library;
    // The blob borrows the bytes, which outlive it.
    ScopedBlob blob(hb.hb_blob_create(font.constData(), unsigned(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    ScopedFace face(hb.hb_face_create(blob.get(), 0));
    ScopedSet mapped(hb.hb_set_create());
    ScopedSet missing(hb.hb_set_create());
    hb.hb_face_collect_unicodes(face.get(), mapped.get());
    if (hb.hb_set_is_empty(mapped.get()))
        return {};
    // Every save of a long text passes here, so the Basic Multilingual Plane is looked up in a
    // plain bit table; the few characters beyond it ask the set.
    auto bmp = std::make_unique<std::bitset<0x10000>>();
    hb_codepoint_t first = HB_SET_VALUE_INVALID;
    hb_codepoint_t last = HB_SET_VALUE_INVALID;
    while (hb.hb_set_next_range(mapped.get(), &first, &last) && first < 0x10000) {
        for (hb_codepoint_t c = first; c <= last && c < 0x10000; ++c)
            bmp->set(c);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (!QChar::isSurrogate(unit)) {
            if (unit >= kFirstPrintable && !bmp->test(unit))
                hb.hb_set_add(missing.get(), unit);
            continue;
        }
        // A lone surrogate is no character; it stays with the main font's missing glyph.
        if (!QChar::isHighSurrogate(unit) || i + 1 == text.size() || !text[i + 1].isLowSurrogate())
            continue;
        const char32_t c = QChar::surrogateToUcs4(unit, text[++i].unicode());
        if (!hb.hb_set_has(mapped.get(), c))
            hb.hb_set_add(missing.get(), c);
    }
    QString characters;
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb.hb_set_next(missing.get(), &c);) {
        const char32_t code = c;
        characters += QString::fromUcs4(&code, 1);
    }
    return characters;
}

struct GlyphMap::Font {
    const HarfBuzzCalls* hb = nullptr;  // null: the library is missing and the map knows no glyph
    ScopedBlob blob;
    ScopedFace face;
    ScopedFont font;
    unsigned unitsPerEm = 0;
};

GlyphMap::GlyphMap(const QByteArray& font) : m_font(std::make_unique<Font>())
{
    m_font->hb = HarfBuzz();
    if (!m_font->hb)
        return;
    const HarfBuzzCalls& hb = *m_font->hb;
    m_font->blob.reset(hb.hb_blob_create(font.constData(), unsigned(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    m_font->face.reset(hb.hb_face_create(m_font->blob.get(), 0));
    m_font->font.reset(hb.hb_font_create(m_font->face.get()));
    m_font->unitsPerEm = hb.hb_face_get_upem(m_font->face.get());
}

GlyphMap::~GlyphMap() = default;

quint32 GlyphMap::Glyph(char32_t c) const
{
    hb_codepoint_t glyph = 0;
    return m_font->hb && m_font->hb->hb_font_get_nominal_glyph(m_font->font.get(), c, &glyph) ? quint32(glyph) : 0;
}

int GlyphMap::Advance(quint32 glyph) const
{
    // A new font's scale is its units per em, so advances come in font units; PDFium writes each
    // width cut to whole thousandths.
    if (!m_font->hb)
        return 0;
    const hb_position_t advance = m_font->hb->hb_font_get_glyph_h_advance(m_font->font.get(), glyph);
    return m_font->unitsPerEm == 0 ? 0 : int(qint64(advance) * 1000 / m_font->unitsPerEm);
}
