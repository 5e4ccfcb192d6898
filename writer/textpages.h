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

// A second font for the characters the main one lacks: its bytes, and the characters of the text
// it draws. Without characters every character is set in the main font.
struct FallbackGlyphs {
    QByteArray bytes;
    QString characters;
};

// Adds the pages for lines to the empty document, in the font cut down to the characters of all
// lines. Each run of pagesPerRun pages carries its own copy of that cut, byte for byte the same
// as the others' (MergeDuplicateResources keeps one of them in the saved file). A text of one
// run, or in a font that cannot be cut (which then goes in whole), is built in document itself.
// A line is one text object, except that a tab moves what follows to the next tab stop, every
// eight half-width cells from the left margin, and the fallback's characters are set in it, cut
// likewise: each such piece of a line is a text object of its own.
bool BuildTextPages(FPDF_DOCUMENT document, const QByteArray& fontBytes, const QStringList& lines,
                    int pagesPerRun = kPagesPerRun, const WriteProgress& progress = {},
                    const FallbackGlyphs& fallback = {});
