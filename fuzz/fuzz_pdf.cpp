// Raw bytes as a PDF file, down the whole reading path that opening a file takes in its reading
// process: load, the one pass of image scan and attachment or extraction, clean-up,
// classification, and the editor's line breaks.
#include "document/cleantext.h"
#include "document/pdfreader.h"
#include "fuzz/check.h"
#include "fuzz/pdfiumscope.h"
#include "pdfium/scoped.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::KeepPdfiumInitialised();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(data, size, nullptr));
    if (!document)
        return 0;
    const PdfReading reading = ReadPdf(document.get());
    const DocumentText& content = reading.content;
    const bool hasImage = reading.hasImage;
    const DocumentKind kind = reading.kind;

    FUZZ_CHECK(!content.pageStarts.isEmpty() || !content.fromAttachment);
    FUZZ_CHECK(std::is_sorted(content.pageStarts.begin(), content.pageStarts.end()));
    if (content.fromAttachment) {
        FUZZ_CHECK(content.pageCount == content.pageStarts.size());
        FUZZ_CHECK(content.pageStarts.last() <= content.text.size());
    } else {
        FUZZ_CHECK(content.pageCount == FPDF_GetPageCount(document.get()));
        FUZZ_CHECK(content.pageStarts.size() == std::max(0, content.pageCount));
    }
    FUZZ_CHECK(kind != DocumentKind::ImageOnly || hasImage);

    // Column reading rearranges characters, line breaks and spaces (a ruled table's cells are set
    // apart by one), nothing else. It is compared with a
    // plain reading made just before it: a broken page tree (one page listed twice under a wrong
    // count) loads pages in PDFium on the second pass that the first could not.
    const DocumentText plain = ReadDocumentText(document.get(), false);
    const DocumentText columns = ReadDocumentText(document.get(), true);
    FUZZ_CHECK(columns.pageStarts.size() == content.pageStarts.size());
    if (!content.fromAttachment) {
        auto characters = [](QString text) {
            text.remove(u'\r').remove(u'\n').remove(u' ');
            std::sort(text.begin(), text.end());
            return text;
        };
        // PDFium may load on one pass pages of such a tree that the pass before could not: the
        // column reading then matches the plain reading made after it.
        FUZZ_CHECK(characters(columns.text) == characters(plain.text)
                   || characters(columns.text) == characters(ReadDocumentText(document.get(), false).text));
    }

    // Form values are read into the pages they stand on: every page keeps its start.
    ReadOptions withValues;
    withValues.formValues = true;
    const PdfReading values = ReadPdf(document.get(), withValues);
    FUZZ_CHECK(values.content.pageStarts.size() == content.pageStarts.size());

    QString shown = NormalizeLineBreaks(content.text);
    CleanText(shown);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t u = shown.at(i).unicode();
        FUZZ_CHECK(u >= 0x20 || u == u'\t' || u == u'\r' || u == u'\n');
    }
    return 0;
}
