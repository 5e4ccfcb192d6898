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
// never split, and a tab is as wide as the way to the next tab stop. Breaks fall between any two
// characters. Never empty: the empty text is one line.
QStringList LayoutLines(const QString& text, const TextMeasure* wrap);

// Baseline y of layout slot 1..41 on a page: 791.89 - 18 * slot, computed in single precision.
double LineBaseline(int slot);

// Pages needed for lineCount layout lines, 41 to a page, at least one.
int LayoutPageCount(qsizetype lineCount);
