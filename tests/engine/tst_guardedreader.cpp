/*
 * Checks that reading a PDF in separate, limited and confined processes gives what reading it in
 * this process gives, and that it ends with a stated outcome when the document or the reading
 * program misbehaves. The usual path is to write a document to the temporary folder, open it as a
 * PdfFile, hand its descriptor to GuardedReader::Start, call WaitForFinished, and only then look
 * at Reading or Failure. ReadPdf in this process is the reference for whole readings, and is
 * itself held against a reading in two passes. Some tests swap in another reading program, a
 * setting that outlives the GuardedReader, so they put it back before they compare results.
 */
#include "document/attachment.h"
#include "document/extract.h"
#include "document/filename.h"
#include "engine/guardedreader.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "engine/readermessages.h"
#include "engine/readerprocess.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"
#include "tests/support/encryptedpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/readerrun.h"
#include "tests/support/hostilepdf.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"
#include "tests/support/withoutseccomp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The reading of an open as it was before the one pass: the image scan, then the text.
PdfReading TwoPasses(FPDF_DOCUMENT document)
{
    // The kind is worked out last, since it depends on both the image scan and the extracted text.
    // Each pass walks the document on its own, which makes this an independent reference for
    // ReadPdf.
    PdfReading reading;
    reading.pdfPageCount = FPDF_GetPageCount(document);
    reading.hasImage = DocumentHasImage(document);
    reading.content = ReadDocumentText(document);
    reading.kind = ClassifyDocument(reading.hasImage, reading.content.text);
    return reading;
}

// Compares field by field, so that a failure names the field that differs. A failed QCOMPARE
// returns from this helper only: the test is marked as failed, but its caller goes on to the next
// statement.
void CompareReadings(const PdfReading& actual, const PdfReading& expected)
{
    QCOMPARE(actual.content.text, expected.content.text);
    QCOMPARE(actual.content.pageStarts, expected.content.pageStarts);
    QCOMPARE(actual.content.pageCount, expected.content.pageCount);
    QCOMPARE(actual.content.fromAttachment, expected.content.fromAttachment);
    QCOMPARE(actual.hasImage, expected.hasImage);
    QCOMPARE(actual.pdfPageCount, expected.pdfPageCount);
    QCOMPARE(int(actual.kind), int(expected.kind));
}

// pages pages of text, but an image page at index 79 and a page without text at 53: a reading
// in two parts of 160 pages splits after the image page, one in three parts (pages 0-52, 53-105,
// 106-159) begins its second part at the empty page.
QByteArray LongMixedPdf(int pages, const QString& attachment = {})
{
    PdfBuilder pdf;
    // The page is added before its content is chosen, so the two pages without text still count
    // and the page numbers in the text skip 54 and 80. Moving either index changes where the parts
    // split in the tests below and the exact text length that partsTogetherKeepTheTextBound
    // expects.
    for (int p = 0; p < pages; ++p) {
        const int page = pdf.AddPage();
        if (p == 79)
            pdf.AddImage(page, QRectF(100, 100, 200, 200));
        else if (p != 53)
            pdf.AddText(page, QStringLiteral("page %1 日本語").arg(p + 1), 72, 700, 12, true);
    }
    // Null, not empty, means no attachment: an empty string that is not null would still be
    // written as one.
    if (!attachment.isNull())
        WriteEditTextAttachment(pdf.Document(), attachment);
    return pdf.Bytes();
}

}  // namespace

// Qt Test runs each slot once for every row its _data partner adds, and once if it has no partner.
// A slot added here without its definition does not link, and a _data function is found by its
// name alone.
class TestGuardedReader : public QObject {
    Q_OBJECT

private slots:
    void onePassReadsAsTwoPasses_data();
    void onePassReadsAsTwoPasses();
    void guardedReadingMatches_data();
    void guardedReadingMatches();
    void partPages_data();
    void partPages();
    void partsReadAsOne_data();
    void partsReadAsOne();
    void hostileFilesFailFast_data();
    void hostileFilesFailFast();
    void oversizedAttachmentLeavesItToExtraction();
    void progressAndCancel();
    void gapsOutsideThePageAreBounded();
    void namesThatAreNotUtf8();
    void readersThatMisbehaveFail_data();
    void readersThatMisbehaveFail();
    void readerGetsOnlyItsDescriptors();
    void passwordComesOnItsOwnDescriptor();
    void loadFailuresSayWhy_data();
    void loadFailuresSayWhy();
    void sandboxKillsTheReader_data();
    void sandboxKillsTheReader();
    void readerThatCannotBeConfinedReadsNothing_data();
    void readerThatCannotBeConfinedReadsNothing();
    void addressSpaceIsLimited();
    void textBeyondTheBoundIsRefusedByTheReader();
    void partsTogetherKeepTheTextBound();

private:
    // Gives back the path, which callers pass straight to PdfFile::Open. A name used before is
    // written over, so a test that needs two files at once must give them different names.
    QString Write(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir.path(), name, bytes); }
    // A shell script that stands in for the reading program.
    QString StandIn(const QString& name, const QByteArray& script);

    // Shared by all tests and rows of a run, and removed with its contents when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void TestGuardedReader::onePassReadsAsTwoPasses_data()
{
    QTest::addColumn<QByteArray>("pdf");
    // These rows also serve guardedReadingMatches, so a document added here is read both in this
    // process and in a confined one.
    QTest::newRow("text") << fixtures::TextPdf();
    QTest::newRow("image") << fixtures::ImagePdf();
    QTest::newRow("split") << fixtures::SplitPdf();
    QTest::newRow("blank") << fixtures::BlankPdf();
    QTest::newRow("attachment") << fixtures::AttachmentPdf(QStringLiteral("line\r\n").repeated(100));
    QTest::newRow("pages far apart") << hostilepdf::SpreadPages(3, 20, 100);
    // PDFium looks for a substitute in the font folders, scanned before the process is confined.
    QTest::newRow("a font the document does not embed") << rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        rawpdf::Stream("", "BT /F1 24 Tf 72 700 Td (Not embedded) Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFont,Bold /Encoding /WinAnsiEncoding >>",
    });
}

