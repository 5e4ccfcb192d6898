#include "document/attachment.h"
#include "document/extract.h"
#include "document/pageindex.h"
#include "document/pdfreader.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"
#include "writer/fontsubset.h"
#include "writer/layoutsave.h"
#include "writer/linediff.h"
#include "writer/pdfmemorywriter.h"
#include "writer/writetextpdf.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

#include <QPointF>

#include <QFile>
#include <QRect>
#include <QRegularExpression>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace {

const QByteArray kSecondPage = "BT /F1 12 Tf 72 700 Td (Second page stays) Tj ET";
const QByteArray kLineBelow = "BT /F1 14 Tf 72 660 Td (Untouched line below) Tj ET";
const QByteArray kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Helvetica with code 1 drawing the fi ligature, read back as the two letters.
const QByteArray kLigatureFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
                                 "/BaseEncoding /WinAnsiEncoding /Differences [1 /fi] >> /ToUnicode 11 0 R >>";
const QByteArray kLigatureMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "1 beginbfchar <01> <00660069> endbfchar\n"
                                "1 beginbfrange <20> <7E> <0020> endbfrange\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end";

// Two pages in Helvetica: page 1 draws content (with /Im1, /X1, /Sh1 and the ligature font /F2
// at hand), page 2 kSecondPage.
QByteArray TwoPages(const QByteArray& content, const QByteArray& pageEntries = {})
{
    const QByteArray resources = "/Resources << /Font << /F1 7 0 R /F2 10 0 R >> /XObject << /Im1 8 0 R /X1 9 0 R >> "
                                 "/Shading << /Sh1 12 0 R >> >>";
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + resources + " /Contents 5 0 R " + pageEntries + ">>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + resources + " /Contents 6 0 R >>",
        rawpdf::Stream("", content),
        rawpdf::Stream("", kSecondPage),
        kHelvetica,
        rawpdf::Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                       QByteArray::fromHex("ff0000 00ff00 0000ff ffff00")),
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >>",
                       "BT /F1 14 Tf 72 620 Td (Form text here) Tj ET"),
        kLigatureFont,
        rawpdf::Stream("", kLigatureMap),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [72 0 272 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
    });
}

void AddText(FPDF_PAGE page, ScopedPdfPageObject object, const QString& text, double x, double y)
{
    // PDFium reads UTF-16 up to a zero, which c_str() provides; the string has to outlive the
    // call.
    const std::u16string wide = text.toStdU16String();
    FPDFText_SetText(object.get(), reinterpret_cast<FPDF_WIDESTRING>(wide.c_str()));
    FPDFPageObj_Transform(object.get(), 1, 0, 0, 1, x, y);
    // The page takes ownership of the object, hence release(): otherwise it would be freed twice.
    FPDFPage_InsertObject(page, object.release());
}

// Without the font here SubsetFontPdf() returns nothing, and its users leave out the row or skip
// the test.
const QString kSansPath = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// A line in DejaVu Sans cut down to its own characters and embedded as a CID font, a line in a
// standard font below it, then a second page.
QByteArray SubsetFontPdf()
{
    QFile file(kSansPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray subset;
    // The cut font holds just the letters H, e, l, o, b, r, a, v, w, d and the space. The tests
    // rely on it: "below" can be set with it, while "fuzzy" lacks f, u, z and y.
    if (!SubsetFont(file.readAll(), QStringLiteral("Hello brave world"), subset))
        return {};
    // Declared before the font and the pages, so it is destroyed after them; they must not outlive
    // their document.
    ScopedPdfDocument document(FPDF_CreateNewDocument());
    ScopedPdfFont font(FPDFText_LoadFont(document.get(), reinterpret_cast<const uint8_t*>(subset.constData()),
                                         uint32_t(subset.size()), FPDF_FONT_TRUETYPE, 1));
    ScopedPdfPage first(FPDFPage_New(document.get(), 0, 595, 842));
    ScopedPdfPage second(FPDFPage_New(document.get(), 1, 595, 842));
    AddText(first.get(), ScopedPdfPageObject(FPDFPageObj_CreateTextObj(document.get(), font.get(), 14)),
            QStringLiteral("Hello brave world"), 72, 700);
    AddText(first.get(), ScopedPdfPageObject(FPDFPageObj_NewTextObj(document.get(), "Helvetica", 14)),
            QStringLiteral("Untouched line below"), 72, 660);
    AddText(second.get(), ScopedPdfPageObject(FPDFPageObj_NewTextObj(document.get(), "Helvetica", 12)),
            QStringLiteral("Second page stays"), 72, 700);
    // Inserted objects reach the page's content stream in this step; saving without it would give
    // pages without the text.
    if (!FPDFPage_GenerateContent(first.get()) || !FPDFPage_GenerateContent(second.get()))
        return {};
    PdfMemoryWriter writer;
    return FPDF_SaveAsCopy(document.get(), &writer, FPDF_NO_INCREMENTAL) ? writer.bytes : QByteArray();
}

// A Japanese line in the whole Mincho font, a Latin line below it, then a second page.
QByteArray JapanesePdf()
{
    PdfBuilder builder;
    builder.AddPage(595, 842);
    builder.AddPage(595, 842);
    builder.AddText(0, QStringLiteral("日本語の行です"), 72, 700, 14, true);
    builder.AddText(0, QStringLiteral("Untouched line below"), 72, 660, 14);
    builder.AddText(1, QStringLiteral("Second page stays"), 72, 700, 12);
    return builder.Bytes();
}

QString ExtractText(const QByteArray& pdf)
{
    // PDFium reads from the caller's buffer for as long as the document is open, so pdf must
    // outlive it. A file that does not open gives an empty string.
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    QString text;
    QList<int> pageStarts;
    if (document)
        ExtractPdfText(document.get(), text, pageStarts);
    return text;
}

// The page rendered at 72 dpi in grey, each pixel the mean of its 3 x 3 neighbourhood, so that
// anti-aliasing at glyph edges does not count as a change.
QList<int> BlurredPage(const QByteArray& pdf, int index, QSize& size)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    ScopedPdfPage page(document ? FPDF_LoadPage(document.get(), index) : nullptr);
    if (!page)
        return {};
    // The size as shown: a turned page's width is its box's height.
    const int width = int(FPDF_GetPageWidth(page.get()));
    const int height = int(FPDF_GetPageHeight(page.get()));
    ScopedPdfBitmap bitmap(FPDFBitmap_Create(width, height, 0));
    // Rendering draws over what the bitmap holds, so it is first filled with white.
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, 0);
    const auto* pixels = static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = FPDFBitmap_GetStride(bitmap.get());
    auto grey = [&](int x, int y) {
        // Rows are stride bytes apart, which may be more than 4 * width; each pixel takes four
        // bytes, of which the fourth is left out of the grey.
        const uchar* p = pixels + y * stride + 4 * x;
        return (p[0] + p[1] + p[2]) / 3;
    };
    // Pixels on the page's edge lack a full neighbourhood and stay 0. They do so in both
    // renderings and so count as unchanged.
    QList<int> blurred(qsizetype(width) * height, 0);
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += grey(x + dx, y + dy);
            // On a white area one pixel turned black lowers the sum from 2295 to 2040 and the mean
            // from 255 to 226, a change of 29 that stays under kNoise. Two such pixels side by
            // side give 198, a change of 57, and are noticed.
            blurred[qsizetype(y) * width + x] = sum / 9;
        }
    }
    size = QSize(width, height);
    return blurred;
}

// The largest grey difference between the two renderings outside the excluded rectangle.
int LargestChangeOutside(const QByteArray& before, const QByteArray& after, int page, const QRect& excluded)
{
    QSize sizeBefore;
    QSize sizeAfter;
    const QList<int> a = BlurredPage(before, page, sizeBefore);
    const QList<int> b = BlurredPage(after, page, sizeAfter);
    // 256 is more than two grey values can differ, so a page that failed to load or changed its
    // size fails each comparison. If just the second is missing, its size is still unset and
    // differs.
    if (a.isEmpty() || sizeBefore != sizeAfter)
        return 256;
    int largest = 0;
    for (int y = 0; y < sizeBefore.height(); ++y) {
        for (int x = 0; x < sizeBefore.width(); ++x) {
            // A default QRect contains no point, so passing one compares the whole page.
            if (!excluded.contains(x, y)) {
                const qsizetype i = qsizetype(y) * sizeBefore.width() + x;
                largest = std::max(largest, std::abs(a[i] - b[i]));
            }
        }
    }
    return largest;
}

struct StreamData {
    QByteArray raw;
    QByteArray decoded;  // inflated where it is compressed
};

// The data of every stream of the file.
QList<StreamData> Streams(const QByteArray& pdf)
{
    QList<StreamData> streams;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        qsizetype start = at + 6;
        if (pdf.mid(start, 2) == "\r\n")
            start += 2;
        else if (pdf.mid(start, 1) == "\n")
            start += 1;
        else {
            at = start;
            continue;
        }
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        const QByteArray raw = pdf.mid(start, end - start);
        QByteArray data = raw;
        QByteArray inflated(1 << 20, '\0');
        uLongf size = uLongf(inflated.size());
        if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                       uLong(data.size())) == Z_OK)
            data = inflated.left(qsizetype(size));
        streams.append({raw.trimmed(), data.trimmed()});
        at = end + 9;
    }
    return streams;
}

// The original's stream whose content holds needle is in saved byte for byte.
bool KeepsStreamHolding(const QByteArray& original, const QByteArray& saved, const QByteArray& needle)
{
    const QList<StreamData> before = Streams(original);
    const auto found =
        std::find_if(before.begin(), before.end(), [&](const StreamData& s) { return s.decoded.contains(needle); });
    if (found == before.end())
        return false;
    const QList<StreamData> after = Streams(saved);
    return std::any_of(after.begin(), after.end(), [&](const StreamData& s) { return s.raw == found->raw; });
}

// Whether any stream of the file holds needle in its content.
bool AnyStreamHolds(const QByteArray& pdf, const QByteArray& needle)
{
    const QList<StreamData> streams = Streams(pdf);
    return std::any_of(streams.begin(), streams.end(), [&](const StreamData& s) { return s.decoded.contains(needle); });
}

// Saves as the reading program does, from the original's bytes.
LayoutSaveResult Save(const QByteArray& pdf, const QString& edited, QByteArray& saved)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    LayoutSaveOptions options;
    options.original = pdf;
    return BuildLayoutPdf(document.get(), edited, saved, options);
}

