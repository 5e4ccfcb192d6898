#include "pdfium/scoped.h"
#include "writer/sharedresources.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

#include <QtTest>

namespace {

// A TrueType font dictionary over its descriptor (object descriptor) in the standard encoding.
QByteArray Font(int descriptor, const QByteArray& name = "Helvetica")
{
    return "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 32 /LastChar 126 /FontDescriptor "
           + QByteArray::number(descriptor) + " 0 R >>";
}

QByteArray Descriptor(const QByteArray& name = "Helvetica")
{
    return "<< /Type /FontDescriptor /FontName /" + name
           + " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
             "/StemV 80 >>";
}

QByteArray Page(int contents, int font, int state)
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " + QByteArray::number(contents)
           + " 0 R /Resources << /ExtGState << /G1 " + QByteArray::number(state) + " 0 R >> /Font << /F1 "
           + QByteArray::number(font) + " 0 R >> >> >>";
}

const char kFirstContent[] = "/G1 gs BT /F1 12 Tf 20 100 Td (first page) Tj ET";

// Two pages, each with its own font (objects 5 and 8, over descriptors 6 and 9) and graphics
// state (7 and 10); the objects are given in full, so a case can change one of them.
QByteArray TwoPages(const QList<QByteArray>& fontObjects, const QList<QByteArray>& more = {})
{
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        Page(11, 5, 7),
        Page(12, 8, 10),
    };
    objects += fontObjects;
    objects += rawpdf::Stream("", kFirstContent);
    objects += rawpdf::Stream("", "/G1 gs BT /F1 12 Tf 20 100 Td (second page) Tj ET");
    objects += more;  // from object 13 on
    return rawpdf::Build(objects);
}

const QByteArray kState = "<< /Type /ExtGState /CA 1 /ca 1 >>";

QStringList PageTexts(const QByteArray& pdf)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    if (!document)
        return {};
    QStringList texts;
    for (int p = 0; p < FPDF_GetPageCount(document.get()); ++p) {
        ScopedPdfPage page(FPDF_LoadPage(document.get(), p));
        ScopedPdfTextPage text(FPDFText_LoadPage(page.get()));
        QString chars;
        for (int i = 0; i < FPDFText_CountChars(text.get()); ++i)
            chars += QChar(char16_t(FPDFText_GetUnicode(text.get(), i)));
        texts.append(chars);
    }
    return texts;
}

}  // namespace

class TestSharedResources : public QObject {
    Q_OBJECT

private slots:
    void copiesAreMerged();
    void differentResourcesStay_data();
    void differentResourcesStay();
    void deepChainsAreNotFollowedToTheEnd();
    void filesOfOtherShapesAreLeftAlone_data();
    void filesOfOtherShapesAreLeftAlone();
};

// The second page's font and graphics state point to the first page's; the copies and what only
// they reached (the second descriptor) become free entries, and the pages read as before.
void TestSharedResources::copiesAreMerged()
{
    // Stream data that looks like PDF syntax must not be read as such.
    const QByteArray program = rawpdf::Stream("/Length1 24", "endobj 9 0 R >> ( stream");
    const QByteArray pdf = rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        Page(11, 5, 7),
        Page(12, 8, 10),
        Font(6),
        Descriptor().replace(">>", "/FontFile2 13 0 R >>"),
        kState,
        Font(9),
        Descriptor().replace(">>", "/FontFile2 14 0 R >>"),
        kState,
        rawpdf::Stream("", "/G1 gs BT /F1 12 Tf 20 100 Td (first \\) page) Tj ET"),
        rawpdf::Stream("", "/G1 gs BT /F1 12 Tf 20 100 Td (second page) Tj ET"),
        program,
        program,
    });
    QCOMPARE(PageTexts(pdf), (QStringList{"first ) page", "second page"}));

    QByteArray merged;
    QVERIFY(MergeDuplicateResources(pdf, merged));
    QCOMPARE(PageTexts(merged), PageTexts(pdf));
    QVERIFY(merged.contains(Page(12, 5, 7)));
    for (const char* gone : {"\n8 0 obj", "\n9 0 obj", "\n10 0 obj", "\n14 0 obj"})
        QVERIFY2(!merged.contains(gone), gone);
    QVERIFY(merged.contains("\n13 0 obj"));
    // Entry 0 starts the chain of free entries: 8, 9, 10, 14, then back to 0.
    const qsizetype table = merged.lastIndexOf("\nxref");
    QVERIFY(merged.mid(table).contains("0000000008 65535 f\r\n"));
    QVERIFY(merged.mid(table).contains("0000000000 00001 f\r\n"));

    QByteArray again;
    QVERIFY(!MergeDuplicateResources(merged, again));  // nothing left to merge
}

