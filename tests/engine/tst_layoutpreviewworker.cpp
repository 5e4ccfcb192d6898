#include "document/extract.h"
#include "document/pdffile.h"
#include "engine/layoutpreviewclient.h"
#include "engine/layoutpreviewworker.h"
#include "engine/readerprocess.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "tests/support/fixtures.h"
#include "tests/support/readerrun.h"
#include "tests/support/testmain.h"
#include "writer/writetextpdf.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>

Q_DECLARE_METATYPE(LayoutPreviewClient::Result)

class TestLayoutPreviewWorker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void thePreviewRunsConfined();
    void aPageIsDrawnAsTheSaveWouldWriteIt();
    void anAnswerThatANewerRequestFollowsIsDropped();
    void aRareCharacterIsSetInItsFontWhileConfined();
    void aDocumentThatTakesItsProcessDownTwiceIsGivenUp();
    void aRequestToAProcessThatDiedFailsAndTheNextStartsAnother();

private:
    QString Write(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir.path(), name, bytes); }
    // The client on the report, with the text it opens with.
    bool Start(LayoutPreviewClient& client);

    QTemporaryDir m_dir;
    PdfFile m_file;
    QString m_opened;
    QList<int> m_openedStarts;
};

void TestLayoutPreviewWorker::initTestCase()
{
    qRegisterMetaType<LayoutPreviewClient::Result>();
    QVERIFY(m_file.Open(Write(QStringLiteral("report.pdf"), fixtures::ReportPdf())));
    PdfiumLibrary library;
    const QByteArray pdf = fixtures::ReportPdf();
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    ExtractPdfText(document.get(), m_opened, m_openedStarts);
    QVERIFY(m_opened.contains(QStringLiteral("Quarterly report draft")));
}

bool TestLayoutPreviewWorker::Start(LayoutPreviewClient& client)
{
    LayoutSaveRequest setup;
    setup.pdfDescriptor = m_file.Descriptor();
    setup.openedText = m_opened;
    setup.openedPageStarts = m_openedStarts;
    return client.Start(setup);
}

// Once the document is open, the preview's process dies on what a preview never does.
void TestLayoutPreviewWorker::thePreviewRunsConfined()
{
    const QString text = Write(QStringLiteral("opened.txt"), "0\n");
    ReaderProcess process;
    QVERIFY(StartReaderProcess(m_file.Descriptor(),
                               {kReaderArgument, kLayoutPreviewArgument, QFile::encodeName(text).toStdString(),
                                kSandboxProbeArgument, "socket"},
                               {}, process));
    const int status = RunToEnd(process);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    QCOMPARE(WTERMSIG(status), SIGSYS);
}