void TestGuardedReader::onePassReadsAsTwoPasses()
{
    // PDFium does not copy the bytes given to FPDF_LoadMemDocument64, so pdf has to outlive the
    // document. Declared first, it is destroyed last.
    QFETCH(QByteArray, pdf);
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    QVERIFY(document);
    CompareReadings(ReadPdf(document.get()), TwoPasses(document.get()));
}

void TestGuardedReader::guardedReadingMatches_data()
{
    // Delegating keeps the two tests on the same documents. Together they form a chain: the
    // guarded reading equals ReadPdf, and ReadPdf equals the two passes.
    onePassReadsAsTwoPasses_data();
}

void TestGuardedReader::guardedReadingMatches()
{
    QFETCH(QByteArray, pdf);
    // The reader is given the open descriptor, not the path, so file must stay open for as long as
    // the reading runs. The same PdfFile then loads the document for the reference.
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("guarded.pdf"), pdf)));
    GuardedReader reader;
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits()));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Read);
    ScopedPdfDocument document = file.LoadDocument();
    QVERIFY(document);
    CompareReadings(reader.Reading(), ReadPdf(document.get()));
}

void TestGuardedReader::partPages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QList<int>>("bounds");  // first and end of every part in turn
    // The rows follow one rule: no more parts than asked for, no more than count / 50, and at
    // least one. So 99 pages stay whole, 100 split into 50 and 50, and 120 pages asked for in 4
    // parts make 2 of 60. Parts left over are the empty range 0 to 0.
    QTest::newRow("no pages") << 0 << 2 << QList<int>{0, 0, 0, 0};
    QTest::newRow("short: all in the first") << 99 << 2 << QList<int>{0, 99, 0, 0};
    QTest::newRow("two halves") << 100 << 2 << QList<int>{0, 50, 50, 100};
    // An odd page goes to the last part: 301 / 2 = 150, so the parts have 150 and 151 pages.
    QTest::newRow("odd count") << 301 << 2 << QList<int>{0, 150, 150, 301};
    QTest::newRow("fewer parts than asked") << 120 << 4 << QList<int>{0, 60, 60, 120, 0, 0, 0, 0};
    QTest::newRow("one part") << 1000 << 1 << QList<int>{0, 1000};
}

void TestGuardedReader::partPages()
{
    QFETCH(int, count);
    QFETCH(int, parts);
    QFETCH(QList<int>, bounds);
    QList<int> actual;
    // Asks for every part, also those beyond the ones in use, because a caller may ask for them
    // and must get an empty range. The end is exclusive: one part's end is the next one's first
    // page.
    for (int part = 0; part < parts; ++part) {
        const PageRange range = PartPages(count, part, parts);
        actual << range.first << range.end;
    }
    QCOMPARE(actual, bounds);
}

void TestGuardedReader::partsReadAsOne_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("processes");
    QTest::addColumn<int>("started");
    // The expected number of processes keeps these rows honest: without it a reader that never
    // split the document would pass as well. For 130 pages, 130 / 50 = 2, so a third process is
    // not started though the limits allow it.
    QTest::newRow("two parts") << LongMixedPdf(160) << 2 << 2;
    QTest::newRow("three parts") << LongMixedPdf(160) << 3 << 3;
    QTest::newRow("130 pages: two parts of at least 50, though three may") << LongMixedPdf(130) << 3 << 2;
    QTest::newRow("attachment: the first part's text") << LongMixedPdf(160, QStringLiteral("edited\r\ntext")) << 2
                                                        << 2;
    // Below 100 pages the document is not split, whatever the limits allow.
    QTest::newRow("short document: one process, though two may") << fixtures::SplitPdf() << 2 << 1;
}