void TestSharedResources::differentResourcesStay_data()
{
    QTest::addColumn<QList<QByteArray>>("fontObjects");
    QTest::addColumn<QList<QByteArray>>("more");
    QTest::newRow("other font name") << QList<QByteArray>{Font(6), Descriptor(), kState, Font(9, "Courier"),
                                                          Descriptor(), "<< /Type /ExtGState /CA 1 /ca 0.5 >>"}
                                     << QList<QByteArray>{};
    QTest::newRow("other descriptor") << QList<QByteArray>{Font(6), Descriptor(), kState, Font(9),
                                                           Descriptor("Arial"), "<< /Type /ExtGState /ca 1 /CA 1 >>"}
                                      << QList<QByteArray>{};
    // Alike to the byte in the font and the descriptor: only the programs, two levels down, differ.
    QTest::newRow("other font program")
        << QList<QByteArray>{Font(6), Descriptor().replace(">>", "/FontFile2 13 0 R >>"), kState, Font(9),
                             Descriptor().replace(">>", "/FontFile2 14 0 R >>"), "<< /Type /ExtGState /ca 1 /CA 1 >>"}
        << QList<QByteArray>{rawpdf::Stream("/Length1 11", "program one"), rawpdf::Stream("/Length1 11", "program two")};
}

// Copies alike at the top but different below, or different at all, are never merged.
void TestSharedResources::differentResourcesStay()
{
    QFETCH(QList<QByteArray>, fontObjects);
    QFETCH(QList<QByteArray>, more);
    const QByteArray pdf = TwoPages(fontObjects, more);
    QCOMPARE(PageTexts(pdf).size(), 2);
    QByteArray merged = "untouched";
    QVERIFY(!MergeDuplicateResources(pdf, merged));
    QCOMPARE(merged, QByteArray("untouched"));
}

// Fonts whose descriptors lead down chains of 20,000 objects each, alike link by link: the walk
// gives up on them (they stay apart) instead of running out of stack.
void TestSharedResources::deepChainsAreNotFollowedToTheEnd()
{
    constexpr int kLinks = 20000;
    QList<QByteArray> objects{Font(6), Descriptor().replace(">>", "/Chain 13 0 R >>"), kState, Font(9),
                              Descriptor().replace(">>", QByteArray("/Chain " + QByteArray::number(13 + kLinks)
                                                                    + " 0 R >>")),
                              kState};
    QList<QByteArray> chains;
    for (int chain = 0; chain < 2; ++chain) {
        for (int link = 0; link < kLinks; ++link) {
            const int number = 13 + chain * kLinks + link;
            chains.append(link + 1 < kLinks ? "<< /Next " + QByteArray::number(number + 1) + " 0 R >>" : "<< >>");
        }
    }
    const QByteArray pdf = TwoPages(objects, chains);
    QCOMPARE(PageTexts(pdf).size(), 2);
    QByteArray merged;
    if (MergeDuplicateResources(pdf, merged)) {  // the graphics states may still merge
        QCOMPARE(PageTexts(merged), PageTexts(pdf));
        QVERIFY(merged.contains("\n8 0 obj"));
    }
}

void TestSharedResources::filesOfOtherShapesAreLeftAlone_data()
{
    const QByteArray good = TwoPages({Font(6), Descriptor(), kState, Font(9), Descriptor(), kState});
    QByteArray merged;
    QVERIFY(MergeDuplicateResources(good, merged));  // the cases below break a file that merges

    QTest::addColumn<QByteArray>("pdf");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QTest::newRow("no startxref") << QByteArray(good).replace("startxref", "startxrex");
    const qsizetype table = good.lastIndexOf("\nxref\n") + 1;
    QTest::newRow("xref offset off by one") << QByteArray(good).replace(
        "startxref\n" + QByteArray::number(table), "startxref\n" + QByteArray::number(table + 1));
    QTest::newRow("object not where the table says") << QByteArray(good).replace("5 0 obj", "5 1 obj");
    QTest::newRow("incremental update") << QByteArray(good).replace("/Root 1 0 R", "/Root 1 0 R /Prev 9");
    const QByteArray length = "/Length " + QByteArray::number(QByteArray(kFirstContent).size());
    QTest::newRow("stream length by reference") << QByteArray(good).replace(length, "/Length 2 0 R");
    QTest::newRow("stream longer than its object") << QByteArray(good).replace(length, length + "00");
    QTest::newRow("unclosed dictionary") << QByteArray(good).replace("/StemV 80 >>", "/StemV 80");
    QTest::newRow("unbalanced string") << QByteArray(good).replace("(first page)", "(first page");
    QTest::newRow("font dictionaries nested without end")
        << QByteArray(good).replace("/Font << /F1 5 0 R >>", QByteArray("/Font << ").repeated(100000));
}

void TestSharedResources::filesOfOtherShapesAreLeftAlone()
{
    QFETCH(QByteArray, pdf);
    QByteArray merged = "untouched";
    QVERIFY(!MergeDuplicateResources(pdf, merged));
    QCOMPARE(merged, QByteArray("untouched"));
}

KORVATELLE_CORE_TEST_MAIN(TestSharedResources)
#include "tst_sharedresources.moc"
