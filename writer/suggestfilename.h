#pragma once

#include <QString>

// The file name the save dialog starts with, made from the text's first line: trimmed, with
// characters a file name cannot hold made "_", at most 100 UTF-16 units, "document" when
// nothing is left; "_A4" added for the A4 layout, then ".pdf".
QString SuggestFileName(const QString& text, bool a4);

// Whether name ends in ".pdf", in any letter case: the one test of a PDF's file name.
bool HasPdfExtension(const QString& name);