// A long document read by several processes gives what one reading gives, progress included.
void TestGuardedReader::partsReadAsOne()
{
    QFETCH(QByteArray, pdf);
    QFETCH(int, processes);
    QFETCH(int, started);
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("parts.pdf"), pdf)));
    GuardedReader::Limits limits = GuardedReader::DefaultLimits();
    limits.processes = processes;
    GuardedReader reader;
    // The pages reported are those of the whole document, not of one part. Parts run side by side
    // and finish pages in no fixed order, yet the count must rise with every signal and end at the
    // page count.
    int lastDone = 0;
    int lastCount = 0;
    connect(&reader, &GuardedReader::PageRead, this, [&](int done, int count) {
        // In a lambda a failed QVERIFY leaves only the lambda. The test is still marked as failed,
        // and the reading goes on.
        QVERIFY(done > lastDone);
        lastDone = done;
        lastCount = count;
    });
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), limits));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Read);
    ScopedPdfDocument document = file.LoadDocument();
    QVERIFY(document);
    // Read in this process after the guarded reading, as one piece, so any trace of the joins
    // between parts shows up as a difference in the text or the page starts.
    const PdfReading whole = ReadPdf(document.get());
    CompareReadings(reader.Reading(), whole);
    QCOMPARE(lastDone, whole.pdfPageCount);
    QCOMPARE(lastCount, whole.pdfPageCount);
    QCOMPARE(reader.ProcessesStarted(), started);
}

// Each of these takes gigabytes or minutes unguarded. Under the limits the reading ends within
// seconds: failed, or read with the empty lines bounded.
void TestGuardedReader::hostileFilesFailFast_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("outcome");
    // Used only by rows that are read; the failing rows put 0 there.
    QTest::addColumn<int>("maxUnits");
    const int failed = int(GuardedReader::Outcome::Failed);
    const int read = int(GuardedReader::Outcome::Read);
    // Each form draws the next one twice, so 20 levels come to about 2^20, a million drawings,
    // from a small file.
    QTest::newRow("forms drawing the next twice, 20 deep") << hostilepdf::FormFanOut(20) << failed << 0;
    QTest::newRow("attachment, an image page, then forms 20 deep")
        << hostilepdf::AttachmentImageThenFanOut(20) << failed << 0;
    // The page tree doubles at each of 19 levels: 2^19 = 524,288 pages.
    QTest::newRow("524,288 pages of far-apart lines") << hostilepdf::PageTreeFanOut(19, 600, 3100) << failed << 0;
    // 600 lines and at most 842 / 15 = 56 empty ones a page, instead of 200 for every gap.
    QTest::newRow("200 pages of far-apart lines") << hostilepdf::SpreadPages(200, 600, 3100) << read
                                                  << 200 * (600 * 3 + 56 * 2 + 4);
}

void TestGuardedReader::hostileFilesFailFast()
{
    QFETCH(QByteArray, pdf);
    QFETCH(int, outcome);
    QFETCH(int, maxUnits);
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("hostile.pdf"), pdf)));
    GuardedReader reader;
    // Started before the reader, so the time measured includes starting the processes as well as
    // stopping them.
    QElapsedTimer clock;
    clock.start();
    // Lower than the program's limits, so that the test fails fast as well. The page tree is far
    // beyond what any machine reads within them, however many parts it is split into.
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(),
                         {quint64(768) << 20, GuardedReader::SanitizerBuild() ? 15 : 5, 2}));
    // The expected outcome is held as an int in the row, hence the cast.
    QCOMPARE(int(reader.WaitForFinished()), outcome);
    // The CPU limit bounds it; the wall-clock bound leaves room for a busy machine.
    QVERIFY2(clock.elapsed() < 240000, qPrintable(QString::number(clock.elapsed())));
    // The bound for the 200 pages counts 3 units for each of 600 lines (a letter and its line
    // break), 2 for each of 56 empty lines and 4 for the break between pages: 1800 + 112 + 4 =
    // 1916 a page, 383,200 in all. A reading that failed must also name the limits as its reason,
    // so that a crash for another cause does not pass.
    if (outcome == int(GuardedReader::Outcome::Read))
        QVERIFY(reader.Reading().content.text.size() <= maxUnits);
    else
        QCOMPARE(reader.Failure(), OpenFailure::Limits);
}

void TestGuardedReader::oversizedAttachmentLeavesItToExtraction()
{
    // 1 GiB unpacked from 1 MB: beyond the room the attachment gets, so the reading process dies
    // in it and a second one extracts the page text.
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("bomb.pdf"), hostilepdf::AttachmentOfSize(qint64(1) << 30, {}))));
    GuardedReader reader;
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits()));
    // AddressSanitizer reserves terabytes of address space for its shadow memory, so a limit on
    // address space cannot be kept in such a build, and the outcome tested below does not arise.
    if (GuardedReader::SanitizerBuild())
        QSKIP("without an address-space limit the attachment is unpacked and refused by its size");
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Read);
    // The text has to be that of the page, and fromAttachment false: the attachment that was given
    // up must leave no trace in the result.
    QCOMPARE(reader.Reading().content.text, QStringLiteral("page text"));
    QVERIFY(!reader.Reading().content.fromAttachment);
}

