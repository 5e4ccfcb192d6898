/*
 * Checks how the editor's text is stored in a PDF as an attachment and read back. The stored form
 * is a little-endian byte order mark followed by UTF-16 units, under one fixed name. Most tests
 * build a document, save and reload it through Reloaded, and then read; the duplicate-name test
 * writes raw PDF objects instead, and the size test reads the document without saving. A refused
 * read has to return false and leave the caller's string as it was, which is why the strings are
 * filled beforehand.
 */
#include "document/attachment.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

namespace {

// Taken from the code under test, so the tests follow the constant. SameNameTwice puts it between
// parentheses as Latin-1, which holds as long as the name is plain text without parentheses.
const QString kName = QString::fromUtf16(kEditTextAttachmentName);

QByteArray Utf16Le(const QString& text, bool byteOrderMark = true)
{
    QByteArray bytes = byteOrderMark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    // Goes by UTF-16 unit, low byte first, so surrogates pass through singly and an unpaired one
    // is kept. The word "text" becomes 2 + 4 * 2 = 10 bytes.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The stored bytes of the first attachment.
QByteArray Content(FPDF_DOCUMENT document)
{
    FPDF_ATTACHMENT attachment = FPDFDoc_GetAttachment(document, 0);
    unsigned long size = 0;
    // The first call has no buffer and just reports the size; the second one fills a buffer of
    // that size.
    FPDFAttachment_GetFile(attachment, nullptr, 0, &size);
    QByteArray bytes(qsizetype(size), '\0');
    FPDFAttachment_GetFile(attachment, bytes.data(), size, &size);
    return bytes;
}

// A PDF whose embedded-files name tree lists each of contents under the same name, in order,
// which PDFium's own editing calls refuse to make.
QByteArray SameNameTwice(const QList<QByteArray>& contents)
{
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", ""};
    QByteArray names;
    for (const QByteArray& content : contents) {
        // PDF object numbers start at 1, so the next number is the list's size plus one. After the
        // four fixed objects the first file gets 5 with its stream in 6, and the second gets 7 and
        // 8.
        const int entry = int(objects.size()) + 1;
        names += "(" + kName.toLatin1() + ") " + QByteArray::number(entry) + " 0 R ";
        objects.append("<< /Type /Filespec /F (" + kName.toLatin1() + ") /UF (" + kName.toLatin1() + ") /EF << /F "
                       + QByteArray::number(entry + 1) + " 0 R >> >>");
        objects.append(rawpdf::Stream("/Type /EmbeddedFile", content));
    }
    // Object 4, the name tree, was left empty above because its entries are known after the loop.
    objects[3] = "<< /Names [" + names + "] >>";
    return rawpdf::Build(objects);
}

// The document after a save and a reload, as a reader finds it.
ScopedPdfDocument Reloaded(PdfBuilder& pdf, QByteArray& keep)
{
    // PDFium reads from the caller's memory for as long as the document is open. The bytes
    // therefore go to the caller, who declares them before the document so that they are destroyed
    // after it.
    keep = pdf.Bytes();
    return ScopedPdfDocument(FPDF_LoadMemDocument64(keep.constData(), size_t(keep.size()), nullptr));
}

}  // namespace

class TestAttachment : public QObject {
    Q_OBJECT

private slots:
    void emptyTextIsTheByteOrderMarkAlone();
    void textComesBackUnitForUnit();
    void attachmentsThatAreNotTheText_data();
    void attachmentsThatAreNotTheText();
    void theFirstAttachmentOfTheNameDecides();
    void otherNamesAreSkipped();
    void sizeLimit_data();
    void sizeLimit();
};

void TestAttachment::emptyTextIsTheByteOrderMarkAlone()
{
    PdfBuilder pdf;
    pdf.AddPage();
    QVERIFY(WriteEditTextAttachment(pdf.Document(), QString()));
    QByteArray bytes;
    ScopedPdfDocument document = Reloaded(pdf, bytes);
    QCOMPARE(Content(document.get()), QByteArray("\xFF\xFE", 2));
    QString text = QStringLiteral("untouched");
    // A mark without text is a valid empty text. The read succeeds and replaces the old value,
    // unlike a missing attachment.
    QVERIFY(ReadEditTextAttachment(document.get(), text));
    QVERIFY(text.isEmpty());
}

void TestAttachment::textComesBackUnitForUnit()
{
    // Mixes CR LF, a lone CR, a lone LF, a tab, two surrogate pairs and an unpaired surrogate,
    // since storage must neither normalise breaks nor repair units.
    const QString text = QStringLiteral("一行目\r\n") + QString::fromUcs4(U"\U00020B9F\U0001F600") + QStringLiteral("\tend\r")
                         + QChar(0xD800) + QStringLiteral("\n");
    PdfBuilder pdf;
    pdf.AddPage();
    QVERIFY(WriteEditTextAttachment(pdf.Document(), text));
    QByteArray bytes;
    ScopedPdfDocument document = Reloaded(pdf, bytes);
    // The bytes are compared as well as the text, because a mistake shared by writer and reader
    // would cancel out in the round trip.
    QCOMPARE(Content(document.get()), Utf16Le(text));
    QString read;
    QVERIFY(ReadEditTextAttachment(document.get(), read));
    QCOMPARE(read, text);
}

void TestAttachment::attachmentsThatAreNotTheText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    const QByteArray good = Utf16Le(QStringLiteral("text"));
    QTest::newRow("name differs in case") << QStringLiteral("Korvatelle-Edit-text-v1.txt") << good;
    QTest::newRow("other version") << QStringLiteral("Korvatelle-edit-text-v2.txt") << good;
    // The length is given because the content holds a zero byte, where a plain C string would end.
    QTest::newRow("big-endian") << kName << QByteArray("\xFE\xFF\x00t", 4);
    QTest::newRow("no byte order mark") << kName << Utf16Le(QStringLiteral("text"), false);
    // The ten good bytes and one more make 11, which leaves half a unit at the end.
    QTest::newRow("odd length") << kName << good + QByteArray(1, 'x');
    // No bytes at all is not an empty text, as the mark is missing.
    QTest::newRow("empty content") << kName << QByteArray("");
}

