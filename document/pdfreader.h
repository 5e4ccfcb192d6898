// Reading a loaded PDF into what the window shows: the image scan, the text and its pages.
#pragma once

#include "pdfium/fpdf.h"

#include <QList>
#include <QString>

// True for an image object, and for a form object holding one at any depth.
bool HasImageObject(FPDF_PAGEOBJECT object);

// Scans the pages in order and stops at the first image object found.
bool DocumentHasImage(FPDF_DOCUMENT document);

struct DocumentText {
    QString text;           // cleaned; line breaks as the source had them
    QList<int> pageStarts;  // text pages (attachment) or PDF page starts (extraction)
    int pageCount = 1;
    bool fromAttachment = false;
};

// The edited-text attachment when the file carries a valid one, else the extracted text;
// verticalColumns reads pages set vertically in column order.
DocumentText ReadDocumentText(FPDF_DOCUMENT document, bool verticalColumns = false);

enum class DocumentKind { Text, Split, ImageOnly };

// Images without text make an image PDF; images with text the split layout; the rest is text.
DocumentKind ClassifyDocument(bool hasImage, const QString& cleanedText);