// Anti-aliasing differences at glyph edges stay below this after the blur.
constexpr int kNoise = 32;
// The band of a line with its baseline at 700 points, at 72 dpi, on an upright page and one turned
// a quarter.
const QRect kBandAt700(0, 120, 595, 32);
// A logo as TeX sets it: its E lowered between T and X, which the page reads as a line of its own.
const QByteArray kLoweredE = "BT /F1 14 Tf 72 700 Td (Hello T) Tj ET BT /F1 14 Tf 114.5 697 Td (E) Tj ET "
                             "BT /F1 14 Tf 122.5 700 Td (X world) Tj ET";
const QRect kTurnedBandAt700(684, 0, 40, 595);
const QRect kUpsideDownBandAt700(0, 690, 595, 32);
const QRect kTurnedBackBandAt700(118, 0, 40, 595);

constexpr int kLongPages = 12;

// kLongPages pages of three lines in Helvetica: "Page N line K word NK".
QByteArray LongDocument()
{
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", {}, kHelvetica};
    QByteArray kids;
    for (int page = 1; page <= kLongPages; ++page) {
        const int object = int(objects.size()) + 1;
        kids += QByteArray::number(object) + " 0 R ";
        QByteArray content;
        for (int line = 1; line <= 3; ++line)
            content += "BT /F1 12 Tf 72 " + QByteArray::number(720 - 20 * line) + " Td (Page "
                + QByteArray::number(page) + " line " + QByteArray::number(line) + " word "
                + QByteArray::number(page * 10 + line) + ") Tj ET\n";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents " + QByteArray::number(object + 1) + " 0 R >>");
        objects.append(rawpdf::Stream("", content));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kLongPages) + " >>";
    return rawpdf::Build(objects);
}

// The text the window holds after opening pdf, with its page starts.
PdfReading Opened(const QByteArray& pdf)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    return ReadPdf(document.get());
}

// Saves as the window does, handing the text it opened with (none when openedStarts is empty).
LayoutSaveResult SaveFromOpened(const QByteArray& pdf, const QString& opened, const QList<int>& openedStarts,
                                const QString& edited, QByteArray& saved)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    LayoutSaveOptions options;
    options.original = pdf;
    options.openedText = opened;
    options.openedPageStarts = openedStarts;
    return BuildLayoutPdf(document.get(), edited, saved, options);
}

// The bytes of a save but for the time PDFium stamps on the embedded text (its /CreationDate, to
// the second), so that two saves of one edit compare equal whenever they ran.
QByteArray WithoutSaveTime(QByteArray pdf)
{
    static const QRegularExpression stamp(QStringLiteral("/CreationDate\\s*\\(D:[^)]*\\)"));
    QString text = QString::fromLatin1(pdf);
    text.replace(stamp, QStringLiteral("/CreationDate(D:stamp)"));
    return text.toLatin1();
}


// One page in Helvetica (/F1) drawing content, with more resources and their objects from 6 on,
// then a second page drawing secondPage.
QByteArray PageWith(const QByteArray& content, const QByteArray& resources = {}, const QList<QByteArray>& objects = {},
                    const QByteArray& mediaBox = "[0 0 595 842]", const QByteArray& secondPage = kSecondPage)
{
    QList<QByteArray> all = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources << /Font << /F1 5 0 R >> " + resources
            + " >> /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> " + resources
            + " >> /Contents 7 0 R >>",
        kHelvetica,
        rawpdf::Stream("", content),
        rawpdf::Stream("", secondPage),
    };
    return rawpdf::Build(all + objects);
}

struct CharPlace {
    QPointF origin;
    FS_RECTF box{};
};

// Where each character of the first occurrence of text on the page stands; empty when it is not
// there.
std::vector<CharPlace> PlacesOf(const QByteArray& pdf, int index, const QString& text)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    ScopedPdfPage page(document ? FPDF_LoadPage(document.get(), index) : nullptr);
    ScopedPdfTextPage textPage(page ? FPDFText_LoadPage(page.get()) : nullptr);
    if (!textPage)
        return {};
    QString all;
    const int count = FPDFText_CountChars(textPage.get());
    for (int i = 0; i < count; ++i)
        all += QChar(char16_t(FPDFText_GetUnicode(textPage.get(), i)));
    const qsizetype at = all.indexOf(text);
    if (at < 0)
        return {};
    std::vector<CharPlace> places;
    for (qsizetype i = at; i < at + text.size(); ++i) {
        CharPlace place;
        double x = 0.0;
        double y = 0.0;
        FPDFText_GetCharOrigin(textPage.get(), int(i), &x, &y);
        place.origin = QPointF(x, y);
        double l = 0, r = 0, b = 0, t = 0;
        FPDFText_GetCharBox(textPage.get(), int(i), &l, &r, &b, &t);
        place.box = {float(l), float(t), float(r), float(b)};
        places.push_back(place);
    }
    return places;
}

// Helvetica's widths for codes 32 to 126, which a font needs where glyphs and text are matched
// by the widths alone.
QByteArray HelveticaWidths()
{
    return "278 278 355 556 556 889 667 191 333 333 389 584 278 333 278 278 556 556 556 556 556 556 556 556 556 "
           "556 278 278 584 584 584 556 1015 667 667 722 722 667 611 778 722 278 500 667 556 833 722 778 667 778 "
           "722 667 611 722 667 944 667 667 611 278 278 278 469 556 333 556 556 500 556 556 278 556 556 222 222 "
           "500 222 833 556 556 556 556 333 500 278 556 500 722 500 500 500 334 260 334 584";
}

// A tagged document: page 1 draws "Hello brave world" in marked content 0 and "Untouched line
// below" in 1, page 2 kSecondPage in its marked content 0, each a paragraph element (the first
// with paragraphEntries) under a document element (with documentEntries).
QByteArray TaggedDocument(const QByteArray& paragraphEntries, const QByteArray& documentEntries = {})
{
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 8 0 R /MarkInfo << /Marked true >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 6 0 R /StructParents 0 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 7 0 R /StructParents 1 >>",
        kHelvetica,
        rawpdf::Stream("", "/P << /MCID 0 >> BDC BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET EMC\n"
                           "/P << /MCID 1 >> BDC " + kLineBelow + " EMC"),
        rawpdf::Stream("", "/P << /MCID 0 >> BDC " + kSecondPage + " EMC"),
        "<< /Type /StructTreeRoot /K 9 0 R /ParentTree << /Nums [0 [10 0 R 11 0 R] 1 [12 0 R]] >> "
        "/ParentTreeNextKey 2 >>",
        "<< /Type /StructElem /S /Document /P 8 0 R /K [10 0 R 11 0 R 12 0 R] " + documentEntries + ">>",
        "<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K 0 " + paragraphEntries + ">>",
        "<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K [<< /Type /MCR /MCID 1 >>] "
        "/ActualText (Untouched line below) >>",
        "<< /Type /StructElem /S /P /P 9 0 R /Pg 4 0 R /K 0 >>",
    });
}

// The file written to a folder of its own, for the programs that judge it.
struct WrittenFile {
    QTemporaryDir dir;
    QString path;
    explicit WrittenFile(const QByteArray& pdf) : path(dir.filePath(QStringLiteral("saved.pdf")))
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            path.clear();
    }
};

// What program prints of pdf, run with arguments before the file's path (and after); empty when
// it cannot be run.
QByteArray Run(const QString& name, const QStringList& before, const QByteArray& pdf, const QStringList& after = {})
{
    const QString program = QStandardPaths::findExecutable(name);
    const WrittenFile file(pdf);
    if (program.isEmpty() || file.path.isEmpty())
        return {};
    QProcess process;
    process.start(program, before + QStringList{file.path} + after);
    return process.waitForFinished(60000) && process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

// The file's objects as qpdf reads them, by their references ("12 0 R"), the trailer as
// "trailer"; empty when qpdf cannot be run.
QJsonObject QpdfObjects(const QByteArray& pdf)
{
    const QJsonArray parts = QJsonDocument::fromJson(Run(QStringLiteral("qpdf"), {QStringLiteral("--json=2"),
                                                         QStringLiteral("--json-key=qpdf")}, pdf))
                                 .object()
                                 .value(QStringLiteral("qpdf"))
                                 .toArray();
    QJsonObject objects;
    const QJsonObject read = parts.at(1).toObject();
    for (auto it = read.begin(); it != read.end(); ++it)
        objects.insert(it.key().startsWith(QStringLiteral("obj:")) ? it.key().mid(4) : it.key(),
                       it.value().toObject().value(QStringLiteral("value")));
    return objects;
}

QJsonObject Resolved(const QJsonObject& objects, const QJsonValue& value)
{
    return objects.contains(value.toString()) ? objects.value(value.toString()).toObject() : value.toObject();
}

// The structure elements of a saved tagged document: the document element and its two paragraphs.
std::vector<QJsonObject> Elements(const QByteArray& pdf)
{
    const QJsonObject objects = QpdfObjects(pdf);
    const QJsonObject root = Resolved(objects, objects.value(QStringLiteral("trailer")).toObject().value(u"/Root"));
    const QJsonObject document = Resolved(objects, Resolved(objects, root.value(u"/StructTreeRoot")).value(u"/K"));
    const QJsonArray kids = document.value(u"/K").toArray();
    return {document, Resolved(objects, kids.at(0)), Resolved(objects, kids.at(1))};
}

// An element's text entry as qpdf gives it ("u:" and its text).
QString TextOf(const QJsonObject& element, const char* key)
{
    const QString value = element.value(QLatin1String(key)).toString();
    return value.startsWith(QStringLiteral("u:")) ? value.mid(2) : QStringLiteral("(none)");
}

// What poppler reads of page 1; empty when it cannot be run.
QString PopplerText(const QByteArray& pdf)
{
    return QString::fromUtf8(Run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"),
                                 QStringLiteral("-l"), QStringLiteral("1")}, pdf, {QStringLiteral("-")}));
}

QByteArray Compressed(const QByteArray& data)
{
    QByteArray out(qsizetype(compressBound(uLong(data.size()))), '\0');
    uLongf size = uLongf(out.size());
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    return out.left(qsizetype(size));
}
}  // namespace

