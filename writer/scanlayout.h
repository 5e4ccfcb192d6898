// Where character recognition found the text of a scan's pages: each page's lines with their
// boxes and words, in the pixels of the page image it read. The text layer of a scan is placed
// from it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

struct ScanWord {
    QString text;
    QRect box;  // in the upright image
};

struct ScanLine {
    QString text;  // the line as it stands in the page's text
    QRect box;     // in the upright image; empty for a line the engine gave no box
    QList<ScanWord> words;
};

// One page: lines[i] is line i of the page's recognised text, empty lines included.
struct ScanPage {
    int width = 0;   // the page image as the file shows it, pixels; 0 for a page not read
    int height = 0;
    int dpi = 0;
    int turn = 0;    // degrees the image was turned clockwise to read it upright: 0, 90, 180 or 270
    bool vertical = false;  // read in columns, top to bottom
    QList<ScanLine> lines;

    // A point of the upright image in the image as the file shows it.
    QPointF ToFileImage(QPointF upright) const;
};

// The layout as bytes for the reading program, and back; false for bytes that are not such a
// layout or hold an impossible page.
QByteArray SerializeScanPages(const QList<ScanPage>& pages);
bool ParseScanPages(const QByteArray& bytes, QList<ScanPage>& pages);
