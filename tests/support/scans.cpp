/*
 * Makes scanned documents from plain text and scores what a recogniser reads back from them. Text
 * pages are set into a PDF, rendered by PDFium to grey images, optionally turned or damaged, and
 * wrapped again as a PDF that holds pictures only. List order carries through all these steps, so
 * image i and page i belong to the i-th source page. Setting and rendering need PDFium initialised
 * by the caller; the image wrapping and the scoring do not use it.
 */
#include "tests/support/scans.h"

#include "pdfium/scoped.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace scans {

namespace {

#include "tests/support/scantexts.inc"

constexpr double kMargin = 72.0;
constexpr double kLinePitch = 1.75;    // of the font size, between horizontal lines
constexpr double kColumnPitch = 1.8;   // of the font size, between vertical columns
constexpr double kDescent = 0.12;      // of the font size, below the baseline in the Mincho font

// Takes count paragraphs in a row and starts over at the end of the array: of five paragraphs,
// index 4 and count 3 give numbers 4, 0 and 1. index must not be negative.
template <size_t N>
QString Paragraphs(const char* const (&paragraphs)[N], int index, int count)
{
    QStringList chosen;
    for (int i = 0; i < count; ++i)
        chosen.append(QString::fromUtf8(paragraphs[size_t(index + i) % N]));
    return chosen.join(QLatin1Char('\n'));
}

// The Mincho file sets ASCII at half an em and everything else at a full em.
double Advance(QChar c)
{
    return c.unicode() < 0x80 ? 0.5 : 1.0;
}

// Breaks lines greedily by adding up character widths in ems. An A4 page at 12 pt has (595.28 -
// 144) / 12 = 37.6 ems, room for 37 full-width characters. Nothing here starts a second page, so
// the text has to fit the one it is given.
void SetHorizontal(PdfBuilder& pdf, int page, const TextPage& source)
{
    const double size = source.fontSize;
    const double lineWidth = (source.width - 2 * kMargin) / size;  // in ems
    // PDF's y axis points up, so the first baseline lies one font size below the top margin and
    // later lines subtract from it.
    double y = source.height - kMargin - size;
    for (const QString& paragraph : source.text.split(QLatin1Char('\n'))) {
        QString line;
        double width = 0;
        for (const QChar c : paragraph) {
            // Tested before the character is added, so the one that would overflow opens the next
            // line.
            if (width + Advance(c) > lineWidth) {
                pdf.AddText(page, line, kMargin, y, size, true);
                y -= size * kLinePitch;
                line.clear();
                width = 0;
            }
            line.append(c);
            width += Advance(c);
        }
        // The rest of the paragraph. An empty paragraph reaches this with an empty line and takes
        // up no height.
        if (!line.isEmpty()) {
            pdf.AddText(page, line, kMargin, y, size, true);
            y -= size * kLinePitch;
        }
    }
}

// Places characters one by one as separate text objects on a grid of square cells, columns running
// from right to left. At 12 pt an A4 column holds (841.89 - 144) / 12 = 58 characters, rounded
// down.
void SetVertical(PdfBuilder& pdf, int page, const TextPage& source)
{
    const double size = source.fontSize;
    const int perColumn = int((source.height - 2 * kMargin) / size);
    const double top = source.height - kMargin;
    int column = 0;
    for (const QString& paragraph : source.text.split(QLatin1Char('\n'))) {
        int row = 0;
        for (const QChar c : paragraph) {
            // The column changes only when another character needs it, so a paragraph that exactly
            // fills its last column leaves no blank one behind.
            if (row == perColumn) {
                row = 0;
                ++column;
            }
            // The origin is the cell's left edge, hence the extra size: at 12 pt column 0 starts
            // at 511.28 and column 1 lies 21.6 further left.
            double x = source.width - kMargin - size - column * size * kColumnPitch;
            // The cell's bottom is row + 1 sizes below the top; the baseline sits above that by
            // the descent.
            double y = top - (row + 1) * size + kDescent * size;
            // Comma and full stop sit in the upper right of their cell in vertical setting.
            if (c == QChar(0x3001) || c == QChar(0x3002)) {
                x += 0.55 * size;
                y += 0.6 * size;
            }
            pdf.AddText(page, QString(c), x, y, size, true);
            ++row;
        }
        // Paragraphs begin in a new column, and an empty one leaves a blank column.
        ++column;
    }
}

// QImage pads its scan lines to a multiple of four bytes, while PDF expects 8-bit grey rows
// without padding. A row 2479 pixels wide occupies 2480 bytes in memory, and copying the padding
// too would shear the picture. The image must hold one byte per pixel.
QByteArray PackedRows(const QImage& grey)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    return bytes;
}

}  // namespace

