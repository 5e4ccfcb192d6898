// A document's properties, read in the reading program's mode of their own: what they hold, a
// file that is no PDF, the sandbox, and the dates as they are shown.
#include "document/documentproperties.h"
#include "document/pdffile.h"
#include "engine/propertiesworker.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"
#include "tests/support/fixtures.h"
#include "tests/support/rawpdf.h"
#include "tests/support/readerrun.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 1536 << 20 is 1,610,612,736 bytes, or 1.5 GiB. Read() passes these limits to the reading; the
// sandbox test starts its process itself and passes an empty pair of braces where further settings
// could go.
const ProcessLimits kLimits{quint64(1536) << 20, 60};

// Two pages, A4 and A4 turned, in Helvetica, under an information dictionary: a Latin title, an
// author in UTF-16 (山田 花子) and two dates. The header says PDF 1.4.
QByteArray InformedPdf()
{
    // The references count on each string's place in the list: 1 is the catalog, 2 the page tree,
    // 3 and 6 the pages, 4 the content and 5 the font that both pages share, 7 the information
    // dictionary. An object inserted in the middle shifts the later numbers, so the references and
    // the trailer have to follow.
    QByteArray pdf = rawpdf::Build(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 4 0 R >>",
            rawpdf::Stream("", "BT /F1 12 Tf 72 700 Td (Quarterly report) Tj ET"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 841.89 595.28] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Title (Quarterly report) /Author <FEFF5C717530002082B15B50> /Producer (Hand press) "
            "/CreationDate (D:20240115093000+09'00') /ModDate (D:20240301Z) >>",
        },
        "/Root 1 0 R /Info 7 0 R");
    // Both headers have the same length, so no byte offset in the file moves. If the header were
    // not 1.7, nothing would be replaced and the version check for 14 would fail.
    pdf.replace("%PDF-1.7", "%PDF-1.4");
    return pdf;
}

}  // namespace

class TestPropertiesWorker : public QObject {
    Q_OBJECT

private slots:
    void readsTheDocumentsOwnEntries();
    void carriesTheEditedTextsMark();
    void fileThatIsNoPdfGivesNothing();
    void sandboxKillsTheReading_data();
    void sandboxKillsTheReading();
    void datesAsShown_data();
    void datesAsShown();

private:
    // False means either that the file could not be opened or that the reading failed; a caller
    // cannot tell which. Each call writes to the same name, doc.pdf.
    bool Read(const QByteArray& bytes, DocumentProperties& properties);
    QString Write(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir.path(), name, bytes); }

    QTemporaryDir m_dir;
};

bool TestPropertiesWorker::Read(const QByteArray& bytes, DocumentProperties& properties)
{
    PdfFile file;
    if (!file.Open(Write(QStringLiteral("doc.pdf"), bytes)))
        return false;
    // The PdfFile is a local that outlives this call, so the descriptor taken from it is still
    // there while the reading runs.
    return RunPropertiesReading(file.Descriptor(), {}, kLimits, properties);
}

void TestPropertiesWorker::readsTheDocumentsOwnEntries()
{
    DocumentProperties p;
    QVERIFY(Read(InformedPdf(), p));
    // The version is held as one number, major times ten plus minor: 1.4 gives 14.
    QCOMPARE(p.pdfVersion, 14);
    QCOMPARE(p.pageCount, 2);
    // PDFium keeps a page's box in single precision.
    QVERIFY(qAbs(p.firstPageSize.width() - 595.28) < 0.01 && qAbs(p.firstPageSize.height() - 841.89) < 0.01);
    // The second page is 841.89 by 595.28, the first one's sides swapped; that alone makes the
    // sizes differ.
    QVERIFY(p.pageSizesDiffer);
    QCOMPARE(p.title, QStringLiteral("Quarterly report"));
    // The hexadecimal string starts with the byte order mark FEFF, so its bytes are read as
    // big-endian UTF-16: 5C71 7530 are the family name, 0020 the space, 82B1 5B50 the given name.
    QCOMPARE(p.author, QStringLiteral("山田 花子"));
    QCOMPARE(p.producer, QStringLiteral("Hand press"));
    // The dictionary has a /Producer but no /Creator, so a mix-up of the two entries would show
    // here.
    QVERIFY(p.creator.isEmpty());
    // The date stays as the file writes it; turning it into readable form is left to
    // FormatPdfDate, tested below.
    QCOMPARE(p.created, QStringLiteral("D:20240115093000+09'00'"));
    QCOMPARE(p.fonts, (QList<DocumentProperties::Font>{{QStringLiteral("Helvetica"), false}}));  // once, though on two pages
    QCOMPARE(p.fontPagesRead, 2);
    // The file has no encryption dictionary, and -1 stands for that.
    QCOMPARE(p.securityRevision, -1);
    QVERIFY(!p.editText && !p.layoutMark);
}

