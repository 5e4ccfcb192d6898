/*
 * Builds two-page PDFs in memory, changes a copy of their extracted text and checks what
 * LayoutPreviewer makes of one page. Two tests run the same edited text through BuildLayoutPdf as
 * well, on a document loaded separately, and expect the preview to agree with the save, in pixels
 * or in the reason for refusal. The third puts several texts through one previewer in turn. In all
 * of them the PDF bytes must outlive the documents loaded from them.
 */
#include "document/extract.h"
#include "pdfium/scoped.h"
#include "writer/layoutsave.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"


namespace {

const QByteArray kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Two pages in Helvetica: page 1 draws content, page 2 one line of its own.
QByteArray TwoPages(const QByteArray& content)
{
    // The references count objects by their place in this list, from 1: the pages are 3 and 4,
    // their contents 5 and 6, the shared font 7. An object added anywhere but at the end shifts
    // the numbers after it.
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
        rawpdf::Stream("", content),
        rawpdf::Stream("", "BT /F1 12 Tf 72 700 Td (Second page stays) Tj ET"),
        kHelvetica,
    });
}

const QByteArray kSimple = "BT /F1 14 Tf 72 700 Td (Hello brave world) Tj ET\nBT /F1 14 Tf 72 660 Td (Untouched line below) Tj ET";
// Two operators on one line: a longer left part has no room before the right one.
const QByteArray kTwoOnALine = "BT /F1 14 Tf 72 700 Td (Left part) Tj ET BT /F1 14 Tf 160 700 Td (right part) Tj ET";

// PDFium reads from the caller's buffer for as long as the document is open, so pdf must stay
// alive and unmodified until the returned document is gone.
ScopedPdfDocument Load(const QByteArray& pdf)
{
    return ScopedPdfDocument(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
}

// The page at 72 dpi, BGRx.
QByteArray Draw(FPDF_DOCUMENT document, int index)
{
    ScopedPdfPage page(FPDF_LoadPage(document, index));
    if (!page)
        return {};
    constexpr int kWidth = 595;
    constexpr int kHeight = 842;
    // Rendering paints over what is there, so the buffer starts out white as the paper. The bitmap
    // only borrows it, with rows of 595 * 4 = 2380 bytes; declared later, the bitmap is destroyed
    // first.
    QByteArray pixels(kWidth * kHeight * 4, '\xff');
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(kWidth, kHeight, FPDFBitmap_BGRx, pixels.data(), kWidth * 4));
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, kWidth, kHeight, 0, 0);
    return pixels;
}

QString PageText(FPDF_DOCUMENT document, int index)
{
    ScopedPdfPage page(FPDF_LoadPage(document, index));
    QString text;
    if (page)
        AppendPageText(page.get(), text);
    return text;
}

// Both fields come from one extraction and belong together: the page starts mean nothing for
// another text.
struct Opened {
    QString text;
    QList<int> pageStarts;
};

Opened Extract(const QByteArray& pdf)
{
    Opened opened;
    ScopedPdfDocument document = Load(pdf);
    ExtractPdfText(document.get(), opened.text, opened.pageStarts);
    return opened;
}

// With handOpened false the opened text and page starts keep their defaults, which is the case of
// the row "read from the pages".
LayoutSaveOptions Options(const QByteArray& pdf, const Opened& opened, bool handOpened)
{
    LayoutSaveOptions options;
    options.original = pdf;
    if (handOpened) {
        options.openedText = opened.text;
        options.openedPageStarts = opened.pageStarts;
    }
    return options;
}

}  // namespace

class tst_LayoutSavePreview : public QObject {
    Q_OBJECT

private slots:
    void thePreviewDrawsThePageTheSaveWrites_data();
    void thePreviewDrawsThePageTheSaveWrites();
    void aRefusedPageGivesTheSavesReason_data();
    void aRefusedPageGivesTheSavesReason();
    void oneDocumentPreviewsTextAfterText();
};

void tst_LayoutSavePreview::thePreviewDrawsThePageTheSaveWrites_data()
{
    QTest::addColumn<bool>("handOpened");
    QTest::newRow("opened text handed") << true;
    QTest::newRow("read from the pages") << false;
}

