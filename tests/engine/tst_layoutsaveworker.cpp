#include "document/extract.h"
#include "engine/layoutsaveworker.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "engine/readerprocess.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"
#include "pdfium/scoped.h"
#include "tests/support/fixtures.h"
#include "tests/support/readerrun.h"
#include "tests/support/testmain.h"
#include "tests/support/withoutseccomp.h"
#include "writer/writetextpdf.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

class TestLayoutSaveWorker : public QObject {
    Q_OBJECT

private slots:
    void theSaveRunsConfined_data();
    void theSaveRunsConfined();
    void aSaveThatCannotBeConfinedWritesNothing();
    void aFallbackFontOutsideTheFontFoldersIsReadBeforehand();
    void theOpenedTextGoesAlongAndSparesUntouchedPages();

private:
    QString Write(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir.path(), name, bytes); }

    QTemporaryDir m_dir;
};

void TestLayoutSaveWorker::theSaveRunsConfined_data()
{
    QTest::addColumn<QByteArray>("probe");
    QTest::newRow("a socket") << QByteArray("socket");
    QTest::newRow("a file opened for writing") << QByteArray("write");
    QTest::newRow("running a program") << QByteArray("exec");
}

// Once the document is open, the save's process dies on what the save never does, as the
// reading's does.
void TestLayoutSaveWorker::theSaveRunsConfined()
{
    QFETCH(QByteArray, probe);
    ::unlink("/tmp/korvatelle-sandbox-probe");
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("report.pdf"), fixtures::ReportPdf())));
    const QString text = Write(QStringLiteral("edited.txt"), "Quarterly report final");
    ReaderProcess process;
    QVERIFY(StartReaderProcess(file.Descriptor(),
                               {kReaderArgument, kLayoutSaveArgument, QFile::encodeName(text).toStdString(),
                                kSandboxProbeArgument, probe.toStdString()},
                               {}, process));
    const int status = RunToEnd(process);
    QVERIFY(status >= 0);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    QCOMPARE(WTERMSIG(status), SIGSYS);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/korvatelle-sandbox-probe")));
}

// On a kernel that refuses the sandbox the save's process parses nothing and the save fails.
void TestLayoutSaveWorker::aSaveThatCannotBeConfinedWritesNothing()
{
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("report.pdf"), fixtures::ReportPdf())));
    LayoutSaveRequest request;
    request.pdfDescriptor = file.Descriptor();
    request.editedText = QStringLiteral("Quarterly report final");
    QByteArray pdf;
    UseReaderProgram(WithoutSeccompProgram());
    const LayoutSaveResult result = RunLayoutSave(request, pdf);
    UseReaderProgram(QString());
    QCOMPARE(result.status, LayoutSaveStatus::Failed);
    QVERIFY(pdf.isEmpty());
}

// The confined process may read beneath the font folders only: a fallback font elsewhere (a
// test's, or one the user chose) is read before it is confined.
void TestLayoutSaveWorker::aFallbackFontOutsideTheFontFoldersIsReadBeforehand()
{
    QFile mincho(MinchoFont().path);
    if (!mincho.open(QIODevice::ReadOnly))
        QSKIP("no Mincho font is installed");
    const QString font = Write(QStringLiteral("fallback.ttf"), mincho.readAll());
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("report.pdf"), fixtures::ReportPdf())));
    const QString original = fixtures::PageText(Write(QStringLiteral("again.pdf"), fixtures::ReportPdf()));
    QVERIFY(original.contains(QStringLiteral("draft")));

    LayoutSaveRequest request;
    request.pdfDescriptor = file.Descriptor();
    // Japanese that the standard font cannot draw: only the fallback font can.
    request.editedText = QString(original).replace(QStringLiteral("draft"), QStringLiteral("草案"));
    request.fallbackFontPath = font;
    QByteArray pdf;
    const LayoutSaveResult result = RunLayoutSave(request, pdf);
    QCOMPARE(result.status, LayoutSaveStatus::Saved);
    QVERIFY(fixtures::PageText(Write(QStringLiteral("saved.pdf"), pdf)).contains(QStringLiteral("草案")));
}

// The window hands the text it opened with beside the edited one; the worker then reads only the
// page the edit changes. Page 2, said here to hold a long Japanese line (which would run off the
// page), is left as it is: had it been read, the save would have been refused.
void TestLayoutSaveWorker::theOpenedTextGoesAlongAndSparesUntouchedPages()
{
    PdfFile file;
    QVERIFY(file.Open(Write(QStringLiteral("report.pdf"), fixtures::ReportPdf())));
    ScopedPdfDocument document = file.LoadDocument();
    const PdfReading reading = ReadPdf(document.get());
    QCOMPARE(reading.content.pageStarts.size(), 2);
    const QString opened =
        reading.content.text.left(reading.content.pageStarts.at(1)) + QString(200, QChar(u'帳'));

    LayoutSaveRequest request;
    request.pdfDescriptor = file.Descriptor();
    request.openedText = opened;
    request.openedPageStarts = reading.content.pageStarts;
    request.editedText = QString(opened).replace(QStringLiteral("draft"), QStringLiteral("final"));
    QByteArray pdf;
    const LayoutSaveResult result = RunLayoutSave(request, pdf);
    QCOMPARE(result.status, LayoutSaveStatus::Saved);
    QCOMPARE(result.changedPages, 1);
    QVERIFY(fixtures::PageText(Write(QStringLiteral("saved.pdf"), pdf)).contains(QStringLiteral("report final")));

    request.openedText.clear();
    request.openedPageStarts.clear();
    QCOMPARE(RunLayoutSave(request, pdf).status, LayoutSaveStatus::Refused);
}

KORVATELLE_CORE_TEST_MAIN(TestLayoutSaveWorker)
#include "tst_layoutsaveworker.moc"
