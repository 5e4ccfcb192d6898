#include "writer/fontsubset.h"

#include <QList>

#include "writer/fontlibraries.h"

#include <bitset>
#include <memory>

namespace {

struct BlobDeleter { void operator()(hb_blob_t* b) const { HarfBuzz()->hb_blob_destroy(b); } };
struct FaceDeleter { void operator()(hb_face_t* f) const { HarfBuzz()->hb_face_destroy(f); } };
struct InputDeleter { void operator()(hb_subset_input_t* i) const { HarfBuzz()->hb_subset_input_destroy(i); } };
using ScopedBlob = std::unique_ptr<hb_blob_t, BlobDeleter>;
using ScopedFace = std::unique_ptr<hb_face_t, FaceDeleter>;
using ScopedInput = std::unique_ptr<hb_subset_input_t, InputDeleter>;

// Tables that only shaping or vertical writing use. Glyph substitution tables would also pull
// every alternate form of each character into the subset.
const char* const kDroppedTables[] = {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx",
                                      "VORG", "DSIG", "kern", "hdmx", "LTSH", "VDMX"};

// Adds the characters of text to the set, each once: a long text repeats its characters, and
// the set's own lookup is far slower than a table of the Basic Multilingual Plane. An unpaired
// surrogate counts as U+FFFD.
void AddCharacters(const HarfBuzzCalls& hb, const QString& text, hb_set_t* set)
{
    auto seen = std::make_unique<std::bitset<0x10000>>();
    const auto add = [&](char32_t c) {
        if (c > 0xFFFF) {
            hb.hb_set_add(set, c);
        } else if (!seen->test(c)) {
            seen->set(c);
            hb.hb_set_add(set, c);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (!unit.isSurrogate())
            add(unit.unicode());
        else if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            add(QChar::surrogateToUcs4(unit, text.at(++i)));
        else
            add(QChar::ReplacementCharacter);
    }
}

}  // namespace

bool SubsetFont(const QByteArray& font, const QString& text, QByteArray& subset)
{
    const HarfBuzzCalls* library = HarfBuzz();
    if (font.isEmpty() || !library)
        return false;
    const HarfBuzzCalls& hb = *library;
    // The blob borrows the bytes; font outlives every object made from it here.
    ScopedBlob blob(hb.hb_blob_create(font.constData(), unsigned(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    ScopedFace face(hb.hb_face_create(blob.get(), 0));
    ScopedInput input(hb.hb_subset_input_create_or_fail());
    if (!input)
        return false;
    AddCharacters(hb, text, hb.hb_subset_input_unicode_set(input.get()));
    // A character the font lacks is drawn as .notdef, so its outline stays as the font has it.
    // Hinting (fpgm, cvt, prep and each glyph's instructions) is a third of the cut's size. Poppler
    // draws the pages alike without it from 72 to 300 dpi; PDFium's glyph edges shift by a shade.
    hb.hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_NO_HINTING);
    hb_set_t* dropped = hb.hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : kDroppedTables)
        hb.hb_set_add(dropped, hb.hb_tag_from_string(tag, -1));

    ScopedFace result(hb.hb_subset_or_fail(face.get(), input.get()));
    if (!result)
        return false;
    ScopedBlob bytes(hb.hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char* data = hb.hb_blob_get_data(bytes.get(), &length);
    if (!data || length == 0)
        return false;
    subset = QByteArray(data, qsizetype(length));
    return true;
}