class TestLayoutSave : public QObject {
    Q_OBJECT

private slots:
    void changedWordsReadBackAndTheRestStays_data();
    void changedWordsReadBackAndTheRestStays();
    void refusedPagesAreNamed_data();
    void refusedPagesAreNamed();
    void aSecondRoundPutsTheOldWordsBack();
    void aCutFontLackingTheNewGlyphYieldsToTheFallback();
    void aPageSplitMidOperatorKeepsItsLines();
    void newCharactersTakeAFallbackOfTheOriginalsKind_data();
    void newCharactersTakeAFallbackOfTheOriginalsKind();
    void annotationsAndFormFieldsStay();
    void aStreamLeftEmptyTakesItsOldWordsAlong();
    void twoFontsOfOneNameAreNotMixedUp();
    void textInsideAFormIsRewrittenOnThePage_data();
    void textInsideAFormIsRewrittenOnThePage();
    void theOpenedTextSparesReadingUntouchedPages_data();
    void theOpenedTextSparesReadingUntouchedPages();
    void anOpenedTextThatDoesNotHoldIsNotTrusted_data();
    void anOpenedTextThatDoesNotHoldIsNotTrusted();
    void keptGlyphsStayWhereTheyWere_data();
    void keptGlyphsStayWhereTheyWere();
    void theFilesOwnObjectsStayAsWritten();
    void aFormDrawnByTwoPagesChangesOnOne();
    void invisibleTextStaysInvisible();
    void aTextOfAnotherDocumentIsRefused();
    void aTextPdfOfItsOwnChangesOnAnyPage();
    void textBeyondASmallPageStaysWhereItWas();
    void japaneseKeepsItsGlyphs_data();
    void japaneseKeepsItsGlyphs();
    void whatContentGenerationLostStays_data();
    void whatContentGenerationLostStays();
    void structureElementsReadTheNewText_data();
    void structureElementsReadTheNewText();
    void aReplacementTextInTheContentIsWrittenAnew_data();
    void aReplacementTextInTheContentIsWrittenAnew();
    void newLettersTakeTheCodesThePageDrawsThemWith_data();
    void newLettersTakeTheCodesThePageDrawsThemWith();
    void charactersPlacedApartAreReplacedInTheirPlaces();
    void aLetterReadApartAmongTheWordsStaysWhereItWas();
    void aWordOfTwoOperatorsKeepsEachOnesFont();
};

void TestLayoutSave::changedWordsReadBackAndTheRestStays_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QRect>("changedBox");
    QTest::addColumn<QByteArray>("secondPage");

    const QByteArray simple = "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n" + kLineBelow;
    const QByteArray page2 = "(Second page stays)";
    QTest::newRow("simple text") << TwoPages(simple) << "brave" << "bold" << kBandAt700 << page2;
    QTest::newRow("longer word narrowed") << TwoPages(simple) << "brave" << "courageous" << kBandAt700 << page2;
    QTest::newRow("kerned TJ") << TwoPages("BT /F1 14 Tf 72 700 Td [(Ke) 120 (rned) -300 (words here)] TJ ET\n" + kLineBelow)
                               << "words" << "lines" << kBandAt700 << page2;
    QTest::newRow("turned page") << TwoPages(simple, "/Rotate 90") << "brave" << "bold" << kTurnedBandAt700 << page2;
    QTest::newRow("upside-down page") << TwoPages(simple, "/Rotate 180") << "brave" << "bold" << kUpsideDownBandAt700
                                      << page2;
    QTest::newRow("page turned back") << TwoPages(simple, "/Rotate 270") << "brave" << "bold" << kTurnedBackBandAt700
                                      << page2;
    QTest::newRow("image and text")
        << TwoPages("q 200 0 0 100 72 400 cm /Im1 Do Q\n" + simple) << "brave" << "bold" << kBandAt700 << page2;
    QTest::newRow("two objects on one line")
        << TwoPages("BT /F1 14 Tf 72 700 Td (Left part) Tj ET BT /F1 14 Tf 160 700 Td (right part) Tj ET\n" + kLineBelow)
        << "part right" << "side left" << kBandAt700 << page2;
    // Marked content without properties (an artifact) around the text.
    QTest::newRow("text in an artifact")
        << TwoPages("BT /Artifact BMC /F1 14 Tf 72 700 Td (Hello brave world) Tj EMC ET\n" + kLineBelow) << "brave"
        << "bold" << kBandAt700 << page2;
    QTest::newRow("coloured and scaled text")
        << TwoPages("BT /F1 10 Tf 1 0 0 rg 1.4 0 0 1.4 72 700 Tm (Hello brave world) Tj ET\n" + kLineBelow)
        << "brave" << "bold" << kBandAt700 << page2;
    // Only the operators of the changed words are written again: colours in every space,
    // shadings, the spacing of other lines and everything else on the page stay as they were.
    QTest::newRow("pale grey text")
        << TwoPages("BT 0.88 g /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n" + kLineBelow) << "brave" << "bold"
        << kBandAt700 << page2;
    QTest::newRow("grey and CMYK colours")
        << TwoPages("0.5 g 72 560 300 60 re f\nBT 0 0.7 0.7 0 k /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n0.3 g "
                    + kLineBelow)
        << "brave" << "bold" << kBandAt700 << page2;
    QTest::newRow("letters spaced wide on another line")
        << TwoPages("BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n"
                    "BT /F1 14 Tf 3 Tc 72 660 Td (Untouched spaced words) Tj ET")
        << "brave" << "bold" << kBandAt700 << page2;
    QTest::newRow("a shading beside the edit")
        << TwoPages("q 72 500 200 100 re W n /Sh1 sh Q\nBT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET") << "brave"
        << "bold" << kBandAt700 << page2;
    QTest::newRow("character and word spacing")
        << TwoPages("BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n"
                    "BT /F1 14 Tf 0.2 Tc 8 Tw 72 660 Td (Untouched spaced words) Tj ET")
        << "brave" << "bold" << kBandAt700 << page2;
    // The kept word's ligature is one glyph again, not its two letters set at one point.
    QTest::newRow("ligature beside the change")
        << TwoPages("BT /F2 14 Tf 72 700 Td (pro\001le brave world) Tj ET\n" + kLineBelow) << "brave" << "bold"
        << QRect(110, 120, 485, 32) << page2;
    // 𠮷 is beyond IPA Mincho and beyond the Basic Multilingual Plane: the run is set in IPAmj
    // Mincho by its glyphs' codes.
    if (QFile::exists(MinchoFont().fallbackPath)) {
        QTest::newRow("a character beyond the fallback font")
            << TwoPages(simple) << "brave" << QStringLiteral("𠮷野家") << kBandAt700 << page2;
    }
    QTest::newRow("deleted line") << TwoPages(simple) << "Hello brave world\r\n" << "" << kBandAt700 << page2;
    QTest::newRow("emptied page") << TwoPages(simple) << "Hello brave world\r\n\r\nUntouched line below" << ""
                                  << QRect(0, 120, 595, 80) << page2;
    QTest::newRow("inserted line") << TwoPages(simple) << "Hello brave world" << "Hello brave world\r\nInserted line"
                                   << QRect(0, 120, 595, 48) << page2;
    QTest::newRow("Japanese in its own embedded font")
        << JapanesePdf() << QStringLiteral("行") << QStringLiteral("段落") << kBandAt700 << QByteArray("5365636F6E64");
    const QByteArray cut = SubsetFontPdf();
    if (!cut.isEmpty()) {
        QTest::newRow("cut CID font lacking the glyphs")
            << cut << QStringLiteral("brave") << QStringLiteral("fuzzy") << kBandAt700
            << QByteArray("5365636F6E64");
    }
}

void TestLayoutSave::changedWordsReadBackAndTheRestStays()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QRect, changedBox);
    QFETCH(QByteArray, secondPage);

    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(from), qPrintable(original));
    const QString edited = QString(original).replace(from, to);
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(result.changedPages, 1);

    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QVERIFY(!ExtractText(saved).contains(from.trimmed()) || to.contains(from.trimmed()));
    QVERIFY2(LargestChangeOutside(pdf, saved, 0, changedBox) < kNoise, "page 1 changed outside the line");
    QCOMPARE(LargestChangeOutside(pdf, saved, 1, QRect()), 0);
    QVERIFY2(KeepsStreamHolding(pdf, saved, secondPage), "page 2's content stream changed");
    // The old words are in no stream of the file (those written as plain strings can be looked for).
    const QByteArray old = from.trimmed().toUtf8();
    if (!to.contains(from.trimmed()) && old.size() == from.trimmed().size())
        QVERIFY(!AnyStreamHolds(saved, old));

    ScopedPdfDocument reopened(FPDF_LoadMemDocument64(saved.constData(), std::size_t(saved.size()), nullptr));
    QString attached;
    QVERIFY(ReadEditTextAttachment(reopened.get(), attached));
    QCOMPARE(attached, edited);
}

void TestLayoutSave::refusedPagesAreNamed_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("firstLine");
    // New lines go down the page at the pitch of the line before them and never leave it.
    QString many;
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral("\r\nAdded line %1").arg(i);
    QTest::newRow("lines that would leave the page")
        << TwoPages("BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET") << "Second page stays"
        << "Second page stays" + many << "次のページはレイアウトを保って保存できませんでした: 2。";
    // The page reads the replacement text at the span's first operator: what the second draws of
    // it cannot be told.
    QTest::newRow("a replacement text over two operators")
        << TwoPages("BT /F1 14 Tf 72 700 Td (Hello ) Tj /Span << /ActualText (brave) >> BDC (br) Tj (ave) Tj EMC "
                    "( world) Tj ET")
        << "brave" << "bold" << "次のページはレイアウトを保って保存できませんでした: 1。";
    // Two scaled forms side by side read as one line with no space between the columns: a word
    // across the gap has no place to go.
    const QByteArray column = "BT /F1 8 Tf 4 190 Td (Label here) Tj 0 -11 Td (R x[10-110] all at 50% alpha) Tj ET";
    QTest::newRow("a word joined across two columns")
        << rawpdf::Build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> "
                          "/XObject << /X1 6 0 R >> >> /Contents 5 0 R >>",
                          kHelvetica,
                          rawpdf::Stream("", "q 1.32 0 0 1.32 12 306 cm /X1 Do Q q 1.32 0 0 1.32 290 306 cm /X1 Do Q"),
                          rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                                         "/Resources << /Font << /F1 4 0 R >> >>",
                                         column)})
        << "alphaR" << "Rahpla" << "次のページはレイアウトを保って保存できませんでした: 1。";
    // A logo set as TeX sets it, its E lowered between T and X and read as a line of its own: new
    // letters that cannot take the old ones' places one for one would overprint the E.
    QTest::newRow("a word with a lowered letter the line does not hold")
        << TwoPages(kLoweredE) << "TX" << "XYZ" << "次のページはレイアウトを保って保存できませんでした: 1。";
}