void TestGuardedReader::progressAndCancel()
{
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("pages.pdf"), hostilepdf::SpreadPages(40, 10, 20))));
    GuardedReader reader;
    QList<int> pages;
    int lastCount = 0;
    // The connection is kept so that it can be undone: the same reader is started again below, and
    // its pages must not be added to this list.
    const auto counting = connect(&reader, &GuardedReader::PageRead, this, [&](int done, int count) {
        lastCount = count;
        pages.append(done);
    });
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits()));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Read);
    // Exactly one signal for each of the 40 pages, the last one with the full count.
    QCOMPARE(pages.size(), 40);
    QCOMPARE(pages.last(), 40);
    QCOMPARE(lastCount, 40);
    disconnect(counting);

    // Stopped at its first page, a long reading ends at once.
    QVERIFY(file.Open(Write(QStringLiteral("long.pdf"), hostilepdf::PageTreeFanOut(14, 600, 3100))));
    // The reader is both sender and receiver, so the reading is cancelled from within its own
    // signal. By the doubling used above, the document has 2^14 = 16,384 pages and is far from
    // done at its first page.
    connect(&reader, &GuardedReader::PageRead, &reader, &GuardedReader::Cancel);
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits()));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Cancelled);
    // A cancelled reading hands out nothing, not even the page already read, and nothing is left
    // over from the first document.
    QVERIFY(reader.Reading().content.text.isEmpty());
}

void TestGuardedReader::gapsOutsideThePageAreBounded()
{
    // Extracted in this process without any limits, which shows that the bound on empty lines
    // belongs to the extraction itself and not to the guard around it.
    const QByteArray pdf = hostilepdf::SpreadPages(1, 50, 3100);
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    QString text;
    QList<int> starts;
    ExtractPdfText(document.get(), text, starts);
    // 50 lines, 49 line breaks, and the page's 842 / 15 = 56 empty lines spent on the first gaps.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 49 + 56);
    // The ends show where the empty lines went. The last two lines, w and x, have a single line
    // break between them because the page's 56 were used up by earlier gaps. The total is 49 + 56
    // = 105 line breaks.
    QVERIFY(text.startsWith(QStringLiteral("a\r\n")));
    QVERIFY(text.endsWith(QStringLiteral("\r\nw\r\nx")));
}

