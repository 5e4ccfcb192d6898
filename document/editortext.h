#pragma once

#include <QString>

// The text the editor shows for a read or recognised text: every line break CR LF, then cleaned.
// The window fills its editor with it and korvatelle-text prints it.
QString EditorText(const QString& text);

// What the editor shows and edits smoothly (bench/editor): showing the text within about three
// seconds and a keystroke within 16 ms. The layout of one line is redone at every keystroke in
// it, so the longest line bounds typing; the count of lines bounds showing. Counts are of the
// editor text: CR LF counts two units of the text, and no unit of a line.
inline constexpr qsizetype kEditorMaxUnits = 20000000;
inline constexpr qsizetype kEditorMaxLines = 500000;
inline constexpr qsizetype kEditorMaxLineUnits = 15000;

// True when an editor text keeps within the limits above; every text the editor receives from
// a reading or a recognition is checked so.
bool FitsEditor(const QString& editorText);

// The message for a text beyond those limits, naming them.
QString TooLargeText();

// Why a text beyond those limits is not saved, naming them.
QString TooLargeToSaveText();
