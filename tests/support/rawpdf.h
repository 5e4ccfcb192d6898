// PDF files written from readable source, for structures that PDFium's editing calls never make:
// loops, recursion, lying counts. Objects are numbered from 1 in the order given; the helper
// computes the cross-reference offsets and stream lengths.
#pragma once

#include <QByteArray>
#include <QList>

namespace rawpdf {

// A stream object: dict holds the entries besides /Length.
QByteArray Stream(const QByteArray& dict, const QByteArray& data);

// A whole file: header, objects, cross-reference table and a trailer with /Size and entries.
QByteArray Build(const QList<QByteArray>& objects, const QByteArray& trailerEntries = "/Root 1 0 R");

// One page of text in a standard font, drawn with content (a content stream body using /F1).
QByteArray TextPage(const QByteArray& content);
// The page tree's root lists itself among its kids, besides a real page.
QByteArray PageTreeLoop();
// A page tree node whose kid is a node that names the first as its kid again.
QByteArray PageTreeCycle();
// A page drawing a form XObject that draws itself, and two forms that draw each other.
QByteArray RecursiveForms();
// Two pages whose second entry is not a page, so that it fails to load.
QByteArray SecondPageMissing();
// One real page under a root that claims 2147483647.
QByteArray HugePageCount();
// A 600 x 600 page of 3,600 small black squares 8 points wide at 10-point steps from the lower
// left corner, then an empty page: enough drawing steps that a progressive rendering is asked to
// pause between them.
QByteArray ManySquares();

}  // namespace rawpdf