void TestLayoutSave::refusedPagesAreNamed()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, firstLine);
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(from), qPrintable(original));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, QString(original).replace(from, to), saved);
    QCOMPARE(result.status, LayoutSaveStatus::Refused);
    QVERIFY(saved.isEmpty());
    QCOMPARE(LayoutSaveMessage(result).section(u'\n', 0, 0), firstLine);
    QVERIFY(LayoutSaveMessage(result).contains(QStringLiteral("名前を付けて保存")));
}

void TestLayoutSave::aSecondRoundPutsTheOldWordsBack()
{
    const QByteArray pdf = TwoPages("BT /F1 14 Tf 72 700 Td [(Ke) 120 (rned) -300 (brave words)] TJ ET\n" + kLineBelow);
    const QString original = ExtractText(pdf);
    QByteArray first;
    const QString edited = QString(original).replace(QStringLiteral("brave"), QStringLiteral("clever"));
    QCOMPARE(Save(pdf, edited, first).status, LayoutSaveStatus::Saved);
    // The second round starts from what the window shows for that file: its attachment.
    ScopedPdfDocument document(FPDF_LoadMemDocument64(first.constData(), std::size_t(first.size()), nullptr));
    QString attached;
    QVERIFY(ReadEditTextAttachment(document.get(), attached));
    QByteArray second;
    const QString restored = attached.replace(QStringLiteral("clever"), QStringLiteral("brave"));
    QCOMPARE(Save(first, restored, second).status, LayoutSaveStatus::Saved);
    QCOMPARE(ExtractText(second).simplified(), original.simplified());
    QVERIFY(LargestChangeOutside(pdf, second, 0, kBandAt700) < kNoise);
}

void TestLayoutSave::aCutFontLackingTheNewGlyphYieldsToTheFallback()
{
    const QByteArray pdf = SubsetFontPdf();
    if (pdf.isEmpty())
        QSKIP("DejaVu Sans is not installed");
    // Characters the cut font holds stay in it: the file gains no second font.
    QByteArray kept;
    const QString original = ExtractText(pdf);
    QCOMPARE(Save(pdf, QString(original).replace(QStringLiteral("brave"), QStringLiteral("below")), kept).status,
             LayoutSaveStatus::Saved);
    QCOMPARE(kept.count("/FontFile2"), pdf.count("/FontFile2"));
    QByteArray fallback;
    QCOMPARE(Save(pdf, QString(original).replace(QStringLiteral("brave"), QStringLiteral("fuzzy")), fallback).status,
             LayoutSaveStatus::Saved);
    QCOMPARE(fallback.count("/FontFile2"), pdf.count("/FontFile2") + 1);
}

// A page whose content is two streams, the second beginning with the operator of operands the first
// left:
// writing only the stream of the changed line anew would cut the line below from its operator.
void TestLayoutSave::aPageSplitMidOperatorKeepsItsLines()
{
    const QByteArray pdf = rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 6 0 R >> >> "
        "/Contents [4 0 R 5 0 R] >>",
        rawpdf::Stream("", "BT /F1 14 Tf 72 660 Td (Untouched line below)"),
        rawpdf::Stream("", "Tj ET BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET"),
        kHelvetica,
    });
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("Untouched line below")), qPrintable(original));
    const QString edited = QString(original).replace(QStringLiteral("brave"), QStringLiteral("bold"));

    QByteArray saved;
    QCOMPARE(Save(pdf, edited, saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QVERIFY(!AnyStreamHolds(saved, "brave"));
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);
}

void TestLayoutSave::newCharactersTakeAFallbackOfTheOriginalsKind_data()
{
    QTest::addColumn<QByteArray>("font");
    QTest::addColumn<bool>("gothic");
    auto described = [](const QByteArray& name, int flags) {
        return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " /FontDescriptor 8 0 R >>\n"
               "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + QByteArray::number(flags)
            + " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>";
    };
    QTest::newRow("Helvetica") << kHelvetica << true;
    QTest::newRow("Times") << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>") << false;
    QTest::newRow("a cut Arial") << described("ABCDEF+ArialMT", 32) << true;
    QTest::newRow("a Gothic by name") << described("MS-PGothic", 6) << true;
    QTest::newRow("a Mincho by name") << described("ABCDEF+Ryumin-Light", 34) << false;
    QTest::newRow("unknown, flags say plain") << described("Quux", 32) << true;
    QTest::newRow("unknown, flags say serif") << described("Quux", 34) << false;
    QTest::newRow("unknown, symbolic") << described("Quux", 4) << false;
}

// Characters the original font lacks are set in IPA Gothic where the original is sans-serif, else
// in IPA Mincho.
void TestLayoutSave::newCharactersTakeAFallbackOfTheOriginalsKind()
{
    QFETCH(QByteArray, font);
    QFETCH(bool, gothic);
    if (GothicFont().path.isEmpty() || !QFile::exists(MinchoFont().path))
        QSKIP("IPA Gothic or IPA Mincho is not installed");
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> /Contents [4 0 R] >>",
        rawpdf::Stream("", "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET"),
        "<< >>",
        "<< >>",
    };
    objects += font.split('\n');
    const QByteArray pdf = rawpdf::Build(objects);
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("brave")), qPrintable(original));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, QString(original).replace(QStringLiteral("brave"), QStringLiteral("草案")), saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(saved.contains("IPAGothic"), gothic);
    QCOMPARE(saved.contains("IPAMincho"), !gothic);
}

// A note on the changed page and a filled form field: both stay as they were.
void TestLayoutSave::annotationsAndFormFieldsStay()
{
    const QByteArray pdf = rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /Annots [6 0 R 7 0 R] >>",
        rawpdf::Stream("", "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n" + kLineBelow),
        kHelvetica,
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Kept value) /Rect [300 400 500 420] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Square /Rect [300 300 400 380] /C [1 0 0] /P 3 0 R >>",
    });
    const QString original = ExtractText(pdf);
    QByteArray saved;
    QCOMPARE(Save(pdf, QString(original).replace(QStringLiteral("brave"), QStringLiteral("bold")), saved).status,
             LayoutSaveStatus::Saved);
    ScopedPdfDocument document(FPDF_LoadMemDocument64(saved.constData(), std::size_t(saved.size()), nullptr));
    ScopedPdfPage page(document ? FPDF_LoadPage(document.get(), 0) : nullptr);
    QVERIFY(page);
    QCOMPARE(FPDFPage_GetAnnotCount(page.get()), 2);
    QVERIFY(saved.contains("/AcroForm"));
    QVERIFY(saved.contains("(Kept value)"));
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);
}

// The changed line is all its stream holds: the old words leave the file with it, the line below
// stays where it was.
void TestLayoutSave::aStreamLeftEmptyTakesItsOldWordsAlong()
{
    const QByteArray pdf = rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 6 0 R >> >> "
        "/Contents [4 0 R 5 0 R] >>",
        rawpdf::Stream("", "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET"),
        rawpdf::Stream("", kLineBelow),
        kHelvetica,
    });
    const QString original = ExtractText(pdf);
    const QString edited = QString(original).replace(QStringLiteral("brave"), QStringLiteral("bold"));
    QByteArray saved;
    QCOMPARE(Save(pdf, edited, saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QVERIFY(!AnyStreamHolds(saved, "brave"));
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);
}

// PDFium writes every font of one base name under one resource when it generates a page's content:
// a line in the second font would come back in the first's encoding. Its characters are set in the
// first font instead, by the codes that give them there.
void TestLayoutSave::twoFontsOfOneNameAreNotMixedUp()
{
    const QByteArray pdf = rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> "
        "/Contents 4 0 R >>",
        rawpdf::Stream("", "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET BT /F2 14 Tf 72 660 Td (ABC line) Tj ET"),
        kHelvetica,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
        "/BaseEncoding /WinAnsiEncoding /Differences [65 /X /Y /Z 88 /A /B /C] >> >>",
    });
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("XYZ line")), qPrintable(original));
    QByteArray saved;
    const QString edited = QString(original).replace(QStringLiteral("brave"), QStringLiteral("bold"));
    QCOMPARE(Save(pdf, edited, saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);
}

void TestLayoutSave::textInsideAFormIsRewrittenOnThePage_data()
{
    QTest::addColumn<QByteArray>("drawing");
    QTest::addColumn<QRect>("changedBox");  // where the form's line is drawn, at 72 dpi
    QTest::newRow("as it stands") << QByteArray("/X1 Do") << QRect(0, 206, 595, 32);
    QTest::newRow("scaled and moved") << QByteArray("q 0.8 0 0 0.8 50 100 cm /X1 Do Q") << QRect(0, 230, 595, 32);
}