QString HorizontalText(int index)
{
    // Callers that step index by less than four get pages sharing paragraphs: indexes 0 and 3 both
    // contain paragraph 3.
    return Paragraphs(kHorizontalParagraphs, index, 4);
}

QString VerticalText(int index)
{
    return Paragraphs(kVerticalParagraphs, index, 3);
}

QByteArray TextPdf(const QList<TextPage>& pages)
{
    PdfBuilder pdf;
    for (const TextPage& source : pages) {
        const int page = pdf.AddPage(source.width, source.height);
        if (source.vertical)
            SetVertical(pdf, page, source);
        else
            SetHorizontal(pdf, page, source);
    }
    return pdf.Bytes();
}

// PDFium reads from pdf's bytes for as long as the document is open, which the caller's reference
// covers here.
QList<QImage> RenderPages(const QByteArray& pdf, int dpi)
{
    QList<QImage> images;
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    if (!document)
        return images;
    const int count = FPDF_GetPageCount(document.get());
    for (int i = 0; i < count; ++i) {
        ScopedPdfPage page(FPDF_LoadPage(document.get(), i));
        // One page that fails to load empties the whole result, so that later images never move to
        // a wrong index.
        if (!page)
            return {};
        // Points to pixels: at 300 dpi A4 becomes 2480 x 3508.
        const int width = int(std::lround(FPDF_GetPageWidth(page.get()) * dpi / 72.0));
        const int height = int(std::lround(FPDF_GetPageHeight(page.get()) * dpi / 72.0));
        QImage colour(width, height, QImage::Format_RGB32);
        // PDFium paints over what is already there, so the paper has to be white beforehand.
        colour.fill(Qt::white);
        // The bitmap draws straight into colour's memory and must not outlive it.
        ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRx, colour.bits(),
                                                   int(colour.bytesPerLine())));
        FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, 0);
        images.append(colour.convertToFormat(QImage::Format_Grayscale8));
    }
    return images;
}

QImage ScannerLike(const QImage& page, double degrees, unsigned seed)
{
    QImage turned(page.size(), QImage::Format_RGB32);
    turned.fill(Qt::white);
    {
        // The painter's block ends before turned is read again, so the drawing is finished by
        // then.
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Turns about the page's centre. The size stays the same, so corners that swing outside
        // are cut off and the gaps stay white.
        painter.translate(page.width() / 2.0, page.height() / 2.0);
        painter.rotate(degrees);
        painter.translate(-page.width() / 2.0, -page.height() / 2.0);
        painter.drawImage(0, 0, page);
    }
    const QImage grey = turned.convertToFormat(QImage::Format_Grayscale8);

    // The seed makes grain and specks repeatable, though the standard leaves the distributions'
    // exact output to the library, so another one may give other pixels.
    std::mt19937 random(seed);
    std::normal_distribution<double> grain(0.0, 9.0);
    // A separate image, because the blur must read neighbours that have not been changed yet.
    QImage scanned(grey.size(), QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    for (int y = 0; y < h; ++y) {
        // Rows and columns beyond the edge repeat the edge pixel.
        const uchar* above = grey.constScanLine(std::max(0, y - 1));
        const uchar* row = grey.constScanLine(y);
        const uchar* below = grey.constScanLine(std::min(h - 1, y + 1));
        uchar* out = scanned.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int l = std::max(0, x - 1);
            const int r = std::min(w - 1, x + 1);
            // A soft optical blur, paper a little darker than white and ink not quite black.
            const double blurred = (4.0 * row[x] + 2.0 * (row[l] + row[r] + above[x] + below[x]) + above[l]
                                    + above[r] + below[l] + below[r]) / 16.0;
            // Maps 0 to 28 and 255 to 228 before the grain. A lone black pixel on white blurs to
            // 191.25 and comes out near 178.
            const double level = 28.0 + blurred * (228.0 - 28.0) / 255.0 + grain(random);
            out[x] = uchar(std::clamp(int(std::lround(level)), 0, 255));
        }
    }
    // Dust: small dark specks scattered over the page.
    std::uniform_int_distribution<int> across(0, w - 3);
    // Stopping at h - 3 keeps the largest speck, three pixels, inside the image, which must
    // therefore be at least three pixels each way.
    std::uniform_int_distribution<int> down(0, h - 3);
    std::uniform_int_distribution<int> speckSize(1, 3);
    // An A4 page at 300 dpi gets 217 specks; an image under 40,000 pixels gets none.
    const int specks = w * h / 40000;
    for (int i = 0; i < specks; ++i) {
        const int x = across(random);
        const int y = down(random);
        const int size = speckSize(random);
        for (int dy = 0; dy < size; ++dy)
            std::fill_n(scanned.scanLine(y + dy) + x, size, uchar(40));
    }
    return scanned;
}

