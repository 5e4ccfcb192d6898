// What the rest of the program asks of qpdf, in Qt's types. qpdf's headers do not build as C++20
// with clang (a type of theirs holds a vector of itself), so only the sources of this folder and
// the layout-keeping save include them, and those are built as C++17 there.
#pragma once

#include <QByteArray>
#include <QString>

// The file written without its encryption when the empty password opens it as its owner's: PDFium
// tries an empty password as the user's only, so such a file would ask for one that nobody set.
// False when the file is not encrypted so, or does not read.
bool DecryptWithEmptyOwnerPassword(const QByteArray& bytes, QByteArray& decrypted);

// The version of the qpdf library the program runs with.
QString QpdfVersion();