// A form's objects are put on the page in its place, so that their text is the page's own; the
// form stays in the file for the pages that draw it (here page 2 lists it).
void TestLayoutSave::textInsideAFormIsRewrittenOnThePage()
{
    QFETCH(QByteArray, drawing);
    QFETCH(QRect, changedBox);
    const QByteArray pdf = TwoPages(drawing + "\nBT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET");
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("Form text here")), qPrintable(original));
    const QString edited = QString(original).replace(QStringLiteral("Form text"), QStringLiteral("New words"));
    QByteArray saved;
    QCOMPARE(Save(pdf, edited, saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QVERIFY(LargestChangeOutside(pdf, saved, 0, changedBox) < kNoise);
}


void TestLayoutSave::keptGlyphsStayWhereTheyWere_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("kept");  // follows the change on its line and must not move
    const QByteArray plain = "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET";
    QTest::newRow("kerned TJ") << QByteArray("BT /F1 14 Tf 72 700 Td [(Ke) 120 (rned) -300 (words here)] TJ ET")
                               << "Kerned" << "Tilted" << "words here";
    QTest::newRow("character and word spacing")
        << QByteArray("BT /F1 14 Tf 0.5 Tc 6 Tw 72 700 Td (Hello brave world) Tj ET") << "brave" << "bold" << "world";
    // As many glyphs as before: each takes an old one's place, the kerning between them stays.
    QTest::newRow("kerned letters swapped")
        << QByteArray("BT /F1 14 Tf 72 700 Td [(Hello b) -80 (r) 40 (ave world)] TJ ET") << "brave" << "evarb"
        << "world";
    // TeX writes operands against their operators: "Td[(...)]TJ".
    QTest::newRow("operators without white space") << QByteArray("BT/F1 14 Tf 72 700 Td[(Hello brave world)]TJ ET")
                                                   << "Hello" << "Helloo" << "brave world";
    QTest::newRow("horizontal scaling") << QByteArray("BT /F1 14 Tf 80 Tz 72 700 Td (Hello brave world) Tj ET")
                                        << "brave" << "bold" << "world";
    QTest::newRow("a shown string after a line step")
        << QByteArray("BT /F1 14 Tf 16 TL 72 716 Td (First line) Tj (Hello brave world) ' ET") << "brave" << "bold"
        << "world";
    QTest::newRow("new characters in a fallback font") << plain << "brave" << QStringLiteral("勇敢") << "world";
    // Wider than its room: narrowed until it ends before the next word, which another operator
    // draws at a place of its own.
    QTest::newRow("a wider word beside another operator")
        << QByteArray("BT /F1 14 Tf 72 700 Td (Hello brave) Tj ET BT /F1 14 Tf 148 700 Td (world) Tj ET") << "brave"
        << "bravest" << "world";
    // groff ends its arrays so: the displacement before an empty string moves what follows.
    QTest::newRow("a displacement before an empty string")
        << QByteArray("BT /F1 14 Tf 72 700 Td [(Hello brave) -300 ()] TJ ( world) Tj ET") << "brave" << "bold"
        << "world";
    // Spaces drawn by a code of their own, as office suites' cut fonts have them.
    QTest::newRow("spaces by a code of their own")
        << QByteArray("BT /F3 14 Tf 72 700 Td [(Hello\003brave) -20 (\003world\003here)] TJ ET") << "brave world"
        << "bold earth" << "here";
    // A character that reads as nothing stands before the change: the edit still lands on brave.
    QTest::newRow("a zero-width character before the change")
        << QByteArray("BT /F2 14 Tf 72 700 Td (Hello \001brave world) Tj ET") << "brave" << "bold" << "world";
    // The text page reads one space of the two.
    QTest::newRow("two spaces in a row") << QByteArray("BT /F1 14 Tf 72 700 Td (Hello brave  world) Tj ET") << "brave"
                                         << "bold" << "world";
    // A glyph that does not advance reads at the next one's origin, as a TeX font's boundary mark
    // (U+200C) does: the two characters there are two glyphs.
    QTest::newRow("a glyph that does not advance")
        << QByteArray("BT /F4 14 Tf 72 700 Td (Hello \001brave world) Tj ET") << "brave" << "bold" << "world";
    // Such a glyph reads as a control character the text leaves out: it leaves with the letters
    // around it.
    QTest::newRow("a left-out glyph among the changed letters")
        << QByteArray("BT /F4 14 Tf 72 700 Td (Hello bra\002ve world) Tj ET") << "brave" << "bold" << "world";
    // A composite font whose own CMap makes the space one byte and the letters two, each code
    // with its CID's width (word spacing applies to the one byte 32).
    const auto mixed = [](const QString& text) {
        QByteArray codes;
        for (const QChar c : text)
            codes += c == u' ' ? QByteArray("20") : QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        return "<" + codes + ">";
    };
    QTest::newRow("a CMap of one-byte and two-byte codes")
        << "BT /F5 14 Tf 6 Tw 72 700 Td " + mixed(QStringLiteral("Hello brave world here")) + " Tj ET"
        << "brave" << "a cat" << "world";
    // A Type 3 font whose map back to Unicode gives "a" two codes: the letters come from the
    // glyphs they replace, each keeping its width, not from a fallback.
    QTest::newRow("Type 3 letters put in another order")
        << QByteArray("BT /F1 14 Tf 72 700 Td (Hello ) Tj /T4 14 Tf (acb) Tj /F1 14 Tf ( world) Tj ET") << "aab"
        << "aba" << "world";
    // The letter the changed operator lacks comes from another operator of the same font.
    QTest::newRow("Type 3 letters from another operator")
        << QByteArray("BT /F1 14 Tf 72 700 Td (Hello ) Tj /T4 14 Tf (b) Tj (c) Tj /F1 14 Tf ( world) Tj ET") << "ba"
        << "ab" << "world";
}

// The glyphs after a change keep their places to a hundredth of a point, and the new text ends
// before them.
void TestLayoutSave::keptGlyphsStayWhereTheyWere()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, kept);
    const QByteArray zeroWidthMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                    "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                    "1 beginbfchar <01> <200B> endbfchar\n"
                                    "1 beginbfrange <20> <7E> <0020> endbfrange\n"
                                    "endcmap CMapName currentdict /CMap defineresource pop end end";
    const QByteArray spaceMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "1 beginbfchar <03> <0020> endbfchar\n"
                                "1 beginbfrange <21> <7E> <0021> endbfrange\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end";
    // Codes 1 and 2 advance by nothing.
    QByteArray widths = "0 0";
    for (int code = 3; code <= 126; ++code)
        widths += code == 32 ? " 278" : " 556";
    const QByteArray noAdvanceMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                    "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                    "2 beginbfchar <01> <200C> <02> <0000> endbfchar\n"
                                    "1 beginbfrange <20> <7E> <0020> endbfrange\n"
                                    "endcmap CMapName currentdict /CMap defineresource pop end end";
    const QByteArray type3Map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "3 beginbfchar <61> <0061> <62> <0062> <63> <0061> endbfchar\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end";
    const QByteArray identity = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
    const QByteArray mixedSpace = "2 begincodespacerange <20> <20> <0000> <19FF> endcodespacerange\n";
    const QByteArray mixedCMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + mixedSpace
        + "1 begincidrange <0000> <00FF> 0 endcidrange\n1 begincidchar <20> 32 endcidchar\n"
          "endcmap CMapName currentdict /CMap defineresource pop end end";
    const QByteArray mixedMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + mixedSpace
        + "1 beginbfchar <20> <0020> endbfchar\n1 beginbfrange <0021> <007E> <0021> endbfrange\n"
          "endcmap CMapName currentdict /CMap defineresource pop end end";
    const QByteArray pdf = PageWith(
        content + "\n" + kLineBelow,
        "/Font << /F1 5 0 R /F2 8 0 R /F3 10 0 R /F4 12 0 R /T4 14 0 R /F5 19 0 R >>",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 9 0 R >>",
         rawpdf::Stream("", zeroWidthMap),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
         "/BaseEncoding /WinAnsiEncoding /Differences [3 /space] >> /ToUnicode 11 0 R >>",
         rawpdf::Stream("", spaceMap),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 1 /LastChar 126 "
         "/Widths [" + widths + "] /ToUnicode 13 0 R >>",
         rawpdf::Stream("", noAdvanceMap),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a 16 0 R /b 17 0 R /a2 18 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /a2] >> "
         "/FirstChar 97 /LastChar 99 /Widths [600 500 700] /ToUnicode 15 0 R /Resources << >> >>",
         rawpdf::Stream("", type3Map),
         rawpdf::Stream("", "600 0 0 0 500 700 d1 0 0 500 700 re f"),
         rawpdf::Stream("", "500 0 0 0 400 700 d1 0 0 400 350 re f"),
         rawpdf::Stream("", "700 0 0 0 600 700 d1 0 350 600 350 re f"),
         "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding 20 0 R /DescendantFonts [21 0 R] "
         "/ToUnicode 22 0 R >>",
         rawpdf::Stream("/Type /CMap /CMapName /Mixed " + identity, mixedCMap),
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica " + identity
             + " /FontDescriptor 23 0 R /DW 600 /W [32 [278]] >>",
         rawpdf::Stream("", mixedMap),
         "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
         "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"});
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(from), qPrintable(original));
    const std::vector<CharPlace> before = PlacesOf(pdf, 0, kept);
    QVERIFY(!before.empty());
    const QString edited = QString(original).replace(from, to);
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(WithoutWhiteSpace(ExtractText(saved)), WithoutWhiteSpace(edited));
    const std::vector<CharPlace> after = PlacesOf(saved, 0, kept);
    QCOMPARE(after.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k) {
        QVERIFY2(std::abs(after[k].origin.x() - before[k].origin.x()) < 0.01
                     && std::abs(after[k].origin.y() - before[k].origin.y()) < 0.01,
                 qPrintable(QStringLiteral("%1 moved from %2 to %3").arg(kept.at(qsizetype(k))).arg(before[k].origin.x()).arg(after[k].origin.x())));
    }
    const QByteArray tag = QTest::currentDataTag();
    if (tag == "kerned letters swapped")
        QVERIFY(AnyStreamHolds(saved, " -80 ") && AnyStreamHolds(saved, " 40 "));
    if (tag == "a left-out glyph among the changed letters")
        QVERIFY(PlacesOf(saved, 0, QString(QChar(u'\0'))).empty());
    if (tag.startsWith("Type 3 letters"))
        QVERIFY(!saved.contains("/KvFallback"));
    if (tag == "Type 3 letters put in another order")
        QVERIFY(AnyStreamHolds(saved, "<616263>"));
    const std::vector<CharPlace> added = PlacesOf(saved, 0, to.section(u' ', -1));
    QVERIFY(!added.empty());
    QVERIFY2(added.back().box.right <= after.front().box.left + 0.01,
             qPrintable(QStringLiteral("new text ends at %1, kept text begins at %2")
                            .arg(added.back().box.right).arg(after.front().box.left)));
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);
}