void TestLayoutPreviewWorker::aPageIsDrawnAsTheSaveWouldWriteIt()
{
    LayoutPreviewClient client;
    QVERIFY(Start(client));
    QSignalSpy previewed(&client, &LayoutPreviewClient::previewed);
    client.Request(QString(m_opened).replace(QStringLiteral("draft"), QStringLiteral("final")), 0, QSize(300, 400), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(previewed.size(), 1, 20000);
    const auto result = previewed.at(0).at(0).value<LayoutPreviewClient::Result>();
    QCOMPARE(result.status, LayoutSaveStatus::Saved);
    QVERIFY(result.changed);
    QVERIFY(!result.size.isEmpty());
    QCOMPARE(result.pixels.size(), qsizetype(result.stride) * result.size.height());
    // "draft" stood at the end of the first line, near the top of the page.
    QVERIFY(!result.changedBoxes.isEmpty());
    for (const QRectF& box : result.changedBoxes)
        QVERIFY2(box.top() < result.pageHeight / 2 && box.left() > 72, qPrintable(QString::number(box.top())));

    // The untouched text leaves the page as it was, unmarked.
    client.Request(m_opened, 0, QSize(300, 400), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(previewed.size(), 2, 20000);
    const auto unchanged = previewed.at(1).at(0).value<LayoutPreviewClient::Result>();
    QVERIFY(!unchanged.changed);
    QVERIFY(unchanged.changedBoxes.isEmpty());
    QVERIFY(unchanged.pixels != result.pixels);
}

// The first request goes out at once; the two after it wait, the last replacing the second. The
// first's answer comes when the third waits: it is dropped, and only the third's is given.
void TestLayoutPreviewWorker::anAnswerThatANewerRequestFollowsIsDropped()
{
    LayoutPreviewClient client;
    QVERIFY(Start(client));
    QSignalSpy previewed(&client, &LayoutPreviewClient::previewed);
    QSignalSpy failed(&client, &LayoutPreviewClient::failed);
    QTRY_VERIFY_WITH_TIMEOUT(client.IsReady(), 20000);
    client.Request(QString(m_opened).replace(QStringLiteral("draft"), QStringLiteral("final")), 0, QSize(300, 400), 1.0);
    QVERIFY(client.InFlight());
    client.Request(QString(m_opened).replace(QStringLiteral("office"), QStringLiteral("board")), 0, QSize(300, 400), 1.0);
    client.Request(m_opened, 1, QSize(300, 400), 1.0);
    QVERIFY(client.HasWaiting());
    QCOMPARE(client.RequestsSent(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(previewed.size(), 1, 20000);
    QCOMPARE(client.RequestsSent(), 2);
    QCOMPARE(client.AnswersDropped(), 1);
    QCOMPARE(previewed.at(0).at(0).value<LayoutPreviewClient::Result>().page, 1);
    QVERIFY(failed.isEmpty());
}

// The font for characters beyond IPA Mincho is read from its font folder once a text needs it,
// after the process is confined.
void TestLayoutPreviewWorker::aRareCharacterIsSetInItsFontWhileConfined()
{
    if (!QFile::exists(MinchoFont().fallbackPath))
        QSKIP("IPAmj Mincho is not installed");
    LayoutPreviewClient client;
    QVERIFY(Start(client));
    QSignalSpy previewed(&client, &LayoutPreviewClient::previewed);
    QSignalSpy failed(&client, &LayoutPreviewClient::failed);
    client.Request(QString(m_opened).replace(QStringLiteral("draft"), QStringLiteral("𠮷野")), 0, QSize(300, 400), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!previewed.isEmpty() || !failed.isEmpty(), 20000);
    QVERIFY(failed.isEmpty());
    const auto result = previewed.at(0).at(0).value<LayoutPreviewClient::Result>();
    QCOMPARE(result.status, LayoutSaveStatus::Saved);
    QVERIFY(!result.changedBoxes.isEmpty());
}

// A process that runs out of room dies before it answers; a second one is started for the next
// request, and after its death no third.
void TestLayoutPreviewWorker::aDocumentThatTakesItsProcessDownTwiceIsGivenUp()
{
    if (SanitizerBuild())
        QSKIP("the address-space limit does not apply under the sanitizers");
    LayoutPreviewClient client;
    LayoutSaveRequest setup;
    setup.pdfDescriptor = m_file.Descriptor();
    setup.openedText = m_opened;
    setup.openedPageStarts = m_openedStarts;
    setup.limits.addressSpaceBytes = quint64(16) << 20;  // too little to map the libraries
    QVERIFY(client.Start(setup));
    QSignalSpy failed(&client, &LayoutPreviewClient::failed);
    QSignalSpy previewed(&client, &LayoutPreviewClient::previewed);
    for (int round = 1; round <= 3; ++round) {
        client.Request(m_opened, 0, QSize(300, 400), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), round, 20000);
    }
    QCOMPARE(client.ProcessesStarted(), 2);
    QVERIFY(previewed.isEmpty());
}

// The request is sent before the window has heard of the death: it fails, and the window lives.
void TestLayoutPreviewWorker::aRequestToAProcessThatDiedFailsAndTheNextStartsAnother()
{
    LayoutPreviewClient client;
    QVERIFY(Start(client));
    QTRY_VERIFY_WITH_TIMEOUT(client.IsReady(), 20000);
    QSignalSpy failed(&client, &LayoutPreviewClient::failed);
    QSignalSpy previewed(&client, &LayoutPreviewClient::previewed);
    const int pid = client.ProcessId();
    QCOMPARE(::kill(pid, SIGKILL), 0);
    siginfo_t info{};
    QCOMPARE(::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT), 0);  // dead, not yet collected
    client.Request(m_opened, 0, QSize(300, 400), 1.0);
    QCOMPARE(failed.size(), 1);
    client.Request(m_opened, 0, QSize(300, 400), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(previewed.size(), 1, 20000);
    QCOMPARE(client.ProcessesStarted(), 2);
}

KORVATELLE_CORE_TEST_MAIN(TestLayoutPreviewWorker)
#include "tst_layoutpreviewworker.moc"
