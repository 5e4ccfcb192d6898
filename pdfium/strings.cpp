/*
 * Turns Qt strings into the buffers PDFium calls take, and a font's name back into bytes.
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

QByteArray BaseFontName(FPDF_FONT font)
{
    char name[256] = {};
    const std::size_t length = FPDFFont_GetBaseFontName(font, name, sizeof name);
    // The length counts the NUL: "Arial" gives 6 and yields 5 bytes. An empty or overlong name
    // gives an empty array.
    return length > 1 && length <= sizeof name ? QByteArray(name, qsizetype(length) - 1) : QByteArray();
}

}  // namespace pdfium
