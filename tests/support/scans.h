// Scanned PDFs made by code: text pages set in the Mincho font, rendered to grey page images,
// optionally damaged as a scanner would leave them, and wrapped as image-only PDFs.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace scans {

struct TextPage {
    QString text;  // paragraphs separated by LF; the page setter wraps them
    double fontSize = 12.0;
    bool vertical = false;  // columns from the right, top to bottom
    double width = 595.28;
    double height = 841.89;
};

// Paragraphs of Japanese with some Latin, for horizontal pages, and plain Japanese for vertical
// ones; page i of a document takes its text from these in turn.
QString HorizontalText(int index);
QString VerticalText(int index);

// A text PDF of the pages.
QByteArray TextPdf(const QList<TextPage>& pages);

// Every page of pdf rendered at dpi in grey.
QList<QImage> RenderPages(const QByteArray& pdf, int dpi);

// What a scanner leaves of a page: turned by degrees, blurred a little, with grain and specks.
// The same seed gives the same image.
QImage ScannerLike(const QImage& page, double degrees, unsigned seed);

// The image turned clockwise by a quarter turn or more (90, 180 or 270 degrees), as a page fed
// into the scanner on its side or upside down comes out.
QImage Turned(const QImage& page, int degrees);

enum class Encoding { Flate, Jpeg };

// An image-only PDF: each image fills one page whose size follows from dpi; page i is shown
// turned by rotations[i] degrees (its /Rotate) where given.
QByteArray ImagePdf(const QList<QImage>& pages, int dpi, Encoding encoding = Encoding::Flate, int jpegQuality = 75,
                    const QList<int>& rotations = {});

// The pages set, rendered at 300 dpi and wrapped as an image-only PDF; scanner turns the pages
// by about half a degree, adds grain and specks and stores them as JPEG.
QByteArray Scan(const QList<TextPage>& pages, bool scanner = false);

// The pages set and rendered as Scan does, page i turned clockwise by turns[i] degrees.
QByteArray TurnedScan(const QList<TextPage>& pages, const QList<int>& turns);

// Edit distance over characters between reference and recognised, divided by the reference
// length; both are NFKC-normalised and stripped of white space first.
double CharacterErrorRate(const QString& reference, const QString& recognised);

}  // namespace scans
