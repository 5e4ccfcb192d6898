// The characters of one page as the editor shows its text (its rebuilt lines, cleaned), each
// with the box it takes on the page as the page view shows it. The drawing process reads them
// for the window, which never parses the PDF.
#pragma once

#include "pdfium/fpdf.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

struct PageCharacters {
    QString text;  // CR LF between lines, as in the editor
    // One a unit of text, in points from the top left of the page as drawn (its own turn
    // applied); empty for line breaks and the second unit of a surrogate pair.
    std::vector<QRectF> boxes;
};

// A page larger than this is not read: a page of text holds a few thousand characters.
inline constexpr qsizetype kMaxPageCharacters = 200000;

// The page's lines and boxes; false when its text cannot be read or is too long.
bool ReadPageCharacters(FPDF_PAGE page, PageCharacters& characters);

QByteArray EncodePageCharacters(const PageCharacters& characters);
bool DecodePageCharacters(const QByteArray& bytes, PageCharacters& characters);
// The largest encoding of a page within kMaxPageCharacters.
inline constexpr qsizetype kMaxPageCharactersBytes = 4 + kMaxPageCharacters * (2 + 16);

// The unit whose box holds point, else the nearest one in the line of boxes beside it (a click
// just past the end of a line, or between two characters); -1 when no box lies in point's row.
int CharacterAt(const PageCharacters& characters, QPointF point);
