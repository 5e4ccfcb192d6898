// Which characters a wrapped Japanese line may not begin or end with, and which may hang past
// its end (the line-breaking rules of Japanese typesetting).
#pragma once

// Closing brackets and quotes, hyphens, ?!, middle dots and colons, full stops, commas,
// iteration marks, the prolonged sound mark and small kana.
bool NoLineStart(char32_t c);

// Opening brackets and quotes.
bool NoLineEnd(char32_t c);

// The small punctuation set past the line end rather than at the start of the next line:
// 、。，． and their half-width forms.
bool HangsAtLineEnd(char32_t c);
