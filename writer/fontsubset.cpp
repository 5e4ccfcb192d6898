#include "writer/fontsubset.h"

#include <QList>

#include <hb-subset.h>

#include <memory>

namespace {

struct BlobDeleter { void operator()(hb_blob_t* b) const { hb_blob_destroy(b); } };
struct FaceDeleter { void operator()(hb_face_t* f) const { hb_face_destroy(f); } };
struct InputDeleter { void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); } };
using ScopedBlob = std::unique_ptr<hb_blob_t, BlobDeleter>;
using ScopedFace = std::unique_ptr<hb_face_t, FaceDeleter>;
using ScopedInput = std::unique_ptr<hb_subset_input_t, InputDeleter>;

// Tables that only shaping or vertical writing use. Glyph substitution tables would also pull
// every alternate form of each character into the subset.
const char* const kDroppedTables[] = {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx",
                                      "VORG", "DSIG", "kern", "hdmx", "LTSH", "VDMX"};

}  // namespace

bool SubsetFont(const QByteArray& font, const QString& text, QByteArray& subset)
{
    if (font.isEmpty())
        return false;
    // The blob borrows the bytes; font outlives every object made from it here.
    ScopedBlob blob(hb_blob_create(font.constData(), unsigned(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    ScopedFace face(hb_face_create(blob.get(), 0));
    ScopedInput input(hb_subset_input_create_or_fail());
    if (!input)
        return false;
    hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
    for (const char32_t c : text.toUcs4())
        hb_set_add(unicodes, c);
    // A character the font lacks is drawn as .notdef, so its outline stays as the font has it.
    // Hinting (fpgm, cvt, prep and each glyph's instructions) is a third of the cut's size. Poppler
    // draws the pages alike without it from 72 to 300 dpi; PDFium's glyph edges shift by a shade.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_NO_HINTING);
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : kDroppedTables)
        hb_set_add(dropped, hb_tag_from_string(tag, -1));

    ScopedFace result(hb_subset_or_fail(face.get(), input.get()));
    if (!result)
        return false;
    ScopedBlob bytes(hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(bytes.get(), &length);
    if (!data || length == 0)
        return false;
    subset = QByteArray(data, qsizetype(length));
    return true;
}
