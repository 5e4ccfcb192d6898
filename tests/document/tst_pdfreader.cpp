/*
 * Builds small PDFs in memory and checks what the reader makes of them: whether an image is found,
 * how a document is classed, which text is taken and where its pages start. Most documents come
 * from the builder and are loaded again from their bytes before they are read. The last test
 * writes its objects by hand, because it needs a font with its own character map.
 */
#include "document/attachment.h"
#include "document/pdfreader.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

namespace {

// Reloads the builder's bytes, as opening a file would.
struct Reloaded {
    QByteArray bytes;
    // PDFium reads from the caller's buffer for as long as the document is open. Members are
    // destroyed in reverse order, so declaring the document after the bytes closes it before they
    // are freed.
    ScopedPdfDocument document;
    explicit Reloaded(PdfBuilder& pdf) : bytes(pdf.Bytes())
    {
        document.reset(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
    }
};

}  // namespace

class TestPdfReader : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: imageScan runs once for each row that imageScan_data adds.
    void imageScan_data();
    void imageScan();
    void classification_data();
    void classification();
    void attachmentTextWinsOverExtraction();
    void pageStartsStayOnTheirPagesAfterCleaning();
};

void TestPdfReader::imageScan_data()
{
    QTest::addColumn<int>("formDepth");  // 0: a plain image object; -1: no image at all
    QTest::addColumn<bool>("found");
    QTest::newRow("no image") << -1 << false;
    QTest::newRow("image on the page") << 0 << true;
    QTest::newRow("image in a form") << 1 << true;
    QTest::newRow("image three forms deep") << 3 << true;
}

void TestPdfReader::imageScan()
{
    QFETCH(int, formDepth);
    QFETCH(bool, found);
    PdfBuilder pdf;
    pdf.AddText(pdf.AddPage(), QStringLiteral("text only"), 72, 700);
    // The image, if there is one, goes on the second page, so a scan that stopped at the first
    // would miss it. The rectangle is there in every row, and in the "no image" row it must not
    // count as an image.
    const int page = pdf.AddPage();
    pdf.AddRectangle(page, QRectF(10, 10, 50, 50));
    if (formDepth == 0)
        pdf.AddImage(page, QRectF(100, 100, 50, 50));
    else if (formDepth > 0)
        pdf.AddNestedFormImage(page, formDepth);
    Reloaded reloaded(pdf);
    QVERIFY(reloaded.document);
    QCOMPARE(DocumentHasImage(reloaded.document.get()), found);
    QVERIFY(!HasImageObject(nullptr));
}

void TestPdfReader::classification_data()
{
    QTest::addColumn<bool>("hasImage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("text") << false << QStringLiteral("abc") << int(DocumentKind::Text);
    QTest::newRow("nothing at all") << false << QString() << int(DocumentKind::Text);
    QTest::newRow("scan") << true << QString() << int(DocumentKind::ImageOnly);
    // The ideographic space U+3000 counts as blank just as the ASCII space and the line break do,
    // so this layer holds no text.
    QTest::newRow("scan with blank text layer") << true << QStringLiteral(u" \r\n\u3000 ") << int(DocumentKind::ImageOnly);
    QTest::newRow("images and text") << true << QStringLiteral(" x ") << int(DocumentKind::Split);
}

void TestPdfReader::classification()
{
    QFETCH(bool, hasImage);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(int(ClassifyDocument(hasImage, text)), kind);
}

void TestPdfReader::attachmentTextWinsOverExtraction()
{
    PdfBuilder pdf;
    pdf.AddText(pdf.AddPage(), QStringLiteral("page text"), 72, 700);
    // Each line carries a control character that cleaning drops, leaving "edited" and its line
    // break, 8 units. The 42 breaks make 43 lines, the last one empty. At 41 lines a page the
    // second page starts at 41 * 8 = 328, and the count is 2 although the PDF itself has one page.
    QVERIFY(WriteEditTextAttachment(pdf.Document(), QStringLiteral(u"edited\u0007\r\n").repeated(42)));
    Reloaded reloaded(pdf);
    const DocumentText content = ReadDocumentText(reloaded.document.get());
    QVERIFY(content.fromAttachment);
    QCOMPARE(content.text, QStringLiteral("edited\r\n").repeated(42));  // cleaned
    QCOMPARE(content.pageCount, 2);                                     // 43 lines of 41 a page
    QCOMPARE(content.pageStarts, (QList<int>{0, 41 * 8}));
}

// Characters the clean-up removes come before the second page's start: a font whose map gives
// its "X" as U+0007 and its "Z" as U+200B, written between the words of the first page.
void TestPdfReader::pageStartsStayOnTheirPagesAfterCleaning()
{
    const QByteArray map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                           "1 begincodespacerange <00> <FF> endcodespacerange\n"
                           "3 beginbfchar <58> <0007> <5A> <200B> <61> <0061> endbfchar\n"
                           "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    // References such as "5 0 R" go by position in this list, counted from 1: the font is 3, the
    // pages 4 and 6, their contents 5 and 7, the map 8. Inserting an object shifts all the numbers
    // after it.
    const QByteArray bytes = rawpdf::Build(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 8 0 R >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
         rawpdf::Stream("", "BT /F1 12 Tf 72 700 Td (aXXaZZa) Tj ET"),
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R >>",
         rawpdf::Stream("", "BT /F1 12 Tf 72 700 Td (aaa) Tj ET"), rawpdf::Stream("", map)});
    ScopedPdfDocument document(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
    QVERIFY(document);
    const PdfReading reading = ReadPdf(document.get());
    const DocumentText alone = ReadDocumentText(document.get());
    // Both ways of reading must agree. The first page gives seven characters and keeps three, so a
    // start counted before cleaning would lie four units too far and cut into the second page's
    // "aaa".
    for (const DocumentText& content : {reading.content, alone}) {
        QCOMPARE(content.pageStarts.size(), 2);
        QCOMPARE(content.text.left(content.pageStarts[1]).remove(QStringLiteral("\r\n")), QStringLiteral("aaa"));
        QCOMPARE(content.text.mid(content.pageStarts[1]).remove(QStringLiteral("\r\n")), QStringLiteral("aaa"));
    }
}

KORVATELLE_CORE_TEST_MAIN(TestPdfReader)
#include "tst_pdfreader.moc"
