/*
 * Copies Qt strings into owned buffers for PDFium: "AB" becomes three units, the last a
 * terminating zero.
 */
#include "pdfium/strings.h"

namespace pdfium {

std::vector<FPDF_WCHAR> ToWide(const QString& text)
{
    std::vector<FPDF_WCHAR> wide(text.size() + 1, 0);
    for (qsizetype i = 0; i < text.size(); ++i)
        wide[i] = text[i].unicode();
    return wide;
}

QByteArray ToPath(const QString& path)
{
    return path.toUtf8();
}

}  // namespace pdfium
