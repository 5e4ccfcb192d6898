// HarfBuzz (with its subsetter) and FreeType, loaded on first use: cutting, checking and measuring
// fonts is what saving does, and a process that only reads a document never pays for starting
// them. The calls keep the libraries' own declarations; each table is null when its library
// cannot be loaded.
#pragma once

#include <hb-subset.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#define KORVATELLE_HARFBUZZ_CALLS(X)                                                                   \
    X(hb_blob_create) X(hb_blob_destroy) X(hb_blob_get_data) X(hb_face_create) X(hb_face_destroy)     \
    X(hb_face_reference_blob) X(hb_face_collect_unicodes) X(hb_face_get_upem) X(hb_font_create)       \
    X(hb_font_destroy) X(hb_font_get_nominal_glyph) X(hb_font_get_glyph_h_advance) X(hb_set_create)   \
    X(hb_set_destroy) X(hb_set_add) X(hb_set_has) X(hb_set_is_empty) X(hb_set_next)                   \
    X(hb_set_next_range) X(hb_tag_from_string) X(hb_subset_input_create_or_fail)                      \
    X(hb_subset_input_destroy) X(hb_subset_input_unicode_set) X(hb_subset_input_set_flags)            \
    X(hb_subset_input_set) X(hb_subset_or_fail)

#define KORVATELLE_FREETYPE_CALLS(X)                                                                   \
    X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Memory_Face) X(FT_Done_Face)                     \
    X(FT_Set_Pixel_Sizes) X(FT_Get_Char_Index) X(FT_Load_Glyph)

#define KORVATELLE_FONT_CALL_POINTER(name) decltype(&::name) name = nullptr;

struct HarfBuzzCalls {
    KORVATELLE_HARFBUZZ_CALLS(KORVATELLE_FONT_CALL_POINTER)
};

struct FreeTypeCalls {
    KORVATELLE_FREETYPE_CALLS(KORVATELLE_FONT_CALL_POINTER)
};

#undef KORVATELLE_FONT_CALL_POINTER

// Loaded once a process, on first call, from any thread.
const HarfBuzzCalls* HarfBuzz();
const FreeTypeCalls* FreeType();

// Loads both now: a process that confines itself before it saves can open no library later.
bool LoadFontLibraries();
