// The checks a layout-keeping save's bytes pass before they replace a file: the frame in the bytes,
// and a fresh reading process that finds the document's pages in them.
#include "document/documentpassword.h"
#include "engine/savedpdfcheck.h"
#include "tests/support/encryptedpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

// Both checks are driven by tables, with each _data function filling the rows that the slot of the
// same name fetches by column name. The password case stands apart because it needs an encrypted
// file made during the run.
class TestSavedPdfCheck : public QObject {
    Q_OBJECT

private slots:
    void frame_data();
    void frame();
    void readingBack_data();
    void readingBack();
    void aProtectedFileReadsBackWithItsPassword();
};

void TestSavedPdfCheck::frame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("framed");
    const QByteArray whole = fixtures::ReportPdf();
    QTest::newRow("a whole PDF") << whole << true;
    // This row and the next bracket how far from the end the mark may lie: 1000 extra newlines
    // still pass, 1100 do not.
    QTest::newRow("trailing bytes after the end mark") << whole + QByteArray(1000, '\n') << true;
    QTest::newRow("the end mark too far from the end") << whole + QByteArray(1100, '\n') << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cut before its end") << whole.chopped(200) << false;
    // A single space in front is enough to fail, so the header must be the very first bytes.
    QTest::newRow("junk before the header") << " " + whole << false;
}

void TestSavedPdfCheck::frame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, framed);
    QCOMPARE(HasPdfFrame(bytes), framed);
}

void TestSavedPdfCheck::readingBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("readsBack");
    QTest::newRow("the document's two pages") << fixtures::ReportPdf() << 2 << true;
    // The file is sound here. The wrong count alone must fail it, as a save that lost a page
    // would.
    QTest::newRow("two pages where three were") << fixtures::ReportPdf() << 3 << false;
    // These bytes have a header and an end mark but no page between them, so the frame alone can't
    // vouch for a file.
    QTest::newRow("a frame around nothing") << QByteArray("%PDF-1.7\n%%EOF\n") << 1 << false;
    QTest::newRow("cut in half") << fixtures::ReportPdf().left(fixtures::ReportPdf().size() / 2) << 2 << false;
    // Zero pages are expected of zero bytes, yet the answer is false: a file that can't be read
    // must not pass as one whose count happens to match.
    QTest::newRow("no bytes at all") << QByteArray() << 0 << false;
}

void TestSavedPdfCheck::readingBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pages);
    QFETCH(bool, readsBack);
    QCOMPARE(ReadsBackWithPages(bytes, pages, {}, {quint64(512) << 20, 10}), readsBack);
}

void TestSavedPdfCheck::aProtectedFileReadsBackWithItsPassword()
{
    if (!encryptedpdf::Available())
        QSKIP("qpdf is not installed");
    const QByteArray protectedPdf =
        encryptedpdf::Encrypt(fixtures::ReportPdf(), QStringLiteral("geheim"), QStringLiteral("owner"),
                              encryptedpdf::Cipher::Aes256);
    // Empty bytes would make the two refusals below succeed for the wrong reason.
    QVERIFY(!protectedPdf.isEmpty());
    const ProcessLimits limits{quint64(512) << 20, 10};
    // The three calls differ in the password alone, so a refusal can be put down to it: the right
    // one reads back, a wrong one and a missing one do not.
    QVERIFY(ReadsBackWithPages(protectedPdf, 2, DocumentPassword(QStringLiteral("geheim")), limits));
    QVERIFY(!ReadsBackWithPages(protectedPdf, 2, DocumentPassword(QStringLiteral("wrong")), limits));
    QVERIFY(!ReadsBackWithPages(protectedPdf, 2, {}, limits));
}

KORVATELLE_CORE_TEST_MAIN(TestSavedPdfCheck)
#include "tst_savedpdfcheck.moc"
