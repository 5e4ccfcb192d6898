#include "document/extract.h"
#include "pdfium/scoped.h"
#include "tests/support/fixtures.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

#include <QFile>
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
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// One page of two lines in a standard font, and one drawing a form that holds its text.
QByteArray ReportPdf()
{
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /X1 8 0 R >> >> "
        "/Contents 6 0 R >>",
        rawpdf::Stream("", "BT /F1 14 Tf 72 700 Td (Quarterly report draft) Tj ET "
                           "BT /F1 14 Tf 72 660 Td (Prepared by the office) Tj ET"),
        rawpdf::Stream("", "/X1 Do"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >>",
                       "BT /F1 14 Tf 72 700 Td (Form page text) Tj ET"),
    });
}

// The pages' own text, not the attachment's.
QString PageText(const QString& path)
{
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    QString text;
    QList<int> starts;
    if (document)
        ExtractPdfText(document.get(), text, starts);
    return text;
}

}  // namespace

class TestPatchCommand : public QObject {
    Q_OBJECT

private slots:
    void patchedPagesReadAsEdited_data();
    void patchedPagesReadAsEdited();
    void failuresExitWithTheMessageAndWriteNothing_data();
    void failuresExitWithTheMessageAndWriteNothing();

private:
    QTemporaryDir m_dir;
};

void TestPatchCommand::patchedPagesReadAsEdited_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("guarded");
    QTest::newRow("CR LF, in the reading program") << "\r\n" << true;
    QTest::newRow("LF, in the tool's own process") << "\n" << false;
}

void TestPatchCommand::patchedPagesReadAsEdited()
{
    QFETCH(QString, separator);
    QFETCH(bool, guarded);
    const QString original = fixtures::Write(m_dir.path(), QStringLiteral("report.pdf"), ReportPdf());
    const Run extracted = KorvatelleText({QStringLiteral("extract"), original});
    QCOMPARE(extracted.status, 0);
    const QString edited = QString::fromUtf8(extracted.out).replace(QStringLiteral("draft"), QStringLiteral("final"));
    const QString text = fixtures::Write(m_dir.path(), QStringLiteral("edited.txt"),
                                         QString(edited).replace(QStringLiteral("\r\n"), separator).toUtf8());
    const QString out = m_dir.filePath(QStringLiteral("out.pdf"));
    QStringList args = {QStringLiteral("patch"), original, text, out};
    if (!guarded)
        args.insert(1, QStringLiteral("--no-guard"));
    const Run run = KorvatelleText(args);
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.isEmpty());
    QVERIFY(PageText(out).contains(QStringLiteral("Quarterly report final")));
    QVERIFY(PageText(out).contains(QStringLiteral("Form page text")));
    QCOMPARE(QString::fromUtf8(KorvatelleText({QStringLiteral("extract"), out}).out), edited);
}

void TestPatchCommand::failuresExitWithTheMessageAndWriteNothing_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("message");
    QTest::newRow("text in a form") << ReportPdf() << "Form page"
                                    << "次のページはレイアウトを保って保存できませんでした: 2。\n"
                                       "これらのページも保存するには「名前を付けて保存」で新しいPDFとして保存してください。\n";
    QTest::newRow("not a PDF") << QByteArray("%PDF-1.7\nnothing") << ""
                               << "元のレイアウトでのPDF保存に失敗しました。\n";
}

void TestPatchCommand::failuresExitWithTheMessageAndWriteNothing()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, from);
    QFETCH(QString, message);
    const QString original = fixtures::Write(m_dir.path(), QStringLiteral("in.pdf"), pdf);
    QString edited = QString::fromUtf8(KorvatelleText({QStringLiteral("extract"), original}).out);
    if (!from.isEmpty())
        edited.replace(from, QStringLiteral("Changed"));
    const QString text = fixtures::Write(m_dir.path(), QStringLiteral("edited.txt"), edited.toUtf8());
    const QString out = fixtures::Write(m_dir.path(), QStringLiteral("target.pdf"), "left alone");
    const Run run = KorvatelleText({QStringLiteral("patch"), original, text, out});
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromUtf8(run.err), message);
    QFile target(out);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("left alone"));
}

KORVATELLE_CORE_TEST_MAIN(TestPatchCommand)
#include "tst_patchcommand.moc"