void TestAttachment::attachmentsThatAreNotTheText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    PdfBuilder pdf;
    pdf.AddPage();
    pdf.AddAttachment(name, content);
    QByteArray bytes;
    ScopedPdfDocument document = Reloaded(pdf, bytes);
    QString text = QStringLiteral("untouched");
    QVERIFY(!ReadEditTextAttachment(document.get(), text));
    QCOMPARE(text, QStringLiteral("untouched"));
}

void TestAttachment::theFirstAttachmentOfTheNameDecides()
{
    const QByteArray valid = Utf16Le(QStringLiteral("valid"));
    const QByteArray twiceValid = SameNameTwice({valid, Utf16Le(QStringLiteral("second"))});
    ScopedPdfDocument document(FPDF_LoadMemDocument64(twiceValid.constData(), size_t(twiceValid.size()), nullptr));
    // Makes sure that PDFium lists both entries, without which the test would say nothing about
    // duplicates.
    QCOMPARE(FPDFDoc_GetAttachmentCount(document.get()), 2);
    QString text;
    QVERIFY(ReadEditTextAttachment(document.get(), text));
    QCOMPARE(text, QStringLiteral("valid"));

    const QByteArray damagedFirst = SameNameTwice({QByteArray("\xFE\xFF\x00t", 4), valid});
    document.reset(FPDF_LoadMemDocument64(damagedFirst.constData(), size_t(damagedFirst.size()), nullptr));
    QCOMPARE(FPDFDoc_GetAttachmentCount(document.get()), 2);
    // The valid second attachment does not stand in for the damaged first one. The string still
    // holds the result of the earlier read.
    QVERIFY(!ReadEditTextAttachment(document.get(), text));
    QCOMPARE(text, QStringLiteral("valid"));
}

void TestAttachment::otherNamesAreSkipped()
{
    PdfBuilder pdf;
    pdf.AddPage();
    // This one takes index 0, so the reader has to look past the first attachment.
    pdf.AddAttachment(QStringLiteral("notes.txt"), QByteArray("plain"));
    pdf.AddAttachment(kName, Utf16Le(QStringLiteral("found")));
    QByteArray bytes;
    ScopedPdfDocument document = Reloaded(pdf, bytes);
    QString text;
    QVERIFY(ReadEditTextAttachment(document.get(), text));
    QCOMPARE(text, QStringLiteral("found"));
}

void TestAttachment::sizeLimit_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<bool>("read");
    // The byte order mark and two bytes a unit: 100,000,000 bytes is the most a reader takes.
    QTest::newRow("100,000,000 bytes are read") << 49999999 << true;
    // One unit more than the row above: 2 + 2 * 50,000,000 = 100,000,002. The limit binds the
    // reader and not the writer.
    QTest::newRow("100,000,002 bytes are written but refused") << 50000000 << false;
}

void TestAttachment::sizeLimit()
{
    QFETCH(int, units);
    QFETCH(bool, read);
    PdfBuilder pdf;
    pdf.AddPage();
    {
        // The block frees this text of about 100 MB before the reading starts.
        const QString text(units, QChar(u'a'));
        QVERIFY(WriteEditTextAttachment(pdf.Document(), text));
    }
    unsigned long size = 0;
    FPDFAttachment_GetFile(FPDFDoc_GetAttachment(pdf.Document(), 0), nullptr, 0, &size);
    QCOMPARE(size, 2ul + 2ul * (unsigned long)units);
    QString text = QStringLiteral("untouched");
    QCOMPARE(ReadEditTextAttachment(pdf.Document(), text), read);
    if (read) {
        QCOMPARE(text.size(), units);
        QCOMPARE(text.back(), QChar(u'a'));
    } else {
        QCOMPARE(text, QStringLiteral("untouched"));
    }
}

KORVATELLE_CORE_TEST_MAIN(TestAttachment)
#include "tst_attachment.moc"