// Positive angles are clockwise because image y runs downwards; a quarter turn swaps width and
// height.
QImage Turned(const QImage& page, int degrees)
{
    return page.transformed(QTransform().rotate(degrees));
}

// Writes three objects per image after the catalog and page tree: the page, its content and the
// picture. Page i is object 3 + 3i, with the other two numbered right after it.
QByteArray ImagePdf(const QList<QImage>& pages, int dpi, Encoding encoding, int jpegQuality, const QList<int>& rotations)
{
    // The page tree's place is reserved now, since its list of kids is known only after the loop.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", {}};
    QByteArray kids;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage grey = pages.at(i).convertToFormat(QImage::Format_Grayscale8);
        const QByteArray rotate = i < rotations.size() ? " /Rotate " + QByteArray::number(rotations.at(i)) : QByteArray();
        // Objects count from 1, so the next number is the size plus one; the references below rely
        // on the order of the three appends.
        const int pageObject = int(objects.size()) + 1;
        const double width = grey.width() * 72.0 / dpi;
        const double height = grey.height() * 72.0 / dpi;
        QByteArray data;
        QByteArray filter;
        if (encoding == Encoding::Jpeg) {
            // A whole JPEG file serves as the stream data for this filter.
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            grey.save(&buffer, "JPG", jpegQuality);
            filter = "/DCTDecode";
        } else {
            data = qCompress(PackedRows(grey)).mid(4);  // a zlib stream after Qt's length prefix
            filter = "/FlateDecode";
        }
        // Fixed notation, because PDF numbers cannot have an exponent.
        const QByteArray w = QByteArray::number(width, 'f', 3);
        const QByteArray h = QByteArray::number(height, 'f', 3);
        objects.append("<< /Type /Page /Parent 2 0 R" + rotate + " /MediaBox [0 0 " + w + " " + h + "] /Resources << /XObject << /Im0 "
                       + QByteArray::number(pageObject + 2) + " 0 R >> >> /Contents " + QByteArray::number(pageObject + 1)
                       + " 0 R >>");
        // PDF draws an image into a unit square; the matrix stretches it over the whole page.
        objects.append(rawpdf::Stream("", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q"));
        objects.append(rawpdf::Stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(grey.width())
                                          + " /Height " + QByteArray::number(grey.height())
                                          + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter " + filter,
                                      data));
        kids += QByteArray::number(pageObject) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(pages.size()) + " >>";
    return rawpdf::Build(objects);
}

QByteArray Scan(const QList<TextPage>& pages, bool scanner)
{
    constexpr int dpi = 300;
    QList<QImage> images = RenderPages(TextPdf(pages), dpi);
    if (!scanner)
        return ImagePdf(images, dpi);
    // Angles repeat after four pages, but the seed does not: page 4 leans like page 0 with
    // different grain.
    const double angles[] = {0.5, -0.4, 0.6, -0.5};
    for (qsizetype i = 0; i < images.size(); ++i)
        images[i] = ScannerLike(images.at(i), angles[i % 4], unsigned(i + 1));
    return ImagePdf(images, dpi, Encoding::Jpeg);
}

// Turns the pixels themselves and writes no /Rotate. Pages beyond the end of turns stay upright.
QByteArray TurnedScan(const QList<TextPage>& pages, const QList<int>& turns)
{
    constexpr int dpi = 300;
    QList<QImage> images = RenderPages(TextPdf(pages), dpi);
    for (qsizetype i = 0; i < images.size() && i < turns.size(); ++i)
        images[i] = Turned(images.at(i), turns.at(i));
    return ImagePdf(images, dpi);
}

// Levenshtein distance kept in two rows. One wrong character in three gives 0.33, and the rate can
// exceed 1 when recognised is much longer than reference.
double CharacterErrorRate(const QString& reference, const QString& recognised)
{
    // Works on whole code points, so a surrogate pair counts once; normalising makes full-width
    // and ASCII letters equal.
    const auto prepare = [](const QString& text) {
        std::vector<char32_t> chars;
        for (const char32_t c : text.normalized(QString::NormalizationForm_KC).toUcs4()) {
            if (!QChar::isSpace(c))
                chars.push_back(c);
        }
        return chars;
    };
    const std::vector<char32_t> a = prepare(reference);
    const std::vector<char32_t> b = prepare(recognised);
    // Avoids dividing by zero: any text read from nothing counts as fully wrong.
    if (a.empty())
        return b.empty() ? 0.0 : 1.0;
    // previous[j] is the distance from the part of a handled so far to the first j characters of
    // b; at the start that is j insertions.
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({substitute, previous[j] + 1, current[j - 1] + 1});
        }
        // The finished row becomes previous, which is why the result is read from there.
        std::swap(previous, current);
    }
    return double(previous[b.size()]) / double(a.size());
}

}  // namespace scans