void TestGuardedReader::namesThatAreNotUtf8()
{
    const QByteArray shiftJis("\x82\xa0\x82\xa2 \x93\xfa\x96\x7b.pdf");  // あい 日本 in Shift_JIS
    // The folder's own name is encoded the usual way and only the file's name holds stray bytes.
    // Decoding and encoding must give back the very same bytes, or the file could not be opened
    // again by its name.
    const QString name = DecodeFileName(QFile::encodeName(m_dir.path()) + '/' + shiftJis);
    QCOMPARE(EncodeFileName(name), QFile::encodeName(m_dir.path()) + '/' + shiftJis);
    const QByteArray pdf = fixtures::TextPdf();
    // Created with the system call, since Qt's file classes take a QString and encode it their own
    // way, which would not give these bytes.
    const int descriptor = ::open(EncodeFileName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(descriptor >= 0);
    QCOMPARE(::write(descriptor, pdf.constData(), size_t(pdf.size())), ssize_t(pdf.size()));
    ::close(descriptor);

    PdfFile file;
    QVERIFY(file.Open(name));
    QVERIFY(file.LoadDocument());
    // What a dialog or a drop would give: the stray bytes shown as replacement characters.
    QCOMPARE(ResolveFileName(QString::fromUtf8(EncodeFileName(name))), name);
    // The last name is a character of four bytes, which takes two units in a QString, so surrogate
    // pairs must survive both ways as well.
    for (const char* valid : {"plain.pdf", "日本語.pdf", "\xF0\x9F\x98\x80.pdf"})
        QCOMPARE(EncodeFileName(DecodeFileName(QByteArray(valid))), QByteArray(valid));
    // A valid name decodes to plain text: the treatment of stray bytes must not alter names that
    // have none.
    QCOMPARE(DecodeFileName(QByteArray("日本語.pdf")), QStringLiteral("日本語.pdf"));
    ::unlink(EncodeFileName(name).constData());  // Qt's own removal cannot name it
}

QString TestGuardedReader::StandIn(const QString& name, const QByteArray& script)
{
    // The program is executed directly, so the script needs both its first line, which names the
    // shell, and the execute permission set below. It stays writable by its owner because the next
    // row of a test writes the same name again.
    const QString path = Write(name, "#!/bin/sh\n" + script + "\n");
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

namespace {

QByteArray VersionMessage()
{
    // The version travels as four bytes, least significant first, whatever the byte order of the
    // machine. qToLittleEndian writes into the buffer, which must already have its four bytes.
    QByteArray version(4, '\0');
    qToLittleEndian(readermessages::kVersion, version.data());
    return readermessages::Encode(readermessages::Version, version);
}

QByteArray ResultMessages()
{
    // The smallest complete conversation after the version: a plan, one page read, then the
    // reading. The order matters, as a result without a plan before it is refused.
    PdfReading reading;
    reading.pdfPageCount = 1;
    reading.content.text = QStringLiteral("text");
    reading.content.pageStarts = {0};
    return readermessages::EncodePlan(1, 1, false) + readermessages::EncodePageRead(1, 1)
        + readermessages::EncodeReading(reading);
}

}  // namespace

// A reading program that says what is not understood, cuts a message short, stays silent or does
// not exit makes the reading fail, soon; the window's thread is never held.
void TestGuardedReader::readersThatMisbehaveFail_data()
{
    QTest::addColumn<QByteArray>("output");  // what the stand-in writes, then its script
    QTest::addColumn<QByteArray>("script");
    const QByteArray whole = VersionMessage() + ResultMessages();
    // A message is a type byte, four bytes of length and its content. The plan takes 17 bytes and
    // the page 13, so the result starts at 30. If either message changes its size, this offset has
    // to follow.
    const QByteArray result = ResultMessages().mid(17 + 13);  // after the plan and the page
    // The control row: it shows that the other rows fail for what they send or do, and not because
    // a script takes the reader's place.
    QTest::newRow("a whole reading (the stand-in itself works)") << whole << QByteArray("exit 0");
    QTest::newRow("the result cut short, exit 0") << whole.left(whole.size() - 3) << QByteArray("exit 0");
    QTest::newRow("bytes after the result") << whole + "X" << QByteArray("exit 0");
    QTest::newRow("a second result") << whole + result << QByteArray("exit 0");
    // The length is given because the bytes contain zeros, at which a plain C string would end. It
    // reads as type V, four bytes of content, and the version 0x63 = 99.
    QTest::newRow("another version") << QByteArray("V\4\0\0\0\x63\0\0\0", 9) << QByteArray("exit 0");
    QTest::newRow("a result without a plan") << VersionMessage() + result << QByteArray("exit 0");
    QTest::newRow("a plan the program would not make")
        << VersionMessage() + readermessages::EncodePlan(1000, 8, false) << QByteArray("sleep 30");
    // The length is 0xFFFFFFF0, almost 4 GiB, least significant byte first. The zeros that follow
    // never end, so a parent that simply waited for the message to be complete would go on
    // collecting them.
    QTest::newRow("a length beyond any text, then bytes without end")
        << VersionMessage() + QByteArray("R\xF0\xFF\xFF\xFF", 5) << QByteArray("exec cat /dev/zero");
    QTest::newRow("silent after its version") << VersionMessage() << QByteArray("exec sleep 30");
    // Closing standard output gives the parent the end of the output after a whole reading, while
    // the process lives on. That reading must not count until the process has ended. The exec puts
    // sleep in the shell's place, so killing the process leaves no child behind.
    QTest::newRow("output closed, the process stays") << whole << QByteArray("exec 1>&-; exec sleep 30");
}

void TestGuardedReader::readersThatMisbehaveFail()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, script);
    // The messages hold zero bytes, which a shell script cannot carry in its text, so they go to a
    // file that the script copies to its output.
    const QString said = Write(QStringLiteral("said.bin"), output);
    const QString program =
        StandIn(QStringLiteral("standin.sh"), "cat '" + QFile::encodeName(said) + "'\n" + script);
    GuardedReader::UseReaderProgram(program);
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("text.pdf"), fixtures::TextPdf())));
    GuardedReader::Limits limits = GuardedReader::DefaultLimits();
    // One second of silence ends the rows that sleep for 30, well within the 15 seconds allowed at
    // the end. The whole reading has 4 units of text and stays within the bound set next.
    limits.silentSeconds = 1;
    limits.maxTextUnits = 1000;
    GuardedReader reader;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), limits));
    const GuardedReader::Outcome outcome = reader.WaitForFinished();
    GuardedReader::UseReaderProgram(QString());
    const bool works = QByteArray(QTest::currentDataTag()).startsWith("a whole reading");
    QCOMPARE(outcome, works ? GuardedReader::Outcome::Read : GuardedReader::Outcome::Failed);
    if (works)
        QCOMPARE(reader.Reading().content.text, QStringLiteral("text"));
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
}

