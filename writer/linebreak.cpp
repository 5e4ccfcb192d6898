#include "writer/linebreak.h"

#include <string_view>

namespace {

constexpr std::u32string_view kNoLineStart =
    U")]}）］｝〕〉》」』】〙〗〟’”｠»｣"  // closing brackets and quotes
    U"‐〜゠–～"                         // hyphens and the wave dash
    U"?!？！‼⁇⁈⁉"                       // dividing punctuation
    U"・:;：；･"                         // middle dots and colons
    U"。.．｡、,，､"                      // full stops and commas
    U"ヽヾゝゞ々〻"                      // iteration marks
    U"ーｰ"                              // prolonged sound marks
    U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶｧｨｩｪｫｯｬｭｮ";  // small kana

constexpr std::u32string_view kNoLineEnd = U"([{（［｛〔〈《「『【〘〖〝‘“｟«｢";

constexpr std::u32string_view kHanging = U"、。，．､｡";

}  // namespace

bool NoLineStart(char32_t c)
{
    // The small katakana for Ainu, U+31F0 to U+31FF, are small kana too.
    return (c >= 0x31F0 && c <= 0x31FF) || kNoLineStart.find(c) != std::u32string_view::npos;
}

bool NoLineEnd(char32_t c)
{
    return kNoLineEnd.find(c) != std::u32string_view::npos;
}

bool HangsAtLineEnd(char32_t c)
{
    return kHanging.find(c) != std::u32string_view::npos;
}
