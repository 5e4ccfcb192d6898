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

bool DocumentHasImage(FPDF_DOCUMENT document)
{
    const int pageCount = FPDF_GetPageCount(document);
    for (int i = 0; i < pageCount; ++i) {
        ScopedPdfPage page(FPDF_LoadPage(document, i));
        if (!page)
            continue;
        const int count = FPDFPage_CountObjects(page.get());
        for (int j = 0; j < count; ++j) {
            if (HasImageObject(FPDFPage_GetObject(page.get(), j)))
                return true;
        }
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