// The reading process has the document, its pipe and standard error, nothing else of ours.
void TestGuardedReader::readerGetsOnlyItsDescriptors()
{
    // Opened without O_CLOEXEC, so it would pass through fork and exec unless the reader's start
    // closes it. It must lie above 2, as the standard streams have those numbers in any process.
    const int inherited = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    QVERIFY(inherited > 2);
    // The script creates this file only if the descriptor is open in it. The list beside it is
    // written either way and proves that the script ran: without it a missing marker would say
    // nothing.
    const QString marker = m_dir.filePath(QStringLiteral("leaked"));
    const QByteArray script = "[ -e /proc/self/fd/" + QByteArray::number(inherited) + " ] && : > '"
        + QFile::encodeName(marker) + "'\nls /proc/self/fd > '" + QFile::encodeName(marker) + ".list'\nexit 0";
    GuardedReader::UseReaderProgram(StandIn(QStringLiteral("fds.sh"), script));
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("text.pdf"), fixtures::TextPdf())));
    GuardedReader reader;
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits()));
    // The outcome is not looked at: the script sends no messages, so there is no reading to
    // expect. The wait makes sure that its files are written before they are checked.
    reader.WaitForFinished();
    GuardedReader::UseReaderProgram(QString());
    ::close(inherited);
    QVERIFY(QFile::exists(marker + QStringLiteral(".list")));
    QVERIFY(!QFile::exists(marker));
}

// The password is read from a pipe of its own: it is in no argument and in no variable of the
// environment, which other users' processes may read.
void TestGuardedReader::passwordComesOnItsOwnDescriptor()
{
    const QByteArray marker = QFile::encodeName(m_dir.filePath(QStringLiteral("passed")));
    // The shell opens the redirections in the child it forks, before tr replaces it, so /proc/self
    // still shows the script's own arguments and environment. Both are separated by zero bytes,
    // which tr turns into lines. The cat on descriptor 3 ends only when the pipe's writing end is
    // closed.
    const QByteArray script = "tr '\\0' '\\n' < /proc/self/cmdline > '" + marker + ".args'\ntr '\\0' '\\n' < /proc/self/environ > '"
        + marker + ".env'\ncat <&3 > '" + marker + ".password'\nexit 0";
    GuardedReader::UseReaderProgram(StandIn(QStringLiteral("password.sh"), script));
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("text.pdf"), fixtures::TextPdf())));
    GuardedReader reader;
    // Characters beyond ASCII and a space show that the password arrives whole and as UTF-8. The
    // ASCII word at its end is what the arguments and the environment are searched for.
    const QString password = QStringLiteral("合言葉 secret");
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits(), DocumentPassword(password)));
    reader.WaitForFinished();
    GuardedReader::UseReaderProgram(QString());
    const auto read = [&](const char* suffix) {
        // A file that is not there gives a text of its own, so it is not mistaken for an empty
        // password.
        QFile passed(QString::fromLocal8Bit(marker + suffix));
        return passed.open(QIODevice::ReadOnly) ? passed.readAll() : QByteArray("(missing)");
    };
    QCOMPARE(read(".password"), password.toUtf8());
    const QByteArray arguments = read(".args");
    // The line breaks around the option match whole arguments. The parent names only the
    // descriptor to read from, number 3.
    QVERIFY2(arguments.endsWith("\n--password-on-descriptor\n3\n"), arguments.constData());
    QVERIFY(!arguments.contains("secret"));
    QVERIFY(!read(".env").contains("secret"));
}

void TestGuardedReader::loadFailuresSayWhy_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("password");  // null: none
    QTest::addColumn<int>("failure");       // -1: read
    // Both passwords are set and differ, so the rows can show that either one opens the document.
    const QByteArray locked = encryptedpdf::Encrypt(fixtures::TextPdf(), QStringLiteral("user"), QStringLiteral("owner"),
                                                    encryptedpdf::Cipher::Aes256);
    QTest::newRow("no PDF") << QByteArray("%PDF-1.7\nnothing") << QString() << int(OpenFailure::NotPdf);
    QTest::newRow("empty") << QByteArray("") << QString() << int(OpenFailure::Empty);
    QTest::newRow("a password needed") << locked << QString() << int(OpenFailure::Password);
    QTest::newRow("a wrong password") << locked << QStringLiteral("used") << int(OpenFailure::WrongPassword);
    QTest::newRow("the user's password") << locked << QStringLiteral("user") << -1;
    QTest::newRow("the owner's password") << locked << QStringLiteral("owner") << -1;
    // A password for a document that needs none is no error: the document is read as if none had
    // been given.
    QTest::newRow("a password for an open file") << fixtures::TextPdf() << QStringLiteral("any") << -1;
    // Other viewers open it without a question: the empty password is its owner's.
    QTest::newRow("an empty owner password")
        << encryptedpdf::Encrypt(fixtures::TextPdf(), QStringLiteral("user"), QString(), encryptedpdf::Cipher::Aes256)
        << QString() << -1;
}

