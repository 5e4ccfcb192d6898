#include "tests/support/fixtures.h"
#include "tests/support/testmain.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Run {
    int status;
    QByteArray out;
    QByteArray err;
};

Run KorvatelleText(const QStringList& args)
{
    QProcess process;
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
    void verticalColumnsOnRequest();
    void unopenableFile();

private:
    QTemporaryDir m_dir;
};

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

void TestKorvatelleText::verticalColumnsOnRequest()
{
    const QByteArray pdf = fixtures::MixedDirectionPdf();
    if (pdf.isEmpty())
        QSKIP("The Mincho font file of the fixtures is not installed");
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("縦書き.pdf"), pdf);
    const Run columns = KorvatelleText({QStringLiteral("extract"), QStringLiteral("--vertical"), path});
    QCOMPARE(columns.status, 0);
    QCOMPARE(QString::fromUtf8(columns.out),
             QStringLiteral("冬の町\r\n\r\n町の東に小さな川がある。\r\n川沿いの道を歩くと、\r\n古い橋が見えてくる。\r\n\r\n"
                            "二ページ目は横書きです。\r\n二行目の文。"));
    const Run lines = KorvatelleText({QStringLiteral("extract"), path});
    QVERIFY(QString::fromUtf8(lines.out).startsWith(QStringLiteral("冬の町\r\n\r\n古川町\r\n")));
    const Run described = KorvatelleText({QStringLiteral("info"), QStringLiteral("--vertical"), path});
    QCOMPARE(QString::fromUtf8(described.out), QStringLiteral("state=text pages=2 source=extraction\n"));

    const Run missingFile = KorvatelleText({QStringLiteral("extract"), QStringLiteral("--vertical")});
    QCOMPARE(missingFile.status, 2);
    QVERIFY(missingFile.err.startsWith("usage: "));
}

void TestKorvatelleText::unopenableFile()
{
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("broken.pdf"), "%PDF-1.7\nnothing");
    for (const QString& command : {QStringLiteral("extract"), QStringLiteral("info")}) {
        const Run run = KorvatelleText({command, path});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("PDFを開けませんでした。\n"));
    }
}

KORVATELLE_CORE_TEST_MAIN(TestKorvatelleText)
#include "tst_korvatelle_text.moc"
