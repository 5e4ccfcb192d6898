// Writes an editor text as a new PDF: A4 pages of 12-point Mincho, 41 layout lines a page, one
// text object per line, and the text itself as the edited-text attachment.
#pragma once

#include "writer/textpages.h"

#include <QByteArray>
#include <QString>

// The font file embedded in every written PDF, the font's name as messages give it, and the font
// file that draws the characters it lacks (none when empty or missing).
struct WriterFont {
    QString path;
    QString name;
    QString fallbackPath = {};
};

// IPA Mincho, or the system's Japanese Mincho when IPA Mincho is not installed, with IPAmj Mincho
// for the characters beyond it.
WriterFont MinchoFont();
// IPA Gothic; its path is empty when it is not installed.
WriterFont GothicFont();

enum class WriteResult {
    Written,
    FontMissing,      // the font file cannot be opened
    FontNotLoadable,  // PDFium refuses the font file's bytes
    Failed,           // anything else; the target is unchanged
};

// The fallback font for text: its bytes and the characters of text it draws, those the main
// font's bytes lack and it has. Empty when text needs none or the fallback cannot be read; the
// file is read only for a text that needs it.
FallbackGlyphs ReadFallbackGlyphs(const QByteArray& fontBytes, const QString& fallbackPath, const QString& text);

// The PDF as bytes. In A4 layout long lines are wrapped at the text width measured at dpi.
// pageCount, when asked for, gets the number of pages.
WriteResult BuildTextPdf(const QString& text, bool a4Layout, int dpi, const WriterFont& font, QByteArray& pdf,
                         const WriteProgress& progress = {}, int* pageCount = nullptr);

// Whether PDFium reads two PDFs alike: as many pages, with the same text on every pageStep-th
// page from the first and on the last, and the same embedded files, name and bytes. progress
// hears of each page compared.
bool PdfsReadAlike(const QByteArray& first, const QByteArray& second, const WriteProgress& progress = {},
                   int pageStep = 1);

// Builds the PDF and writes it to path. The file at path is replaced only by a complete PDF;
// any failure leaves it as it was. A Failed result gives writeError, when asked for, the errno of
// the write that failed, or 0 when the PDF could not be built.
WriteResult WriteTextPdf(const QString& text, const QString& path, bool a4Layout, int dpi,
                         const WriterFont& font = MinchoFont(), const WriteProgress& progress = {},
                         int* writeError = nullptr);

// The message for the two font failures ("<file>が見つかりません。", "<name>フォントをPDFに読み込めません。"),
// empty for the others, which the caller words itself.
QString FontFailureMessage(WriteResult result, const WriterFont& font);
