// The page geometry of a written PDF and the cutting of a text into layout lines.
#pragma once

#include <QString>
#include <QStringList>

class TextMeasure;

// A4 in points, as the single-precision values 595.28 and 841.89 widen to double.
inline constexpr double kPageWidth = 595.280029296875;
inline constexpr double kPageHeight = 841.8900146484375;
inline constexpr double kLeftMargin = 50.0;
inline constexpr float kFontSize = 12.0f;

// The lines of text as they are set: split at LF, every CR deleted. With a measure, each line is
// wrapped before the piece that would make it wider than the wrap limit; a surrogate pair is
// never split, and a tab is as wide as the way to the next tab stop. The break keeps the rules
// of Japanese lines: 、。，． that would begin a line hang past the limit instead, and otherwise
// the characters before a break are pushed over to the next line until no line begins with a
// closing mark (」）。 small kana, ー, ...) or ends with an opening one (「（ ...); a line that
// offers no such place breaks at the limit. Never empty: the empty text is one line.
QStringList LayoutLines(const QString& text, const TextMeasure* wrap);

// The normal layout's lines: each text line whole while what it shows is at most room wide from
// the left margin, else wrapped as above. room and the measure share one unit.
QStringList PageLines(const QString& text, const TextMeasure& measure, qint64 room);

// Baseline y of layout slot 1..41 on a page: 791.89 - 18 * slot, computed in single precision.
double LineBaseline(int slot);

// Pages needed for lineCount layout lines, 41 to a page, at least one.
int LayoutPageCount(qsizetype lineCount);
