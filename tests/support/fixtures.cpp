/*
 * Builds small PDFs in memory for tests, plus the helpers that put bytes on disk and read page
 * text back. Simple pages go through PdfBuilder, Japanese layouts through japanesepdf runs, and
 * documents that need exact objects through rawpdf source. Each builder starts from fresh local
 * state, so calls are independent and may come in any order. A typical path is builder, then Write
 * into a folder, then PageText on the path that Write returned.
 */
#include "tests/support/fixtures.h"

#include "document/attachment.h"
#include "document/extract.h"
#include "pdfium/scoped.h"
#include "tests/support/japanesepdf.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"

#include <QDir>
#include <QFile>

namespace fixtures {

QByteArray TextPdf()
{
    PdfBuilder pdf;
    // The page is kept in a variable because two texts go on it. Where a page gets a single item,
    // AddPage is called inside the argument list instead.
    const int first = pdf.AddPage();
    pdf.AddText(first, QStringLiteral("First page"), 72, 700);
    pdf.AddText(first, QStringLiteral("日本語の行"), 72, 680, 12, true);
    pdf.AddText(pdf.AddPage(), QStringLiteral("Second page"), 72, 700);
    return pdf.Bytes();
}

QByteArray ImagePdf()
{
    PdfBuilder pdf;
    pdf.AddImage(pdf.AddPage(), QRectF(50, 50, 400, 600));
    pdf.AddImage(pdf.AddPage(), QRectF(50, 50, 400, 600), Qt::darkGreen);
    return pdf.Bytes();
}

QByteArray SplitPdf()
{
    PdfBuilder pdf;
    const int first = pdf.AddPage();
    pdf.AddImage(first, QRectF(72, 400, 300, 300));
    pdf.AddText(first, QStringLiteral("Caption"), 72, 380);
    pdf.AddText(pdf.AddPage(), QStringLiteral("Body"), 72, 700);
    return pdf.Bytes();
}

QByteArray BlankPdf()
{
    PdfBuilder pdf;
    // A drawn rectangle gives the page content, so this differs from PageOfSize, whose page has
    // nothing on it at all.
    pdf.AddRectangle(pdf.AddPage(), QRectF(100, 100, 200, 200));
    return pdf.Bytes();
}

QByteArray ThreeA4Pages()
{
    PdfBuilder pdf;
    const double w = PdfBuilder::kA4Width;
    const double h = PdfBuilder::kA4Height;
    // PDF y runs upwards, so the rectangle's origin is the lower left corner of the page and w / 2
    // by h / 2 covers the lower left quarter, not the upper one.
    pdf.AddImage(pdf.AddPage(), QRectF(0, 0, w / 2, h / 2));
    pdf.AddImage(pdf.AddPage(), QRectF(0, 0, w, h), Qt::green);
    pdf.AddImage(pdf.AddPage(), QRectF(0, 0, w, h), Qt::red);
    return pdf.Bytes();
}

QByteArray PageOfSize(double w, double h)
{
    PdfBuilder pdf;
    pdf.AddPage(w, h);
    return pdf.Bytes();
}

QByteArray AttachmentPdf(const QString& text)
{
    PdfBuilder pdf;
    pdf.AddText(pdf.AddPage(), QStringLiteral("page text"), 72, 700);
    // The attachment must be written before Bytes() is taken, or the result would lack it. The
    // page says "page text" so that a test can tell which of the two sources a reader used,
    // provided text is something else.
    WriteEditTextAttachment(pdf.Document(), text);
    return pdf.Bytes();
}

// Object 4 is the encryption dictionary that the trailer names. /O and /U are 32 bytes each,
// written as 64 hex digits, and the handler also needs the first /ID string to derive its key.
// Objects 1 to 3 hold no strings or streams, so there is nothing in them that would have to be
// encrypted.
QByteArray PasswordPdf()
{
    // The standard security handler with owner and user keys that no empty password matches.
    return rawpdf::Build(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
            "<< /Filter /Standard /V 1 /R 2 /P -44 /O <" + QByteArray(32, '\x5a').toHex() + "> /U <"
                + QByteArray(32, '\x3c').toHex() + "> >>",
        },
        "/Root 1 0 R /Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
}

// Runs are drawn in another order than they are read: the running head comes after the columns,
// and the ruby after the column it belongs to. A reader has to use positions to get the order
// given in the header.
QByteArray VerticalPdf()
{
    using japanesepdf::Direction;
    japanesepdf::Page page;
    // Columns 10 units wide, 17.5 apart, from x = 500 leftwards, starting at y = 780.
    page.runs = japanesepdf::Columns({QStringLiteral("雪の朝、町はまだ眠っていた。"),
                                      QStringLiteral("川の水は冷たく、橋の上に人影はない。"),
                                      QStringLiteral("　駅までの道は")},
                                     500, 780);
    // The third column stands at x = 500 - 2 * 17.5 = 465. Its seven characters, the leading space
    // included, fill 780 down to 710, so "12" takes the cell from 710 to 700 and the column
    // resumes at 700. For a vertical run x is the centre line, hence 460, half a character to the
    // left.
    page.runs.append({QStringLiteral("12"), 460, 701.2, 10, Direction::Horizontal});  // the eighth place
    page.runs.append({QStringLiteral("分ほどである。"), 465, 700, 10, Direction::Vertical});
    page.runs.append({QStringLiteral("古い時計塔が朝を告げた。"), 447.5, 780, 10, Direction::Vertical});
    // 時計塔 follows two characters, so it spans 760 to 730. Five ruby characters of size 5 take 25
    // units, and starting at 757.5 centres them on it. The x is 447.5 + 5 + 2.5, which puts the
    // ruby's left edge on the column's right edge.
    page.runs.append({QStringLiteral("とけいとう"), 455, 757.5, 5, Direction::Vertical});  // beside 時計塔
    page.runs.append({QStringLiteral("随筆　冬の町"), 60, 800, 8, Direction::Horizontal});
    page.runs.append({QStringLiteral("- 27 -"), 285, 560, 8, Direction::Horizontal});
    return japanesepdf::Build({page});
}

QByteArray MixedDirectionPdf()
{
    using japanesepdf::Direction;
    japanesepdf::Page vertical;
    vertical.runs = japanesepdf::Columns({QStringLiteral("町の東に小さな川がある。"), QStringLiteral("川沿いの道を歩くと、"),
                                          QStringLiteral("古い橋が見えてくる。")},
                                         500, 760);
    // Prepended, so the title is drawn before the columns; at y = 790 it stands above their top of
    // 760.
    vertical.runs.prepend({QStringLiteral("冬の町"), 250, 790, 16, Direction::Horizontal});
    japanesepdf::Page horizontal;
    horizontal.runs = {{QStringLiteral("二ページ目は横書きです。"), 60, 780, 12, Direction::Horizontal},
                       {QStringLiteral("二行目の文。"), 60, 762, 12, Direction::Horizontal}};
    return japanesepdf::Build({vertical, horizontal});
}

QByteArray TwoColumnPdf()
{
    using japanesepdf::Direction;
    japanesepdf::Page page;
    // Columns 180 units wide with a gutter of 24 between them.
    page.runs = japanesepdf::Lines({QStringLiteral("左の段の一行目です。左の段は上から下"), QStringLiteral("へ読み、読み終えたら右の段の一番上へ"),
                                    QStringLiteral("移ります。")},
                                   60, 750);
    // 264 is the left column's x of 60 plus its width of 180 and the gutter of 24. A full line has
    // 18 characters of 10 units, which gives the 180.
    page.runs += japanesepdf::Lines({QStringLiteral("右の段の一行目です。右の段も上から下"), QStringLiteral("へ読みます。最後まで読んだら下の注へ"),
                                     QStringLiteral("進みます。")},
                                    264, 750);
    page.runs.prepend({QStringLiteral("二段組みの報告"), 200, 780, 16, Direction::Horizontal});
    page.runs.append({QStringLiteral("注：段の間の溝は二字分です。"), 60, 670, 10, Direction::Horizontal});
    page.runs.append({QStringLiteral("- 1 -"), 240, 640, 10, Direction::Horizontal});
    return japanesepdf::Build({page});
}

QString TwoColumnText()
{
    // Written out by hand, not derived from TwoColumnPdf, so a change to the wording or the layout
    // there has to be repeated here. Lines are separated by CR LF and the last one has no line
    // break after it.
    return QStringLiteral("二段組みの報告\r\n\r\n左の段の一行目です。左の段は上から下\r\nへ読み、読み終えたら右の段の一番上へ\r\n移ります。\r\n"
                          "右の段の一行目です。右の段も上から下\r\nへ読みます。最後まで読んだら下の注へ\r\n進みます。\r\n\r\n\r\n"
                          "注：段の間の溝は二字分です。\r\n\r\n- 1 -");
}

// The folder must exist, since opening a file does not create it. An existing file of that name is
// replaced. The path comes back even when the file could not be opened, so a failure shows only
// when the path is read. The file is closed on return, so the caller can open it at once.
QString Write(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray ReportPdf()
{
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    // Objects are numbered by their place in this list, from 1: 5 and 6 are the page contents, 7
    // the font, 8 the form. Inserting one shifts every later reference. The second page has no
    // font among its resources because the form brings its own.
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /X1 8 0 R >> >> "
        "/Contents 6 0 R >>",
        rawpdf::Stream("", "BT /F1 14 Tf 72 700 Td (Quarterly report draft) Tj ET "
                           "BT /F1 14 Tf 72 660 Td (Prepared by the office) Tj ET"),
        rawpdf::Stream("", "/X1 Do"),
        font,
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /K true >> "
                       "/Resources << /Font << /F1 7 0 R >> >>",
                       "BT /F1 14 Tf 72 700 Td (Form page text) Tj ET"),
    });
}

QString PageText(const QString& path)
{
    // PDFium must be initialised by now. A file that cannot be loaded gives an empty string, the
    // same as a document without text, so a test expecting no text should check loading
    // separately.
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    QString text;
    QList<int> starts;
    if (document)
        ExtractPdfText(document.get(), text, starts);
    return text;
}

}  // namespace fixtures
