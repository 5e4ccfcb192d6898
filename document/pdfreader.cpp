#include "document/pdfreader.h"

#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/extract.h"
#include "document/pageindex.h"
#include "pdfium/scoped.h"

bool HasImageObject(FPDF_PAGEOBJECT object)
{
    if (!object)
        return false;
    const int type = FPDFPageObj_GetType(object);
    if (type == FPDF_PAGEOBJ_IMAGE)
        return true;
    if (type != FPDF_PAGEOBJ_FORM)
        return false;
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
    CleanText(result.text);
    result.pageCount = FPDF_GetPageCount(document);
    return result;
}

DocumentKind ClassifyDocument(bool hasImage, const QString& cleanedText)
{
    if (!hasImage)
        return DocumentKind::Text;
    return IsBlankText(cleanedText) ? DocumentKind::ImageOnly : DocumentKind::Split;
}

PdfReading ReadPdf(FPDF_DOCUMENT document, const ReadOptions& options, const ReadProgress& progress)
{
    PdfReading reading;
    DocumentText& content = reading.content;
    reading.pdfPageCount = FPDF_GetPageCount(document);
    if (options.readAttachment) {
        if (progress.attachmentBegins)
            progress.attachmentBegins();
        content.fromAttachment = ReadEditTextAttachment(document, content.text);
        if (progress.attachmentEnds)
            progress.attachmentEnds();
    }
    const bool extract = !content.fromAttachment;
    const int pageCount = reading.pdfPageCount;
    if (extract && pageCount > 0)
        content.pageStarts.reserve(pageCount);
    // Every page is loaded here even when the attachment gave the text and an image has been
    // found: the page view loads them later, and a page that exhausts memory or time in loading
    // must do so here, under the reading's limits.
    for (int i = 0; i < pageCount; ++i) {
        if (extract)
            content.pageStarts.append(int(content.text.size()));
        ScopedPdfPage page(FPDF_LoadPage(document, i));
        if (page) {
            if (!reading.hasImage)
                reading.hasImage = PageHasImage(page.get());
            if (extract) {
                AppendPageText(page.get(), content.text, options.verticalColumns);
                if (i < pageCount - 1)
                    content.text.append(u"\r\n\r\n");
            }
        }
        page.reset();
        if (progress.pageRead)
            progress.pageRead(i + 1, pageCount);
    }
    CleanText(content.text);
    if (content.fromAttachment) {
        content.pageStarts = TextPageStarts(content.text);
        content.pageCount = int(content.pageStarts.size());
    } else {
        content.pageCount = pageCount;
    }
    reading.kind = ClassifyDocument(reading.hasImage, content.text);
    return reading;
}
