// Writing a text as a PDF and opening the result: whatever the text, the save succeeds, the
// attachment gives it back unit for unit, and the pages are those its layout needs.
#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/pdfreader.h"
#include "fuzz/check.h"
#include "fuzz/pdfiumscope.h"
#include "pdfium/scoped.h"
#include "writer/fonttextmeasure.h"
#include "writer/textlayout.h"
#include "writer/writetextpdf.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Runs once, before the first input, so the font lookup and each save and load below find
    // PDFium already up.
    fuzzing::KeepPdfiumInitialised();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool a4 = data[0] & 1;
    static const int kDpis[8] = {96, 120, 144, 72, 0, -5, 300, 1};
    const int dpi = kDpis[(data[0] >> 1) & 7];
    const QString text(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2));

    static const WriterFont font = MinchoFont();
    QByteArray pdf;
    FUZZ_CHECK(BuildTextPdf(text, a4, dpi, font, pdf) == WriteResult::Written);

    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    FUZZ_CHECK(document);
    QString stored;
    FUZZ_CHECK(ReadEditTextAttachment(document.get(), stored));
    FUZZ_CHECK_EQUAL_TEXT(stored, text);
    const DocumentText content = ReadDocumentText(document.get());
    QString cleaned = text;
    CleanText(cleaned);
    FUZZ_CHECK(content.fromAttachment);
    FUZZ_CHECK_EQUAL_TEXT(content.text, cleaned);

    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    static const QByteArray fontBytes = read(font.path);
    // Characters the font lacks are measured in the fallback, as the writer measures them.
    static const QByteArray fallbackBytes = read(font.fallbackPath);
    const FontTextMeasure measure(fontBytes, dpi, fallbackBytes);
    const qsizetype layoutLines = LayoutLines(text, a4 ? &measure : nullptr).size();
    FUZZ_CHECK(FPDF_GetPageCount(document.get()) == LayoutPageCount(layoutLines));
    return 0;
}
