// The pages of a written PDF: layout lines on A4 pages, 41 to a page, one text object per line,
// set in the embedded font cut down to the characters the pages use.
#pragma once

#include "pdfium/fpdf.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

// Told how many of the pages are done, after each page and between the steps that follow. It is
// called between PDFium calls, never inside one, so it may let a window repaint its page view.
using WriteProgress = std::function<void(int done, int count)>;

// Pages built in one scratch document before they join the written one. Content generation
// walks the whole object graph of its document on every call, so pages built in one document
// take time growing with the square of their count; runs of this size keep every walk short.
inline constexpr int kPagesPerRun = 100;

// Whether PDFium takes the font bytes at all.
bool CanLoadTextFont(const QByteArray& fontBytes);

// Adds the pages for lines to the empty document, in the font cut down to the characters of all
// lines. Each run of pagesPerRun pages carries its own copy of that cut, byte for byte the same
// as the others' (MergeDuplicateResources keeps one of them in the saved file). A text of one
// run, or in a font that cannot be cut (which then goes in whole), is built in document itself.
bool BuildTextPages(FPDF_DOCUMENT document, const QByteArray& fontBytes, const QStringList& lines,
                    int pagesPerRun = kPagesPerRun, const WriteProgress& progress = {});
