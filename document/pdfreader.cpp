#include "document/pdfreader.h"

#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/extract.h"
#include "document/formvalues.h"
#include "document/pageindex.h"
#include "pdfium/scoped.h"

#include <algorithm>

bool HasImageObject(FPDF_PAGEOBJECT object)
{
    if (!object)
        return false;
    const int type = FPDFPageObj_GetType(object);
    if (type == FPDF_PAGEOBJ_IMAGE)
        return true;
    if (type != FPDF_PAGEOBJ_FORM)
        return false;
    // Forms can nest, so an image may lie several levels down.
    const int count = FPDFFormObj_CountObjects(object);
    for (int i = 0; i < count; ++i) {
        if (HasImageObject(FPDFFormObj_GetObject(object, (unsigned long)i)))
            return true;
    }
    return false;
}

bool PageHasImage(FPDF_PAGE page)
{
    const int count = FPDFPage_CountObjects(page);
    for (int j = 0; j < count; ++j) {
        if (HasImageObject(FPDFPage_GetObject(page, j)))
            return true;
    }
    return false;
}

bool DocumentHasImage(FPDF_DOCUMENT document)
{
    const int pageCount = FPDF_GetPageCount(document);
    for (int i = 0; i < pageCount; ++i) {
        ScopedPdfPage page(FPDF_LoadPage(document, i));
        if (page && PageHasImage(page.get()))
            return true;
    }
    return false;
}

DocumentText ReadDocumentText(FPDF_DOCUMENT document, bool verticalColumns)
{
    DocumentText result;
    if (ReadEditTextAttachment(document, result.text)) {
        CleanText(result.text);
        result.pageStarts = TextPageStarts(result.text);
        result.pageCount = int(result.pageStarts.size());
        result.fromAttachment = true;
        return result;
    }
    ExtractPdfText(document, result.text, result.pageStarts, verticalColumns);
    CleanText(result.text, result.pageStarts);
    result.pageCount = FPDF_GetPageCount(document);
    return result;
}

DocumentKind ClassifyDocument(bool hasImage, const QString& cleanedText)
{
    // Without an image the kind is Text even when the text is blank.
    if (!hasImage)
        return DocumentKind::Text;
    return IsBlankText(cleanedText) ? DocumentKind::ImageOnly : DocumentKind::Split;
}

PageRange PartPages(int count, int part, int parts)
{
    // A document is cut only as far as each part keeps kMinPagesPerPart pages; parts beyond that
    // number get an empty range.
    const int used = std::clamp(count / kMinPagesPerPart, 1, std::max(parts, 1));
    if (count <= 0 || part < 0 || part >= used)
        return {};
    // Each part ends where the next begins: 10 pages in 4 used parts give 0-2, 2-5, 5-7 and 7-10,
    // ends excluded. The product is taken in 64 bits so that it cannot overflow.
    return {int(qint64(count) * part / used), int(qint64(count) * (part + 1) / used)};
}

namespace {

// What follows the pages: cleaning, the attachment's text pages and the classification.
void FinishReading(PdfReading& reading)
{
    DocumentText& content = reading.content;
    if (content.fromAttachment)
        CleanText(content.text);
    else
        CleanText(content.text, content.pageStarts);  // the pages' starts stay on their pages
    if (content.fromAttachment) {
        content.pageStarts = TextPageStarts(content.text);
        content.pageCount = int(content.pageStarts.size());
    } else {
        content.pageCount = reading.pdfPageCount;
    }
    reading.kind = ClassifyDocument(reading.hasImage, content.text);
}

}  // namespace

PdfReading ReadPdf(FPDF_DOCUMENT document, const ReadOptions& options, const ReadProgress& progress)
{
    PdfReading reading;
    DocumentText& content = reading.content;
    reading.pdfPageCount = FPDF_GetPageCount(document);
    if (options.readAttachment) {
        if (progress.attachmentBegins)
            progress.attachmentBegins();
        content.fromAttachment = ReadEditTextAttachment(document, content.text);
        reading.layoutSaveMark = content.fromAttachment && HasLayoutSaveMark(document);
        if (progress.attachmentEnds)
            progress.attachmentEnds();
    }
    const bool extract = options.extract && !content.fromAttachment;
    const int pageCount = reading.pdfPageCount;
    int part = options.part;
    int parts = options.parts;
    if (progress.planParts) {
        part = 0;
        parts = progress.planParts(pageCount, content.fromAttachment);
    }
    const PageRange range = PartPages(pageCount, part, parts);
    if (extract)
        content.pageStarts.reserve(range.end - range.first);
    FormValues forms(document);
    // Every page is loaded here even when the attachment gave the text and an image has been
    // found: the page view loads them later, and a page that exhausts memory or time in loading
    // must do so here, under the reading's limits.
    for (int i = range.first; i < range.end; ++i) {
        if (extract)
            content.pageStarts.append(int(content.text.size()));
        ScopedPdfPage page(FPDF_LoadPage(document, i));
        if (page) {
            if (!reading.hasImage)
                reading.hasImage = PageHasImage(page.get());
            if (extract) {
                // Until one is found, each page read across is asked whether it stands in columns.
                bool vertical = false;
                const bool ask = !options.verticalColumns && !reading.verticalPage;
                AppendPageText(page.get(), content.text, options.verticalColumns, ask ? &vertical : nullptr,
                               options.formValues ? &forms : nullptr);
                reading.verticalPage = reading.verticalPage || vertical;
                // Until one is found, each page read without them is asked whether it has form values.
                if (!options.formValues && !reading.formValuePage)
                    reading.formValuePage = forms.PageHasValues(page.get());
                if (i < pageCount - 1)
                    content.text.append(u"\r\n\r\n");
            }
        }
        page.reset();
        if (progress.pageRead)
            progress.pageRead(i + 1 - range.first, pageCount);
    }
    if (parts <= 1)
        FinishReading(reading);
    return reading;
}

PdfReading JoinParts(std::vector<PdfReading> parts)
{
    if (parts.empty())
        return {};
    // Each part's text runs up to the next part's first page, separator included; its page starts
    // count from its own beginning.
    PdfReading joined = std::move(parts.front());
    DocumentText& content = joined.content;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const PdfReading& part = parts[k];
        joined.hasImage = joined.hasImage || part.hasImage;
        joined.verticalPage = joined.verticalPage || part.verticalPage;
        joined.formValuePage = joined.formValuePage || part.formValuePage;
        if (content.fromAttachment)
            continue;
        const int offset = int(content.text.size());
        content.text += part.content.text;
        for (const int start : part.content.pageStarts)
            content.pageStarts.append(offset + start);
    }
    FinishReading(joined);
    return joined;
}