void tst_LayoutSavePreview::thePreviewDrawsThePageTheSaveWrites()
{
    QFETCH(bool, handOpened);
    const QByteArray pdf = TwoPages(kSimple);
    const Opened opened = Extract(pdf);
    // replace() edits in place, so it works on a copy: opened.text must remain the text before the
    // edit, as Options() hands it over below.
    const QString edited = QString(opened.text).replace(QStringLiteral("brave"), QStringLiteral("bold"));

    ScopedPdfDocument forSave = Load(pdf);
    QByteArray saved;
    QCOMPARE(BuildLayoutPdf(forSave.get(), edited, saved, Options(pdf, opened, handOpened)).status,
             LayoutSaveStatus::Saved);
    ScopedPdfDocument savedDocument = Load(saved);

    ScopedPdfDocument document = Load(pdf);
    // The previewer gets a bare handle, so the document is declared before it and closed after it.
    LayoutPreviewer previewer(document.get(), Options(pdf, opened, handOpened));
    const LayoutPreview preview = previewer.Preview(edited, 0);
    QCOMPARE(preview.status, LayoutSaveStatus::Saved);
    QVERIFY(preview.changed);
    QVERIFY(preview.document);
    QVERIFY(PageText(preview.document.get(), 0).contains(QStringLiteral("Hello bold world")));
    QCOMPARE(Draw(preview.document.get(), 0), Draw(savedDocument.get(), 0));
    QVERIFY(Draw(preview.document.get(), 0) != Draw(document.get(), 0));
    // The changed word's box: on the line at 700 points, past "Hello".
    QVERIFY(!preview.changedBoxes.empty());
    // "Hello " in 14 point Helvetica is about 36 points wide, so the changed word starts near 72 +
    // 36 = 108. A box from the start of the line fails the left check, one from the line at 660
    // the bottom check.
    for (const FS_RECTF& box : preview.changedBoxes) {
        QVERIFY2(box.bottom > 690 && box.top < 720, qPrintable(QString::number(box.bottom)));
        QVERIFY(box.left > 100);
    }

    // A page without edits still reports Saved, but carries no document: changed has to be looked
    // at before document is used.
    const LayoutPreview untouched = previewer.Preview(edited, 1);
    QCOMPARE(untouched.status, LayoutSaveStatus::Saved);
    QVERIFY(!untouched.changed);
    QVERIFY(!untouched.document);
}

void tst_LayoutSavePreview::aRefusedPageGivesTheSavesReason_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reason");
    QString many;
    // A hundred lines below the one at 660 would have to fit in 6.6 points each, less than half
    // the 14 point type size.
    for (int i = 0; i < 100; ++i)
        many += QStringLiteral("\r\nAdded line %1").arg(i);
    // The right operator starts at 160, which leaves the left one 88 points from 72; fifty
    // characters at 14 points need far more.
    QTest::newRow("no room beside the next operator")
        << TwoPages(kTwoOnALine) << "Left part" << "A much longer left part than the line has room for"
        << "文字が収まらない";
    QTest::newRow("lines that would leave the page")
        << TwoPages(kSimple) << "Untouched line below" << "Untouched line below" + many << "文字がページからはみ出す";
}

void tst_LayoutSavePreview::aRefusedPageGivesTheSavesReason()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);
    const Opened opened = Extract(pdf);
    // If from were not found, replace() would change nothing and the refusal checked below would
    // have no edit to cause it.
    QVERIFY(opened.text.contains(from));
    const QString edited = QString(opened.text).replace(from, to);

    ScopedPdfDocument forSave = Load(pdf);
    QByteArray saved;
    const LayoutSaveResult result = BuildLayoutPdf(forSave.get(), edited, saved, Options(pdf, opened, true));
    QCOMPARE(result.status, LayoutSaveStatus::Refused);
    // Refused pages are numbered from 1, while Preview() takes an index from 0: page 1 here is
    // index 0 below.
    QCOMPARE(result.refusedPages, QList<int>{1});

    ScopedPdfDocument document = Load(pdf);
    LayoutPreviewer previewer(document.get(), Options(pdf, opened, true));
    const LayoutPreview preview = previewer.Preview(edited, 0);
    QCOMPARE(preview.status, LayoutSaveStatus::Refused);
    QCOMPARE(preview.refusal, result.refusalReasons.value(0));
    QCOMPARE(RefusalText(preview.refusal), reason);
    // The refusal belongs to its page alone: the same previewer and the same text still give page
    // 2.
    QCOMPARE(previewer.Preview(edited, 1).status, LayoutSaveStatus::Saved);
}

// The document is loaded once: each text's preview starts from the original again.
void tst_LayoutSavePreview::oneDocumentPreviewsTextAfterText()
{
    const QByteArray pdf = TwoPages(kSimple);
    const Opened opened = Extract(pdf);
    ScopedPdfDocument document = Load(pdf);
    LayoutPreviewer previewer(document.get(), Options(pdf, opened, true));
    const LayoutPreview first = previewer.Preview(QString(opened.text).replace(QStringLiteral("brave"), QStringLiteral("bold")), 0);
    const LayoutPreview second = previewer.Preview(QString(opened.text).replace(QStringLiteral("world"), QStringLiteral("earth")), 0);
    QCOMPARE(second.status, LayoutSaveStatus::Saved);
    const QString text = PageText(second.document.get(), 0);
    QVERIFY2(text.contains(QStringLiteral("Hello brave earth")), qPrintable(text));
    // Read only after the second preview was made: a preview holds a document of its own, which
    // later calls leave as it was.
    QVERIFY(PageText(first.document.get(), 0).contains(QStringLiteral("Hello bold world")));
    const LayoutPreview back = previewer.Preview(opened.text, 0);
    QCOMPARE(back.status, LayoutSaveStatus::Saved);
    QVERIFY(!back.changed);
}

KORVATELLE_CORE_TEST_MAIN(tst_LayoutSavePreview)
#include "tst_layoutsavepreview.moc"
