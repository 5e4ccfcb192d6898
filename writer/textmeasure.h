// What the A4 layout needs to know about text width: the pixel width of a string set in the
// 12-point measuring font at a screen DPI, and the widest line allowed.
#pragma once

#include <QStringView>

// The screen DPI the A4 layout is measured at when no screen tells its own.
inline constexpr int kDefaultDpi = 96;

// number * numerator / denominator with 64-bit intermediate, rounded to the nearest integer
// (halves away from zero); -1 when denominator is 0.
int MulDiv(int number, int numerator, int denominator);

class TextMeasure {
public:
    virtual ~TextMeasure() = default;

    // Width in pixels of text without tabs. Widths add up: the width of a + b is Width(a) + Width(b).
    virtual int Width(QStringView text) const = 0;

    // MulDiv(495, dpi, 72): the 495-point text width in pixels.
    virtual int WrapLimit() const = 0;

    // Pixels between tab stops: eight half-width cells. A tab reaches to the next stop.
    virtual int TabInterval() const = 0;
};
