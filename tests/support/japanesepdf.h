// PDF files of Japanese text set in the Mincho font file as a Type0 font, written from readable
// content streams: runs drawn vertically (Identity-V: each character below the one before, as in
// vertical books and newspapers), horizontally (Identity-H), or horizontally with the text turned
// a quarter turn. Both encodings share one embedded font and one ToUnicode map.
#pragma once

#include <QByteArray>
#include <QLineF>
#include <QList>
#include <QString>
#include <QStringList>

namespace japanesepdf {

enum class Direction {
    Vertical,    // characters go down from (x, y): x is the column's centre line, y its top
    Horizontal,  // characters go right from the origin (x, y) on the baseline y
    TurnedDown,  // horizontal text turned clockwise: it runs down the page from (x, y)
    // Horizontal glyphs set one at a time, each an em below the last, as some vertical type is
    // set: x is the column's left edge, y the first character's baseline.
    Stacked,
};

struct Run {
    QString text;
    double x = 0.0;
    double y = 0.0;
    double size = 10.0;
    Direction direction = Direction::Vertical;
    double spacing = 0.0;  // added after each character (Tc): negative sets tight, positive tracks
};

struct Page {
    QList<Run> runs;
    int rotate = 0;  // the page's /Rotate
    // The content is drawn turned against /Rotate, so that it reads upright on screen (a landscape
    // table, an upside-down page): the runs' coordinates are then those of the page as shown,
    // whose width and height are swapped for a quarter turn.
    bool drawnUpright = false;
    QList<QLineF> rules;  // stroked half a unit wide, in the runs' coordinates
    double width = 595.0;
    double height = 842.0;
};

// Columns set vertically from right to left: column k's centre line lies k × pitch left of
// right, and every column starts at top.
QList<Run> Columns(const QStringList& columns, double right, double top, double size = 10.0, double pitch = 17.5);

// Horizontal lines from the baseline top down, pitch apart, each starting at x.
QList<Run> Lines(const QStringList& lines, double x, double top, double size = 10.0, double pitch = 15.0);

// The whole file; empty when the font file cannot be read or lacks a character's glyph. Without
// fontMetrics the font's descriptor gives no ascent and descent, and PDFium takes each
// character's box from its glyph's outline (a bracket's is far lower than an em).
QByteArray Build(const QList<Page>& pages, bool fontMetrics = true);

}  // namespace japanesepdf
