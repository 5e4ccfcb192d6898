#pragma once

#include <QByteArray>
#include <QString>

// A TrueType font holding only the glyphs that text needs (plus .notdef and the parts of
// composite glyphs), with the tables a PDF reader needs to map the text to glyphs and draw it.
// Layout and vertical-writing tables are dropped: the writer sets horizontal lines only; so is
// the hinting.
// Returns false, leaving subset alone, when the font cannot be subset.
bool SubsetFont(const QByteArray& font, const QString& text, QByteArray& subset);
