/*
 * Runs the program at KORVATELLE_TEXT_PATH as a separate process and checks its extract, info and
 * ocr commands from outside. Each test writes a PDF into a temporary folder, passes its path
 * through KorvatelleText and compares the captured exit code and streams, decoded as UTF-8.
 * Success is exit code 0 with the result on standard output; the failures tried here give exit
 * code 1, a message on standard error and nothing on standard output.
 */
#include "tests/support/fixtures.h"
#include "tests/support/scans.h"
#include "tests/support/testmain.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Run {
    int status;
    QByteArray out;
    QByteArray err;
};

// The arguments go over as a list with no shell between, so a path with spaces needs no quoting.
// The exit code and the streams are read after the wait, once the process has had up to 60 seconds
// to end.
Run KorvatelleText(const QStringList& args, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVATELLE_TEXT_PATH), args);
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

class TestKorvatelleText : public QObject {
    Q_OBJECT

private slots:
    void extractAndInfo_data();
    void extractAndInfo();
    void unopenableFile();
    void ocrPrintsTheRecognisedPages();
    void ocrWithoutRecognitionData();

private:
    QTemporaryDir m_dir;
};

// Pages are joined by CR LF twice with nothing after the last one, while info ends its line with
// LF. The image row expects empty text and still exit code 0.
void TestKorvatelleText::extractAndInfo_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("info");
    QTest::newRow("text") << fixtures::TextPdf() << QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page")
                          << QStringLiteral("state=text pages=2 source=extraction\n");
    QTest::newRow("split") << fixtures::SplitPdf() << QStringLiteral("Caption\r\n\r\nBody")
                           << QStringLiteral("state=split pages=2 source=extraction\n");
    QTest::newRow("image") << fixtures::ImagePdf() << QString() << QStringLiteral("state=image pages=2 source=extraction\n");
    // A lone LF and a lone CR both come out as CR LF, so "a LF b CR c" becomes "a CR LF b CR LF c"
    // in each of the 30 repeats.
    QTest::newRow("attachment") << fixtures::AttachmentPdf(QStringLiteral("a\nb\rc").repeated(30))
                                << QStringLiteral("a\r\nb\r\nc").repeated(30)
                                << QStringLiteral("state=text pages=1 source=attachment\n");
}

void TestKorvatelleText::extractAndInfo()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, text);
    QFETCH(QString, info);
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("名前 付き.pdf"), pdf);
    const Run extract = KorvatelleText({QStringLiteral("extract"), path});
    QCOMPARE(extract.status, 0);
    QCOMPARE(QString::fromUtf8(extract.out), text);
    const Run described = KorvatelleText({QStringLiteral("info"), path});
    QCOMPARE(described.status, 0);
    QCOMPARE(QString::fromUtf8(described.out), info);
}

void TestKorvatelleText::unopenableFile()
{
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("broken.pdf"), "%PDF-1.7\nnothing");
    for (const QString& command : {QStringLiteral("extract"), QStringLiteral("info"), QStringLiteral("ocr")}) {
        const Run run = KorvatelleText({command, path});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("PDFを開けませんでした。\n"));
    }
}

void TestKorvatelleText::ocrPrintsTheRecognisedPages()
{
    const scans::TextPage first = {QStringLiteral("今日の会議は午後三時からです。"), 12.0, false, 400, 160};
    const scans::TextPage second = {QStringLiteral("資料はPDFで配ります。"), 12.0, false, 400, 160};
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("走査 済み.pdf"), scans::Scan({first, second}));
    const Run run = KorvatelleText({QStringLiteral("ocr"), path});
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.isEmpty());
    const QStringList pages = QString::fromUtf8(run.out).split(QStringLiteral("\r\n\r\n"));
    // A failed comparison leaves the function, so at(1) below is not reached with fewer than two
    // pages.
    QCOMPARE(pages.size(), 2);
    QVERIFY2(scans::CharacterErrorRate(first.text, pages.at(0)) < 0.1, run.out.constData());
    QVERIFY2(scans::CharacterErrorRate(second.text, pages.at(1)) < 0.1, run.out.constData());
}

void TestKorvatelleText::ocrWithoutRecognitionData()
{
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("scan.pdf"), fixtures::ImagePdf());
    QTemporaryDir empty;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tesseract looks for its language data under this variable; an empty folder there hides an
    // installed copy from the child process alone.
    environment.insert(QStringLiteral("TESSDATA_PREFIX"), empty.path());
    const Run run = KorvatelleText({QStringLiteral("ocr"), path}, environment);
    QCOMPARE(run.status, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("文字認識のデータが見つかりません。\n"));
}

KORVATELLE_CORE_TEST_MAIN(TestKorvatelleText)
#include "tst_korvatelle_text.moc"