// Objects the edit does not touch keep their values as the file writes them: a page box in two
// decimals, a compressed stream of the other page with its very bytes, a plain stream plain.
void TestLayoutSave::theFilesOwnObjectsStayAsWritten()
{
    const QByteArray secondPage = "BT /F1 12 Tf 72 700 Td (Second page stays) Tj ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.92] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.92] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents [7 0 R 8 0 R] >>",
        kHelvetica,
        rawpdf::Stream("", "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n" + kLineBelow),
        rawpdf::Stream("/Filter /FlateDecode", Compressed(secondPage)),
        rawpdf::Stream("", "BT /F1 12 Tf 72 600 Td (A plain stream stays plain) Tj ET"),
    };
    const QByteArray pdf = rawpdf::Build(objects);
    const QString original = ExtractText(pdf);
    QByteArray saved;
    QCOMPARE(Save(pdf, QString(original).replace(QStringLiteral("brave"), QStringLiteral("bold")), saved).status,
             LayoutSaveStatus::Saved);
    QCOMPARE(saved.count("841.92"), 2);
    QCOMPARE(saved.count("595.276"), 2);
    QVERIFY(KeepsStreamHolding(pdf, saved, "Second page stays"));
    QVERIFY(saved.contains("(A plain stream stays plain) Tj"));
    QVERIFY(!AnyStreamHolds(saved, "brave"));
    QCOMPARE(LargestChangeOutside(pdf, saved, 1, QRect()), 0);
}

// A form both pages draw is edited in a copy for the page the edit is on; the other page still
// draws the form as it was.
void TestLayoutSave::aFormDrawnByTwoPagesChangesOnOne()
{
    const QByteArray pdf = PageWith("/X1 Do\n" + kLineBelow, "/XObject << /X1 8 0 R >>",
                                    {rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                                                    "/Resources << /Font << /F1 5 0 R >> >>",
                                                    "BT /F1 14 Tf 72 700 Td (Form text here) Tj ET")},
                                    "[0 0 595 842]", "/X1 Do");
    const QString original = ExtractText(pdf);
    QCOMPARE(original.count(QStringLiteral("Form text here")), 2);
    const QString edited = QString(original).replace(original.indexOf(QStringLiteral("Form text")), 9,
                                                     QStringLiteral("New words"));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QCOMPARE(LargestChangeOutside(pdf, saved, 1, QRect()), 0);
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);
}

// Text drawn invisibly (render mode 3, as a scan's recognised layer) is edited as such: the page
// draws exactly as before and reads as edited.
void TestLayoutSave::invisibleTextStaysInvisible()
{
    const QByteArray pdf = PageWith("BT 3 Tr /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n" + kLineBelow);
    const QString original = ExtractText(pdf);
    const QString edited = QString(original).replace(QStringLiteral("brave"), QStringLiteral("courageous"));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QCOMPARE(LargestChangeOutside(pdf, saved, 0, QRect()), 0);
}

// The text of another document, or one read in another order, is no edit of this one: nothing is
// written, and the message says so.
void TestLayoutSave::aTextOfAnotherDocumentIsRefused()
{
    const QByteArray pdf = LongDocument();
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, QStringLiteral("Something else entirely\r\nwith its own lines"), saved);
    QCOMPARE(result.status, LayoutSaveStatus::NotAnEdit);
    QVERIFY(saved.isEmpty());
    QVERIFY(LayoutSaveMessage(result).contains(QStringLiteral("名前を付けて保存")));
    // A page of one word is too little to tell: the word written backwards is an edit of it.
    const QByteArray word = rawpdf::TextPage("BT /F1 14 Tf 72 700 Td (Hello) Tj ET");
    QCOMPARE(Save(word, QStringLiteral("olleH"), saved).status, LayoutSaveStatus::Saved);
}

// A page of 4 points whose word is set above it, as an image converter writes its label: the word
// written backwards takes the room the old one had out there; a longer one would run further
// than any text did and is refused.
void TestLayoutSave::textBeyondASmallPageStaysWhereItWas()
{
    const QByteArray pdf = PageWith("BT /F1 12 Tf 0 16 Td (Background) Tj ET", {}, {}, "[0 0 4 4]");
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("Background")), qPrintable(original));
    QByteArray saved;
    const QString reversed = QString(original).replace(QStringLiteral("Background"), QStringLiteral("dnuorgkcaB"));
    const LayoutSaveResult result = Save(pdf, reversed, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(ExtractText(saved).simplified(), reversed.simplified());
    QCOMPARE(LargestChangeOutside(pdf, saved, 0, QRect()), 0);
    QByteArray longer;
    const LayoutSaveResult refused =
        Save(pdf, QString(original).replace(QStringLiteral("Background"), QStringLiteral("Background pictures")), longer);
    QCOMPARE(refused.status, LayoutSaveStatus::Refused);
    QCOMPARE(refused.refusalReasons, QList<PageRefusal>{PageRefusal::Outside});
}

// The places of the page's characters that a content stream drew (not those the text page
// made up), in text page order.
std::vector<CharPlace> DrawnPlaces(const QByteArray& pdf, int index)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    ScopedPdfPage page(document ? FPDF_LoadPage(document.get(), index) : nullptr);
    ScopedPdfTextPage textPage(page ? FPDFText_LoadPage(page.get()) : nullptr);
    std::vector<CharPlace> places;
    const int count = textPage ? FPDFText_CountChars(textPage.get()) : 0;
    for (int i = 0; i < count; ++i) {
        if (FPDFText_IsGenerated(textPage.get(), i) == 1 || QChar::isSpace(FPDFText_GetUnicode(textPage.get(), i)))
            continue;
        CharPlace place;
        double x = 0.0, y = 0.0, l = 0.0, r = 0.0, b = 0.0, t = 0.0;
        FPDFText_GetCharOrigin(textPage.get(), i, &x, &y);
        FPDFText_GetCharBox(textPage.get(), i, &l, &r, &b, &t);
        place.origin = QPointF(x, y);
        place.box = {float(l), float(t), float(r), float(b)};
        places.push_back(place);
    }
    return places;
}

// Whether each character the content drew on the first page stands where it stood, to 0.01 pt.
bool EveryCharacterStays(const QByteArray& pdf, const QByteArray& saved)
{
    const std::vector<CharPlace> before = DrawnPlaces(pdf, 0);
    const std::vector<CharPlace> after = DrawnPlaces(saved, 0);
    if (after.size() != before.size())
        return false;
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (std::abs(after[k].origin.x() - before[k].origin.x()) >= 0.01
            || std::abs(after[k].origin.y() - before[k].origin.y()) >= 0.01)
            return false;
    }
    return true;
}

void TestLayoutSave::japaneseKeepsItsGlyphs_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("replacement");
    PdfBuilder builder;
    builder.AddPage(595, 842);
    builder.AddPage(595, 842);
    builder.AddText(0, QStringLiteral("ひらがなの行です"), 300, 700, 14, true);
    builder.AddText(1, QStringLiteral("Second page stays"), 72, 700, 12);
    const QByteArray pdf = builder.Bytes();
    QTest::newRow("along a line, in its own font") << pdf << QStringLiteral("列");
    // The original font lacks the character: it comes from a fallback in the middle of the line,
    // as new characters do in TeX's Japanese documents (whose fonts have no map back to Unicode),
    // and the kana beside it must still draw from the original's codes.
    if (QFile::exists(MinchoFont().fallbackPath))
        QTest::newRow("along a line, in a fallback") << pdf << QStringLiteral("𠮷");
    QTest::newRow("down a column") << QByteArray(pdf).replace("/Identity-H", "/Identity-V") << QStringLiteral("列");
    // A font not embedded, its codes the characters' UTF-16 by a predefined CMap, without a map
    // back to Unicode: the widths are the ones the font gives the characters.
    QByteArray codes;
    for (const QChar c : QStringLiteral("ひらがなの行です"))
        codes += QByteArray::number(c.unicode(), 16);
    for (const QByteArray& cmap : {QByteArray("UniJIS-UCS2-H"), QByteArray("UniJIS-UTF16-H")}) {
        QTest::newRow(cmap.constData()) << rawpdf::Build(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
             "/Contents 4 0 R >>",
             rawpdf::Stream("", "BT /F1 14 Tf 300 700 Td <" + codes + "> Tj ET"),
             "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /" + cmap + " /DescendantFonts [6 0 R] >>",
             "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (Japan1) /Supplement 6 >> /FontDescriptor 7 0 R /DW 1000 >>",
             "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 /FontBBox [0 -150 1000 880] /ItalicAngle 0 "
             "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>"})
                                          << QStringLiteral("列");
    }
}

// Japanese text in a composite font, its sixth character (行) replaced by one of the same width:
// the characters beside it keep their codes, their places and their ink.
void TestLayoutSave::japaneseKeepsItsGlyphs()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, replacement);
    const QString original = ExtractText(pdf);
    qsizetype sixth = -1;
    for (qsizetype i = 0, seen = 0; i < original.size() && sixth < 0; ++i) {
        if (!original.at(i).isSpace() && ++seen == 6)
            sixth = i;
    }
    QVERIFY(sixth > 0);
    const QString edited = QString(original).replace(sixth, 1, replacement);
    const std::vector<CharPlace> before = DrawnPlaces(pdf, 0);
    QVERIFY(before.size() >= 8);
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(WithoutWhiteSpace(ExtractText(saved)), WithoutWhiteSpace(edited));
    const std::vector<CharPlace> after = DrawnPlaces(saved, 0);
    // A character beyond the Basic Multilingual Plane reads as two units.
    const std::size_t extra = std::size_t(replacement.size() - 1);
    QCOMPARE(after.size(), before.size() + extra);
    for (const std::size_t k : {0, 1, 2, 3, 4, 6, 7}) {
        const CharPlace& moved = after[k > 5 ? k + extra : k];
        QVERIFY2(std::abs(moved.origin.x() - before[k].origin.x()) < 0.01
                     && std::abs(moved.origin.y() - before[k].origin.y()) < 0.01,
                 qPrintable(QStringLiteral("character %1 moved").arg(k)));
    }
    // The kana before the change draw as they did: their ink is compared, not only their text.
    QRectF kanaBox;
    for (const std::size_t k : {0, 1, 2, 3})
        kanaBox |= QRectF(QPointF(before[k].box.left, 842 - before[k].box.top),
                          QPointF(before[k].box.right, 842 - before[k].box.bottom));
    const QRect pixels = kanaBox.toAlignedRect().adjusted(-1, -1, 1, 1);
    QSize size;
    const QList<int> a = BlurredPage(pdf, 0, size);
    const QList<int> b = BlurredPage(saved, 0, size);
    int largest = 0;
    int ink = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const qsizetype i = qsizetype(y) * size.width() + x;
            largest = std::max(largest, std::abs(a[i] - b[i]));
            ink += a[i] < 160 ? 1 : 0;
        }
    }
    QVERIFY2(ink > 20, "the kana draw no ink to compare");
    QVERIFY2(largest < kNoise, qPrintable(QString::number(largest)));
}

