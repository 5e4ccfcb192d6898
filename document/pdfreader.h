// Reading a loaded PDF into what the window shows: the image scan, the text and its pages.
#pragma once

#include "pdfium/fpdf.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

// True for an image object, and for a form object holding one at any depth.
bool HasImageObject(FPDF_PAGEOBJECT object);

// Scans the pages in order and stops at the first image object found.
bool DocumentHasImage(FPDF_DOCUMENT document);

// True when one of the page's objects is or holds an image.
bool PageHasImage(FPDF_PAGE page);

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

struct ReadOptions {
    bool readAttachment = true;  // false: the text is extracted even when an attachment exists
    bool extract = true;  // false: pages are only loaded (a part whose text the attachment gave)
    bool verticalColumns = false;  // pages set vertically are read in column order
    bool formValues = false;  // form field values and notes are read among the pages' text
    // A long document is read in parts, each by a process of its own: this reading takes part
    // number part of parts (PartPages) and leaves its text raw for JoinParts.
    int part = 0;
    int parts = 1;
};

// The pages [first, end) of part number part when a document of count pages is read in up to
// parts parts: parts of at least kMinPagesPerPart pages, in page order; later parts may be empty.
struct PageRange {
    int first = 0;
    int end = 0;
};
inline constexpr int kMinPagesPerPart = 50;
PageRange PartPages(int count, int part, int parts);

// What the reading reports while it runs.
struct ReadProgress {
    std::function<void()> attachmentBegins;
    std::function<void()> attachmentEnds;
    // Once the pages are counted and the attachment read: the number of parts the document is
    // read in, this reading being the first (readingplan.h). Without it, options.part and parts hold.
    std::function<int(int pageCount, bool textFromAttachment)> planParts;
    std::function<void(int done, int count)> pageRead;  // pages of this reading done; the document's count
};

struct PdfReading {
    DocumentText content;
    bool hasImage = false;
    int pdfPageCount = 0;
    DocumentKind kind = DocumentKind::Text;
    bool layoutSaveMark = false;  // the attachment was written by the layout-keeping save
    // Read without column order, a page reads as set vertically: column order would read it right.
    bool verticalPage = false;
    // Read without form values, a page has form field values or notes that they would read.
    bool formValuePage = false;
};

// The whole reading of an open, in one pass over the pages: each page is loaded once for the
// image scan and the extraction alike, and every page is loaded, whatever gave the text. Same
// results as DocumentHasImage, ReadDocumentText and ClassifyDocument one after another.
PdfReading ReadPdf(FPDF_DOCUMENT document, const ReadOptions& options = {}, const ReadProgress& progress = {});

// The readings of all parts of a document, in part order, as one reading of the whole: the same
// as ReadPdf gives in one part.
PdfReading JoinParts(std::vector<PdfReading> parts);