void TestGuardedReader::loadFailuresSayWhy()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, password);
    QFETCH(int, failure);
    if (!encryptedpdf::Available())
        QSKIP("qpdf is not installed");
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("reason.pdf"), pdf)));
    GuardedReader reader;
    // A null string becomes a DocumentPassword without a password. That difference decides between
    // the two failures: Password if none was given, WrongPassword if the one given does not fit.
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits(),
                         password.isNull() ? DocumentPassword() : DocumentPassword(password)));
    if (failure < 0) {
        QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Read);
        // Compared in full, so that a decrypted document gives the same text as the plain one.
        // Pages are joined by two line breaks.
        QCOMPARE(reader.Reading().content.text, QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page"));
        return;
    }
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::LoadFailed);
    QCOMPARE(int(reader.Failure()), failure);
    // Read in this process, the file fails for the same reason.
    QVERIFY(!file.LoadDocument(password.isNull() ? nullptr : password.toUtf8().constData()));
    // The reason thus survives the way back from the reading process unchanged, and a caller may
    // treat both ways of opening alike.
    QCOMPARE(int(file.Failure()), failure);
}

void TestGuardedReader::sandboxKillsTheReader_data()
{
    QTest::addColumn<QByteArray>("probe");
    QTest::newRow("a socket") << QByteArray("socket");
    QTest::newRow("a file opened for writing") << QByteArray("write");
    QTest::newRow("running a program") << QByteArray("exec");
    // This row and the next two aim at the parent and at the pipe shared with it, rather than at
    // files or programs.
    QTest::newRow("its parent's file-size limit set to 0") << QByteArray("parent-limit");
    QTest::newRow("its pipe's owner set to its parent") << QByteArray("owner");
    QTest::newRow("signals on input from its pipe") << QByteArray("signal-on-input");
    // The same question can be asked through different system calls, each of which the filter has
    // to stop by itself, hence separate rows for stat and statx.
    QTest::newRow("the status of a path outside the font folders") << QByteArray("stat");
    QTest::newRow("the status of a path named as a descriptor's") << QByteArray("stat-named-as-descriptor");
    QTest::newRow("the status of a path, by statx") << QByteArray("statx");
    QTest::newRow("the names in a font folder") << QByteArray("list-folder");
    QTest::newRow("access to a path") << QByteArray("access");
    QTest::newRow("reading a link") << QByteArray("readlink");
}

// Once the document is open, the reading process dies on what a reader never does, and what it
// tried leaves its parent as it was.
void TestGuardedReader::sandboxKillsTheReader()
{
    QFETCH(QByteArray, probe);
    ::unlink("/tmp/korvatelle-sandbox-probe");
    // Taken before the probe runs, to be compared with the limit afterwards.
    rlimit fileSize{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &fileSize), 0);
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("text.pdf"), fixtures::TextPdf())));
    // Started without GuardedReader, because the test needs the raw wait status, which tells the
    // signal that ended the process.
    ReaderProcess process;
    QVERIFY(StartReaderProcess(file.Descriptor(), {kReaderArgument, kSandboxProbeArgument, probe.toStdString()},
                               {}, process));
    const int status = RunToEnd(process);
    QVERIFY(status >= 0);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    // SIGSYS is the signal by which the kernel ends a process whose system call a seccomp filter
    // forbids. Any other signal would mean that the process crashed before or beside the probe.
    QCOMPARE(WTERMSIG(status), SIGSYS);
    // The path was unlinked at the start, so a file there now could only come from this run.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/korvatelle-sandbox-probe")));
    rlimit after{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &after), 0);
    QCOMPARE(after.rlim_cur, fileSize.rlim_cur);
    // With a file-size limit of 0 this write would fail, so it shows in practice that this process
    // kept its limit.
    QVERIFY(!Write(QStringLiteral("after-probe.txt"), QByteArray(4096, 'x')).isEmpty());
}

void TestGuardedReader::readerThatCannotBeConfinedReadsNothing_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("unconfinedAllowed");
    QTest::addColumn<int>("failure");  // -1: read
    const QByteArray locked = encryptedpdf::Encrypt(fixtures::TextPdf(), QStringLiteral("user"), QStringLiteral("owner"),
                                                    encryptedpdf::Cipher::Aes256);
    // The file is not parsed before the confinement: what it holds makes no difference.
    QTest::newRow("a text PDF") << fixtures::TextPdf() << false << int(OpenFailure::Unconfined);
    QTest::newRow("no PDF") << QByteArray("%PDF-1.7\nnothing") << false << int(OpenFailure::Unconfined);
    QTest::newRow("a password needed") << locked << false << int(OpenFailure::Unconfined);
    // Once an unconfined reading is allowed the file is parsed, and the outcome depends on its
    // content again: text from the first, NotPdf from the second.
    QTest::newRow("a text PDF, unconfined allowed") << fixtures::TextPdf() << true << -1;
    QTest::newRow("no PDF, unconfined allowed") << QByteArray("%PDF-1.7\nnothing") << true << int(OpenFailure::NotPdf);
}