void TestLayoutSave::whatContentGenerationLostStays_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray line = "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\n";
    QTest::newRow("Type 3 text on the line below") << line + "BT /T3 14 Tf 72 660 Td (aaa) Tj ET";
    QTest::newRow("Type 3 text on the changed line")
        << QByteArray("BT /F1 14 Tf 72 700 Td (Hello brave ) Tj /T3 14 Tf (aaa) Tj ET");
    QTest::newRow("a pattern fill") << line + "/Pattern cs /P1 scn 72 500 200 60 re f";
    QTest::newRow("Lab and ICC colours")
        << line + "/CS1 cs 50 20 -30 sc 72 500 100 60 re f /CS2 cs 0.2 0.6 0.3 sc 200 500 100 60 re f";
    QTest::newRow("marked content and a comment") << "/P << /MCID 0 >> BDC % a comment\n" + line + "EMC";
}

// Beside the edited words the page keeps what generating its content anew used to drop.
void TestLayoutSave::whatContentGenerationLostStays()
{
    QFETCH(QByteArray, content);
    const QByteArray pdf = PageWith(
        content, "/Font << /F1 5 0 R /T3 8 0 R >> /Pattern << /P1 10 0 R >> /ColorSpace << /CS1 11 0 R /CS2 12 0 R >>",
        {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /sq 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /sq] >> /FirstChar 97 "
         "/LastChar 97 /Widths [1000] /Resources << >> >>",
         rawpdf::Stream("", "1000 0 0 0 1000 1000 d1 0 0 800 800 re f"),
         rawpdf::Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                        "/Resources << >>",
                        "1 0 0 rg 0 0 5 5 re f"),
         "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]",
         "[/ICCBased 13 0 R]",
         rawpdf::Stream("/N 3 /Alternate /DeviceRGB", "not a profile")});
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("brave")), qPrintable(original));
    const QString edited = QString(original).replace(QStringLiteral("brave"), QStringLiteral("bold"));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);
}

void TestLayoutSave::structureElementsReadTheNewText_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("actualText");  // of the edited paragraph, and of the document element
    QTest::addColumn<QString>("alt");
    QTest::addColumn<QString>("documentText");
    const QString none = QStringLiteral("(none)");
    QTest::newRow("replacement text") << QByteArray("/ActualText (Hello brave world)") << QByteArray() << "Hello bold world"
                                      << none << none;
    QTest::newRow("replacement text and description")
        << QByteArray("/ActualText (Hello brave world) /Alt (A brave greeting)") << QByteArray() << "Hello bold world"
        << "Hello bold world" << none;
    QTest::newRow("description in UTF-16")
        << QByteArray("/Alt <FEFF00480069>") << QByteArray() << none << "Hello bold world" << none;
    // The document element's text holds every paragraph of both pages, joined as they read.
    QTest::newRow("replacement text of the element above")
        << QByteArray() << QByteArray("/ActualText (Hello brave world Untouched line below Second page stays)") << none
        << none << "Hello bold world Untouched line below Second page stays";
}

// An element whose marked content lost words gives the new text, and the rest of the tree stays.
void TestLayoutSave::structureElementsReadTheNewText()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QByteArray, document);
    QFETCH(QString, actualText);
    QFETCH(QString, alt);
    QFETCH(QString, documentText);
    const QByteArray pdf = TaggedDocument(paragraph, document);
    const QString original = ExtractText(pdf);
    const QString edited = QString(original).replace(QStringLiteral("brave"), QStringLiteral("bold"));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));

    const std::vector<QJsonObject> elements = Elements(saved);
    if (elements[0].isEmpty())
        QSKIP("qpdf is not installed");
    QCOMPARE(TextOf(elements[1], "/ActualText"), actualText);
    QCOMPARE(TextOf(elements[1], "/Alt"), alt);
    QCOMPARE(TextOf(elements[0], "/ActualText"), documentText);
    QCOMPARE(TextOf(elements[2], "/ActualText"), QStringLiteral("Untouched line below"));
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    const QString poppler = PopplerText(saved);
    if (poppler.isEmpty())
        QSKIP("pdftotext is not installed");
    QCOMPARE(poppler.simplified(), QStringLiteral("Hello bold world Untouched line below"));
}

void TestLayoutSave::aReplacementTextInTheContentIsWrittenAnew_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("written");  // in some stream of the saved file
    // /F2 draws code 1 as the fi ligature and has no map back to Unicode: the replacement text
    // alone says what it reads as.
    const QByteArray ligature = "BT /F2 14 Tf 72 700 Td (pro) Tj /Span << /ActualText (fi) >> BDC (\001) Tj EMC "
                                "(le here) Tj ET\n";
    QTest::newRow("a ligature starting the changed word")
        << "BT /F2 14 Tf 72 700 Td (Hello ) Tj /Span << /ActualText (fi) >> BDC (\001) Tj EMC (ne world) Tj ET\n"
            + kLineBelow
        << QByteArray() << "fine" << "fame" << QByteArray("/Span << /ActualText (fame) >> BDC");
    // The new word is drawn where its first letter was, before the span, which then draws and
    // reads nothing.
    QTest::newRow("a ligature inside the changed word")
        << ligature + kLineBelow << QByteArray() << "profile" << "profane" << QByteArray("/ActualText () >> BDC");
    QTest::newRow("a word, its other properties kept")
        << "BT /F2 14 Tf 72 700 Td (Hello ) Tj /Span << /Lang (en) /ActualText (brave) >> BDC (brave) Tj EMC "
           "( world) Tj ET\n" + kLineBelow
        << QByteArray() << "brave" << "bold" << QByteArray("/ActualText (bold) /Lang (en)");
    // The change of one word reaches the whole span, which is drawn anew.
    QTest::newRow("a span over two words, one changed")
        << "BT /F2 14 Tf 72 700 Td (Hello ) Tj /Span << /ActualText (brave world) >> BDC (brave world) Tj EMC ET\n"
            + kLineBelow
        << QByteArray() << "world" << "planet" << QByteArray("/ActualText (brave planet) >> BDC");
    QTest::newRow("a named property list")
        << "BT /F2 14 Tf 72 700 Td (pro) Tj /Span /MC0 BDC (\001) Tj EMC (le here) Tj ET\n" + kLineBelow
        << QByteArray("/Properties << /MC0 << /ActualText (fi) >> >>") << "profile" << "profane"
        << QByteArray("/Span /KvSpan1 BDC");
    QTest::newRow("a change after the span")
        << ligature + kLineBelow << QByteArray() << "here" << "there" << QByteArray("/ActualText (fi) >> BDC");
}

// Marked content whose replacement text the page reads in place of its glyphs is edited whole,
// and says what its new glyphs read as; other viewers read the edit too.
void TestLayoutSave::aReplacementTextInTheContentIsWrittenAnew()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, properties);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, written);
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
                            "/BaseEncoding /WinAnsiEncoding /Differences [1 /fi] >> /FirstChar 1 /LastChar 126 "
                            "/Widths [500 " + QByteArray(30 * 2, ' ').replace("  ", "0 ") + HelveticaWidths() + "] >>";
    const QByteArray pdf = PageWith(content, "/Font << /F1 5 0 R /F2 8 0 R >> " + properties, {font});
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(from), qPrintable(original));
    const QString edited = QString(original).replace(from, to);
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QVERIFY2(AnyStreamHolds(saved, written), written.constData());
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);
    // The span as written can be edited again.
    QByteArray again;
    const LayoutSaveResult second = Save(saved, original, again);
    QVERIFY2(second.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(second)));
    QCOMPARE(ExtractText(again).simplified(), original.simplified());
    const QString poppler = PopplerText(saved);
    if (poppler.isEmpty())
        QSKIP("pdftotext is not installed");
    QCOMPARE(poppler.simplified(), edited.left(edited.indexOf(QStringLiteral("Second page"))).simplified());
}

// A text PDF this program wrote opens from its attachment, whose text has no blank line between
// the pages' texts as their extraction does: the first line of a page changed is that line's
// change, not one of the blank line before it (which has no place on the page before).
void TestLayoutSave::aTextPdfOfItsOwnChangesOnAnyPage()
{
    QStringList lines;
    for (int page = 1; page <= 2; ++page) {
        for (int line = 1; line <= 41; ++line)
            lines.append(QStringLiteral("Page %1 line %2: the quick brown fox 吾輩は猫である。").arg(page).arg(line));
    }
    QByteArray pdf;
    QCOMPARE(BuildTextPdf(lines.join(QStringLiteral("\r\n")), false, 96, MinchoFont(), pdf), WriteResult::Written);
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    QString opened;
    QVERIFY(ReadEditTextAttachment(document.get(), opened));
    for (const QString& first : {QStringLiteral("Page 1 line 1: the quick"), QStringLiteral("Page 2 line 1: the quick")}) {
        QString edited = opened;
        edited.replace(first, QString(first).replace(QStringLiteral("quick"), QStringLiteral("swift")));
        QVERIFY(edited != opened);
        for (const bool handed : {false, true}) {  // as the window saves it, and as patch does
            QByteArray saved;
            const LayoutSaveResult result = handed ? SaveFromOpened(pdf, opened, TextPageStarts(opened), edited, saved)
                                                   : Save(pdf, edited, saved);
            QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(first + ": " + LayoutSaveMessage(result)));
            QCOMPARE(result.changedPages, 1);
            QVERIFY(ExtractText(saved).contains(QString(first).replace(QStringLiteral("quick"), QStringLiteral("swift"))));
        }
    }
}

void TestLayoutSave::newLettersTakeTheCodesThePageDrawsThemWith_data()
{
    QTest::addColumn<QByteArray>("font");
    QTest::addColumn<QByteArray>("map");     // the font's /ToUnicode stream, if any
    QTest::addColumn<QByteArray>("line");    // the string drawn, as written
    QTest::addColumn<QByteArray>("edited");  // the same string with the word reversed
    // Capitals that read as small letters, and small letters too: the map back names two codes
    // for each letter, and reading the codes tells none apart.
    QTest::newRow("capitals read as small letters")
        << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                      "/ToUnicode 9 0 R >>")
        << QByteArray("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                      "1 begincodespacerange <00> <FF> endcodespacerange\n"
                      "1 beginbfchar <20> <0020> endbfchar\n"
                      "2 beginbfrange <41> <5A> <0061> <61> <7A> <0061> endbfrange\n"
                      "endcmap CMapName currentdict /CMap defineresource pop end end")
        << QByteArray("(HELLO BRAVE WORLD)") << QByteArray("(HELLO EVARB WORLD)");
    // Two-byte codes read as themselves, with no map of their own: nothing names a code for a
    // letter but the page's glyphs.
    QTest::newRow("a composite font read as its codes")
        << QByteArray("<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
                      "/ToUnicode /Identity-H /DescendantFonts [9 0 R] >>")
        << QByteArray("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDToGIDMap /Identity "
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 "
                      "/FontDescriptor 10 0 R >>")
        << QByteArray("<00480065006C006C006F00200062007200610076006500200077006F0072006C0064>")
        << QByteArray("<00480065006C006C006F00200065007600610072006200200077006F0072006C0064>");
}