void TestPropertiesWorker::carriesTheEditedTextsMark()
{
    DocumentProperties p;
    QVERIFY(Read(fixtures::AttachmentPdf(QStringLiteral("the text")), p));
    QVERIFY(p.editText);
    QVERIFY(!p.layoutMark);
}

void TestPropertiesWorker::fileThatIsNoPdfGivesNothing()
{
    DocumentProperties p;
    // A value the default would not have, so that a failed reading that overwrote or reset the
    // properties would be noticed.
    p.pageCount = 7;
    QVERIFY(!Read(QByteArray("PK\x03\x04 an archive, not a PDF"), p));
    QCOMPARE(p.pageCount, 7);  // left as it was
    // The encoding of empty properties, cut short by three bytes, must be refused rather than
    // decoded in part.
    QVERIFY(!DecodeProperties(EncodeProperties(DocumentProperties()).chopped(3), p));
}

void TestPropertiesWorker::sandboxKillsTheReading_data()
{
    // Each value is handed to the reading program after kSandboxProbeArgument and picks the
    // forbidden act it tries.
    QTest::addColumn<QByteArray>("probe");
    QTest::newRow("a socket") << QByteArray("socket");
    QTest::newRow("a file opened for writing") << QByteArray("write");
    QTest::newRow("running a program") << QByteArray("exec");
}

// Once the document is open, the process dies on what a reader never does.
void TestPropertiesWorker::sandboxKillsTheReading()
{
    QFETCH(QByteArray, probe);
    ::unlink("/tmp/korvatelle-sandbox-probe");
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("text.pdf"), fixtures::TextPdf())));
    ReaderProcess process;
    QVERIFY(StartReaderProcess(file.Descriptor(),
                               {kReaderArgument, kPropertiesArgument, kSandboxProbeArgument, probe.toStdString()},
                               {}, process));
    const int status = RunToEnd(process);
    // A negative number is no wait status, so it is ruled out before the macros take it apart.
    QVERIFY(status >= 0);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    // SIGSYS is the signal seccomp kills with; a crash or a kill for another reason would end in a
    // different signal and fail here.
    QCOMPARE(WTERMSIG(status), SIGSYS);
    // The attempt must also have left no trace. The unlink at the start matters for this: a file
    // left by an earlier run would make the check fail wrongly.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/korvatelle-sandbox-probe")));
}

void TestPropertiesWorker::datesAsShown_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("shown");
    QTest::newRow("with its offset") << QStringLiteral("D:20240115093000+09'00'") << QStringLiteral("2024-01-15 09:30:00 +09:00");
    QTest::newRow("universal time") << QStringLiteral("D:20240301120000Z") << QStringLiteral("2024-03-01 12:00:00 UTC");
    // Missing offset minutes are shown as zero, so -05 becomes -05:00.
    QTest::newRow("offset without minutes") << QStringLiteral("D:19991231235959-05") << QStringLiteral("1999-12-31 23:59:59 -05:00");
    // Parts left out take their lowest value: month and day become 01, the time midnight. With no
    // offset given, none is shown.
    QTest::newRow("the year alone") << QStringLiteral("D:2024") << QStringLiteral("2024-01-01 00:00:00");
    QTest::newRow("without the D: prefix") << QStringLiteral("20240115") << QStringLiteral("2024-01-15 00:00:00");
    // Text that cannot be read as a date comes back unchanged, so the user still sees what the
    // file says.
    QTest::newRow("no PDF date: as it is") << QStringLiteral("last Tuesday") << QStringLiteral("last Tuesday");
    QTest::newRow("empty") << QString() << QString();
}

void TestPropertiesWorker::datesAsShown()
{
    QFETCH(QString, date);
    QFETCH(QString, shown);
    QCOMPARE(FormatPdfDate(date), shown);
}

KORVATELLE_CORE_TEST_MAIN(TestPropertiesWorker)
#include "tst_propertiesworker.moc"
