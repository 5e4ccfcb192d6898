// Reads back what the writer put on the pages of a PDF: for each page, its text objects with
// their baselines and texts, in page-object order.
#pragma once

#include "pdfium/scoped.h"

#include <QByteArray>
#include <QList>
#include <QString>

extern "C" {
// C linkage matches these by name alone, so a signature that differs from PDFium's still links.
FPDF_BOOL FPDFPageObj_GetMatrix(FPDF_PAGEOBJECT page_object, FS_MATRIX* matrix);
unsigned long FPDFTextObj_GetText(FPDF_PAGEOBJECT text_object, FPDF_TEXTPAGE text_page, FPDF_WCHAR* buffer,
                                  unsigned long length);
}

// Positions in hundredths of a point: the file keeps five significant digits.
struct PlacedLine {
    int x;
    int y;
    QString text;
    bool operator==(const PlacedLine&) const = default;
};

// Equality is exact, sizes included, and two pages with the same lines in another order differ.
struct WrittenPage {
    double width = 0;
    double height = 0;
    int objects = 0;  // every page object, text or not
    QList<PlacedLine> lines;
    bool operator==(const WrittenPage&) const = default;
};

inline QString TextOfObject(FPDF_PAGEOBJECT object, FPDF_TEXTPAGE textPage)
{
    // Called without a buffer, PDFium only returns the size needed: in bytes, with the terminating
    // null counted.
    const unsigned long bytes = FPDFTextObj_GetText(object, textPage, nullptr, 0);
    if (bytes < 2)
        return {};
    // Two bytes to a UTF-16 unit: "AB" reports 6 bytes, so the buffer holds 3 units and the string
    // keeps 2.
    QList<FPDF_WCHAR> buffer(qsizetype(bytes / 2), 0);
    FPDFTextObj_GetText(object, textPage, buffer.data(), bytes);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.constData()), buffer.size() - 1);
}

inline QList<WrittenPage> ReadWrittenPages(FPDF_DOCUMENT document)
{
    QList<WrittenPage> pages;
    const int count = FPDF_GetPageCount(document);
    for (int p = 0; p < count; ++p) {
        // Declared before the text page made from it, so that the text page is closed first.
        ScopedPdfPage page(FPDF_LoadPage(document, p));
        ScopedPdfTextPage textPage(FPDFText_LoadPage(page.get()));
        WrittenPage written;
        written.width = FPDF_GetPageWidth(page.get());
        written.height = FPDF_GetPageHeight(page.get());
        written.objects = FPDFPage_CountObjects(page.get());
        for (int i = 0; i < written.objects; ++i) {
            FPDF_PAGEOBJECT object = FPDFPage_GetObject(page.get(), i);
            // Text inside a form object is skipped too, as the form itself is the page object.
            if (FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_TEXT)
                continue;
            FS_MATRIX matrix{};
            FPDFPageObj_GetMatrix(object, &matrix);
            // e and f are the matrix's translation; 72.004 points becomes 7200.
            written.lines.append({qRound(matrix.e * 100), qRound(matrix.f * 100), TextOfObject(object, textPage.get())});
        }
        pages.append(written);
    }
    return pages;
}

inline QList<WrittenPage> ReadWrittenPages(const QByteArray& pdf)
{
    // PDFium reads the bytes in place, so pdf must outlive the document; the pages returned hold
    // copies.
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    return document ? ReadWrittenPages(document.get()) : QList<WrittenPage>();
}
