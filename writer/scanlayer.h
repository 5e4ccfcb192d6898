// The text layer of a scan: its recognised and edited text written invisibly over the page images
// of the PDF it was read from, so that the scan can be searched and copied in any viewer.
#pragma once

#include "writer/layoutsave.h"
#include "writer/scanlayout.h"

// The PDF of document (loaded, and changed by this call) with an invisible text layer, as bytes.
// layout is what recognition found, one entry a page; editedText the whole editor text, which
// recognition gave as the pages' lines joined as extraction joins them. A line that kept its text
// sits on its words' boxes, each word stretched to its box; a changed line is set across its
// line's box; an inserted line follows the line before it at the page's line pitch. The page
// images stay as they are. The bytes are read again and every page must give its edited text by
// extraction (white space aside), else the result is Refused with those pages.
LayoutSaveResult BuildScanLayerPdf(FPDF_DOCUMENT document, const QList<ScanPage>& layout, const QString& editedText,
                                   QByteArray& pdf, const LayoutSaveOptions& options = {});
