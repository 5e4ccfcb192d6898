// Conversions at the PDFium boundary: UTF-16LE for text, UTF-8 for paths.
#pragma once

#include "pdfium/fpdf.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace pdfium {

// NUL-terminated UTF-16 units of text, as FPDF_WIDESTRING arguments expect.
std::vector<FPDF_WCHAR> ToWide(const QString& text);

// A path in the encoding FPDF_LoadDocument expects.
QByteArray ToPath(const QString& path);

// The base name of font (a cut font's with its tag), without the terminating NUL.
QByteArray BaseFontName(FPDF_FONT font);

}  // namespace pdfium
