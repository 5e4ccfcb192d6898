#pragma once

#include <QList>
#include <QString>

// Lines per text page: the unit of the page numbers in the title and of a written PDF page.
inline constexpr int kLinesPerPage = 41;

// Start offsets (UTF-16 units) of lines 0, 41, 82, ... of text. A line ends at LF; CR is an
// ordinary character. Never empty: the first entry is 0, and the page count is the list's size.
QList<int> TextPageStarts(const QString& text);
