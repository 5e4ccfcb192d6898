// Merging the copies of one resource that a saved PDF holds: importing pages from several
// documents copies their fonts once per document, even when the fonts are alike to the byte.
#pragma once

#include <QByteArray>

// The PDF with every /Font and /ExtGState entry pointing to the first of its identical copies (the
// same bytes and, object by object, the same objects below them) and without the objects that
// nothing reaches any more. Works on complete, non-incremental saves with an xref table, as
// FPDF_SaveAsCopy writes them. Returns false, leaving merged alone, when there is nothing to merge
// or the file is laid out otherwise.
bool MergeDuplicateResources(const QByteArray& pdf, QByteArray& merged);