// On a kernel that refuses the sandbox the reading process says so and reads nothing, unless the
// program allows an unconfined reading (korvatelle-text --no-sandbox).
void TestGuardedReader::readerThatCannotBeConfinedReadsNothing()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, unconfinedAllowed);
    QFETCH(int, failure);
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("unconfined.pdf"), pdf)));
    UseReaderProgram(WithoutSeccompProgram());
    AllowUnconfinedReading(unconfinedAllowed);
    GuardedReader reader;
    // The result is kept instead of being checked on the spot, since a failed check would return
    // before the two settings below are put back and the later tests would run unconfined.
    const bool started = reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits());
    const GuardedReader::Outcome outcome = reader.WaitForFinished();
    UseReaderProgram(QString());
    AllowUnconfinedReading(false);
    QVERIFY(started);
    if (failure < 0) {
        QCOMPARE(outcome, GuardedReader::Outcome::Read);
        QCOMPARE(reader.Reading().content.text, QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page"));
        return;
    }
    QCOMPARE(outcome, GuardedReader::Outcome::LoadFailed);
    QCOMPARE(int(reader.Failure()), failure);
    // Only this failure has its message checked, as the user must learn that the system and not
    // the document is the cause.
    if (reader.Failure() == OpenFailure::Unconfined) {
        QCOMPARE(OpenFailedMessage(reader.Failure()),
                 QStringLiteral("PDFを安全に開けませんでした。\n"
                                "このシステムでは読み込むプロセスをサンドボックスに入れられません（seccompが使えません）。"));
    }
}

// A page that unpacks to half a gigabyte needs more than the reading may take, and costs little CPU:
// only the address-space limit stops it.
void TestGuardedReader::addressSpaceIsLimited()
{
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("big.pdf"), hostilepdf::ContentOfSize(qint64(512) << 20))));
    // 256 MiB of address space against 512 MiB of content, with 60 seconds of CPU time so that the
    // other limit does not strike first. One process is enough, as the document is about a single
    // page.
    GuardedReader::Limits limits{quint64(256) << 20, 60};
    limits.processes = 1;
    GuardedReader reader;
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), limits));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Failed);
}

void TestGuardedReader::textBeyondTheBoundIsRefusedByTheReader()
{
    PdfFile file;
    // The attachment has 100 lines of 6 units each, line breaks included: 600 units in all.
    QVERIFY(file.Open(Write(QStringLiteral("attached.pdf"), fixtures::AttachmentPdf(QStringLiteral("line\r\n").repeated(100)))));
    GuardedReader::Limits limits = GuardedReader::DefaultLimits();
    limits.maxTextUnits = 500;
    GuardedReader reader;
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), limits));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::TooLarge);
    // Exactly the size of the text: the bound is inclusive. The reader is started again after a
    // refusal, which must not affect the next reading.
    limits.maxTextUnits = 600;
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), limits));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Read);
}

// Each part's text is within the bound, the document's is not: the parts are held to it together.
void TestGuardedReader::partsTogetherKeepTheTextBound()
{
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("long.pdf"), LongMixedPdf(160))));
    GuardedReader::Limits limits = GuardedReader::DefaultLimits();
    limits.processes = 2;
    GuardedReader reader;
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), limits));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Read);
    QCOMPARE(reader.ProcessesStarted(), 2);
    const qsizetype units = reader.Reading().content.text.size();
    // The pages' text is 9 lines of 10 units, 88 of 11 and 61 of 12, which is 1790; the 159 breaks
    // between 160 pages add 4 each, or 636. The pages without text still have their breaks.
    QCOMPARE(units, 2426);
    // Counted alone, pages 0-79 have 1165 units and pages 80-159 have 1257, and the break between
    // them adds 4. Either half is far below 2425, so only a count over both parts can refuse the
    // document.
    limits.maxTextUnits = units - 1;
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), limits));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::TooLarge);
    // The same reader held the whole text a moment ago: a refused reading must leave none of it.
    QCOMPARE(reader.Reading().content.text.size(), 0);
    limits.maxTextUnits = units;
    // At exactly 2426 units the document is read again, so the sum over the parts counts the break
    // between them once and nothing twice.
    QVERIFY(reader.Start(file.Descriptor(), ReadOptions(), limits));
    QCOMPARE(reader.WaitForFinished(), GuardedReader::Outcome::Read);
    QCOMPARE(reader.Reading().content.text.size(), units);
}

// The class with Q_OBJECT is defined in a source file, so the output of moc has to be included
// here, after the class.
KORVATELLE_CORE_TEST_MAIN(TestGuardedReader)
#include "tst_guardedreader.moc"