// A reversed word has its letters on the page already: they are set again by the codes the page
// draws them with, so that the word looks as the page shows it, not in a fallback font.
void TestLayoutSave::newLettersTakeTheCodesThePageDrawsThemWith()
{
    QFETCH(QByteArray, font);
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, edited);
    const auto page = [&](const QByteArray& shown) {
        const QByteArray ninth = map.startsWith("<<") ? map : rawpdf::Stream("", map);
        return PageWith("BT /F2 14 Tf 72 700 Td " + shown + " Tj ET\n" + kLineBelow, "/Font << /F1 5 0 R /F2 8 0 R >>",
                        {font, ninth,
                         "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 -200 1000 900] "
                         "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"});
    };
    const QByteArray pdf = page(line);
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("brave")), qPrintable(original));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, QString(original).replace(QStringLiteral("brave"), QStringLiteral("evarb")), saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QVERIFY(!saved.contains("/KvFallback"));
    QVERIFY(LargestChangeOutside(page(edited), saved, 0, QRect()) < kNoise);
}

KORVATELLE_CORE_TEST_MAIN(TestLayoutSave)
// The save from the text the window opened with comes out as the one that reads every page.
void TestLayoutSave::theOpenedTextSparesReadingUntouchedPages_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("pages");  // the pages the edit changes
    QTest::newRow("first page") << "line 2 word 12\r\n" << "line 2 word twelve\r\n" << QList<int>{1};
    QTest::newRow("middle page") << "line 2 word 62" << "line 2 changed" << QList<int>{6};
    QTest::newRow("last page") << "word 123" << "word last" << QList<int>{kLongPages};
    // A new line before a page's first follows the last line of the page before it.
    QTest::newRow("a line inserted at a page's start")
        << "\r\n\r\nPage 7 line 1" << "\r\n\r\nA new line\r\nPage 7 line 1" << QList<int>{6};
    QTest::newRow("a change across a page break")
        << "word 33\r\n\r\nPage 4 line 1 word" << "end\r\n\r\nPage 4 line 1 start" << QList<int>{3, 4};
    QTest::newRow("a deleted line") << "Page 9 line 2 word 92\r\n" << "" << QList<int>{9};
}

void TestLayoutSave::theOpenedTextSparesReadingUntouchedPages()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, pages);
    const QByteArray pdf = LongDocument();
    const PdfReading opened = Opened(pdf);
    QCOMPARE(opened.content.pageStarts.size(), kLongPages);
    QCOMPARE(opened.content.text.count(from), 1);
    const QString edited = QString(opened.content.text).replace(from, to);

    QByteArray fromOpened;
    const LayoutSaveResult result =
        SaveFromOpened(pdf, opened.content.text, opened.content.pageStarts, edited, fromOpened);
    QCOMPARE(result.status, LayoutSaveStatus::Saved);
    QCOMPARE(result.changedPages, int(pages.size()));
    QCOMPARE(ExtractText(fromOpened).simplified(), edited.simplified());
    QByteArray everyPage;
    QCOMPARE(SaveFromOpened(pdf, {}, {}, edited, everyPage).status, LayoutSaveStatus::Saved);
    QCOMPARE(WithoutSaveTime(fromOpened), WithoutSaveTime(everyPage));
}

void TestLayoutSave::anOpenedTextThatDoesNotHoldIsNotTrusted_data()
{
    QTest::addColumn<QString>("from");  // the opened text says to where the file says from
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("shiftStart");  // a page start moved by this many units
    QTest::newRow("a changed page reads otherwise") << "line 1 word 61" << "line 1 word 6I" << 0;
    QTest::newRow("a page start off its separator") << QString() << QString() << 1;
    QTest::newRow("a page missing") << QString() << QString() << -1;
}

// The edit changes page 6; whatever the handed text gets wrong there, the save reads every page
// and the result is the one without it.
void TestLayoutSave::anOpenedTextThatDoesNotHoldIsNotTrusted()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, shiftStart);
    const QByteArray pdf = LongDocument();
    const PdfReading reading = Opened(pdf);
    const QString edited = QString(reading.content.text).replace(QStringLiteral("word 62"), QStringLiteral("word six"));
    QString opened = reading.content.text;
    if (!from.isEmpty())
        opened.replace(from, to);
    QList<int> starts = reading.content.pageStarts;
    if (shiftStart > 0)
        starts[5] += shiftStart;
    else if (shiftStart < 0)
        starts.removeAt(5);

    QByteArray saved;
    const LayoutSaveResult result = SaveFromOpened(pdf, opened, starts, edited, saved);
    QCOMPARE(result.status, LayoutSaveStatus::Saved);
    QCOMPARE(result.changedPages, 1);
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    QByteArray everyPage;
    QCOMPARE(SaveFromOpened(pdf, {}, {}, edited, everyPage).status, LayoutSaveStatus::Saved);
    QCOMPARE(WithoutSaveTime(saved), WithoutSaveTime(everyPage));
}

// Kanji set one by one in two columns, as a vertical text is that its typesetter placed glyph by
// glyph: a row of the page joins characters of the two columns. Swapping the two of a row puts
// each new character where an old one stood; set where the first stood, the second would run
// into the next row and the page would read in another order.
void TestLayoutSave::charactersPlacedApartAreReplacedInTheirPlaces()
{
    PdfBuilder builder;
    builder.AddPage(595, 842);
    const QString columns[2] = {QStringLiteral("日本語"), QStringLiteral("文字列")};
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 3; ++row)
            builder.AddText(0, columns[column].mid(row, 1), 340 - 60 * column, 700 - 20 * row, 14, true);
    }
    const QByteArray pdf = builder.Bytes();
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("文日")), qPrintable(original));
    const QString edited = QString(original).replace(QStringLiteral("文日"), QStringLiteral("日文"));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(ExtractText(saved), edited);
    QVERIFY(EveryCharacterStays(pdf, saved));
}

// The letters of a logo around its lowered E swapped: each takes an old one's place, and the E,
// which the line does not hold, is neither moved nor overprinted.
void TestLayoutSave::aLetterReadApartAmongTheWordsStaysWhereItWas()
{
    const QByteArray pdf = TwoPages(kLoweredE);
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("TX")), qPrintable(original));
    const QString edited = QString(original).replace(QStringLiteral("TX"), QStringLiteral("XT"));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(ExtractText(saved), edited);
    QVERIFY(AnyStreamHolds(saved, "114.5 697 Td (E) Tj"));
    QVERIFY(EveryCharacterStays(pdf, saved));
}

// A word that starts in one operator's font and ends in another's (a bold first syllable, or two
// fonts of a typesetter side by side): its letters swapped, each new letter takes an old one's
// place in that place's operator and font, where it fits there.
void TestLayoutSave::aWordOfTwoOperatorsKeepsEachOnesFont()
{
    const QByteArray pdf = PageWith("BT /F2 14 Tf 72 700 Td (Hello br) Tj /F3 14 Tf (ave world) Tj ET\n" + kLineBelow,
                                    "/Font << /F1 5 0 R /F2 8 0 R /F3 9 0 R >>",
                                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>"});
    const QString original = ExtractText(pdf);
    QVERIFY2(original.contains(QStringLiteral("brave")), qPrintable(original));
    const QString edited = QString(original).replace(QStringLiteral("brave"), QStringLiteral("evarb"));
    QByteArray saved;
    const LayoutSaveResult result = Save(pdf, edited, saved);
    QVERIFY2(result.status == LayoutSaveStatus::Saved, qPrintable(LayoutSaveMessage(result)));
    QCOMPARE(ExtractText(saved).simplified(), edited.simplified());
    ScopedPdfDocument document(FPDF_LoadMemDocument64(saved.constData(), std::size_t(saved.size()), nullptr));
    ScopedPdfPage page(document ? FPDF_LoadPage(document.get(), 0) : nullptr);
    ScopedPdfTextPage textPage(page ? FPDFText_LoadPage(page.get()) : nullptr);
    QVERIFY(textPage);
    QString fonts;  // a letter a character of the first line: R regular, B bold
    for (int i = 0; i < FPDFText_CountChars(textPage.get()) && FPDFText_GetUnicode(textPage.get(), i) != u'\r'; ++i) {
        FPDF_PAGEOBJECT object = FPDFText_GetTextObject(textPage.get(), i);
        if (FPDFText_IsGenerated(textPage.get(), i) != 1 && object)
            fonts += pdfium::BaseFontName(FPDFTextObj_GetFont(object)).endsWith("Bold") ? u'B' : u'R';
    }
    QCOMPARE(fonts, QStringLiteral("RRRRRRRRBBBBBBBBB"));
    QVERIFY(LargestChangeOutside(pdf, saved, 0, kBandAt700) < kNoise);

    // Letters placed one by one, as a converter writes them: a narrow one in a wide one's place
    // would leave a gap that reads as a space, so the word is set where its first letter stood.
    const QByteArray placed = PageWith("BT /F1 14 Tf 72 700 Td (B) Tj ET BT /F1 14 Tf 81.338 700 Td (o) Tj ET "
                                       "BT /F1 14 Tf 89.124 700 Td (d) Tj ET BT /F1 14 Tf 96.91 700 Td (y) Tj ET\n"
                                       + kLineBelow);
    const QString word = ExtractText(placed);
    QVERIFY2(word.startsWith(QStringLiteral("Body")), qPrintable(word));
    const QString reversed = QString(word).replace(QStringLiteral("Body"), QStringLiteral("ydoB"));
    QCOMPARE(Save(placed, reversed, saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ExtractText(saved), reversed);
}

#include "tst_layoutsave.moc"
