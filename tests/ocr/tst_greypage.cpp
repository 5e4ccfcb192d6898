/*
 * Asks RenderGreyPage for two page sizes while only 8 MiB more memory can be had, and expects an
 * ordinary refusal, not a crash, for the larger. The document is loaded before the limit applies,
 * so only the rendering has to live with it.
 */
#include "ocr/greypage.h"
#include "engine/readerprocess.h"
#include "pdfium/scoped.h"
#include "tests/support/addressspace.h"
#include "tests/support/fixtures.h"
#include "tests/support/testmain.h"

#include <QByteArray>

class TestGreyPage : public QObject {
    Q_OBJECT

private slots:
    void pageWhosePixelsCannotBeHadIsNotRendered_data();
    void pageWhosePixelsCannotBeHadIsNotRendered();
};

// A3 at 300 dpi takes 17 MB of grey pixels, more than the 8 MB left; a small page fits.
void TestGreyPage::pageWhosePixelsCannotBeHadIsNotRendered_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("rendered");
    QTest::newRow("small page") << fixtures::PageOfSize(100, 100) << true;
    QTest::newRow("A3 page") << fixtures::PageOfSize(842, 1191) << false;
}

void TestGreyPage::pageWhosePixelsCannotBeHadIsNotRendered()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, rendered);
    ScopedPdfDocument pdf(FPDF_LoadMemDocument64(document.constData(), size_t(document.size()), nullptr));
    QVERIFY(pdf);
    if (SanitizerBuild())
        QSKIP("the sanitizer's shadow memory needs the address space the limit takes away");
    const bool asExpected = RunWithLittleMemoryLeft(8u << 20, [&] {
        GreyPage page;
        const bool result = RenderGreyPage(pdf.get(), 0, page);
        // A refused page must also leave the pixels empty and a rendered one must fill them, so
        // half a result fails either way.
        return result == rendered && page.pixels.empty() != rendered;
    });
    QVERIFY(asExpected);
}

KORVATELLE_CORE_TEST_MAIN(TestGreyPage)
#include "tst_greypage.moc"
