/*
 * Runs the command line tool as a child process and checks that patching a PDF with an edited copy
 * of its extracted text gives a PDF that reads as the edit. The usual path is to write a PDF into
 * a temporary directory, extract its text, replace some words, pass original, text and output path
 * to patch, and read the result back. The failure cases look at exit status, error text and the
 * file at the output path instead. Where a test covers both the default mode and --no-guard, it
 * expects the same result from both.
 */
#include "document/extract.h"
#include "document/pdfreader.h"
#include "pdfium/scoped.h"
#include "tests/support/encryptedpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/formpdf.h"
#include "tests/support/memorypdf.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// What one finished run of the tool left behind. The two streams are kept apart so that a test can
// require an empty error stream while comparing the output exactly.
struct Run {
    int status;
    QByteArray out;
    QByteArray err;
};

// Starts the tool without a shell, so each list element arrives as one argument and paths with
// spaces or Japanese characters need no quoting. It blocks until the process ends or 120000 ms,
// two minutes, have passed.
Run KorvatelleText(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(KORVATELLE_TEXT_PATH), args);
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// pages pages in Helvetica, page N saying "Page N says hello".
QByteArray ManyPagesPdf(int pages)
{
    // List order gives the object numbers that the references rely on: catalog 1, page tree 2,
    // font 3. The page tree stays empty here because its kids are known only after the loop.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", {},
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    QByteArray kids;
    for (int page = 1; page <= pages; ++page) {
        // Each page adds two objects, itself and its content stream. Page 1 becomes object 4 with
        // contents 5, page 2 object 6 with contents 7, and page N object 2N + 2. Appending
        // anything else in the loop would break the /Contents reference to object + 1.
        const int object = int(objects.size()) + 1;
        kids += QByteArray::number(object) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents " + QByteArray::number(object + 1) + " 0 R >>");
        objects.append(
            rawpdf::Stream("", "BT /F1 12 Tf 72 700 Td (Page " + QByteArray::number(page) + " says hello) Tj ET"));
    }
    // Fills the slot reserved at index 1, which is object 2, the /Parent named by every page.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return rawpdf::Build(objects);
}

}  // namespace

class TestPatchCommand : public QObject {
    Q_OBJECT

private slots:
    void patchedPagesReadAsEdited_data();
    void patchedPagesReadAsEdited();
    void failuresExitWithTheMessageAndWriteNothing_data();
    void failuresExitWithTheMessageAndWriteNothing();
    void encryptedOriginalReadsWithItsPassword();
    void aLongOriginalReadInPartsIsPatchedOnEveryChangedPage();
    void formValuesAreReadAndPatchedWithFields_data();
    void formValuesAreReadAndPatchedWithFields();

private:
    // One directory serves all tests and data rows of the class, and names such as edited.txt
    // recur. Each test therefore writes its own inputs before it runs the tool.
    QTemporaryDir m_dir;
};

void TestPatchCommand::patchedPagesReadAsEdited_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("guarded");
    QTest::newRow("CR LF, in the reading program") << "\r\n" << true;
    QTest::newRow("LF, in the tool's own process") << "\n" << false;
}

// Only the text file given to patch takes the row's separator. The variable edited keeps the CR LF
// breaks of extract, so the final comparison shows that an LF file leads to the same text as a CR
// LF one.
void TestPatchCommand::patchedPagesReadAsEdited()
{
    QFETCH(QString, separator);
    QFETCH(bool, guarded);
    const QString original = fixtures::Write(m_dir.path(), QStringLiteral("report.pdf"), fixtures::ReportPdf());
    const Run extracted = KorvatelleText({QStringLiteral("extract"), original});
    QCOMPARE(extracted.status, 0);
    const QString edited = QString::fromUtf8(extracted.out).replace(QStringLiteral("draft"), QStringLiteral("final"));
    const QString text = fixtures::Write(m_dir.path(), QStringLiteral("edited.txt"),
                                         QString(edited).replace(QStringLiteral("\r\n"), separator).toUtf8());
    const QString out = m_dir.filePath(QStringLiteral("out.pdf"));
    QStringList args = {QStringLiteral("patch"), original, text, out};
    // The option goes in at index 1, directly after the subcommand and before the file names.
    if (!guarded)
        args.insert(1, QStringLiteral("--no-guard"));
    const Run run = KorvatelleText(args);
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.isEmpty());
    QVERIFY(fixtures::PageText(out).contains(QStringLiteral("Quarterly report final")));
    // This text was not edited and has to survive the patch of the other words.
    QVERIFY(fixtures::PageText(out).contains(QStringLiteral("Form page text")));
    QCOMPARE(QString::fromUtf8(KorvatelleText({QStringLiteral("extract"), out}).out), edited);
}

void TestPatchCommand::failuresExitWithTheMessageAndWriteNothing_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("message");
    // The message names page 2, so a failure has to be traced to the page holding "Form page", and
    // the expected text includes the reason and the advice that follows.
    QTest::newRow("a replacement running off the page") << fixtures::ReportPdf() << "Form page"
                                    << "次のページはレイアウトを保って保存できませんでした: 2。\n"
                                       "2 ページ: 文字がページからはみ出す\n"
                                       "これらのページも保存するには「名前を付けて保存」で新しいPDFとして保存してください。\n";
    // An empty search string means that the extracted text is passed on unedited, so the failure
    // comes from the file itself.
    QTest::newRow("not a PDF") << QByteArray("%PDF-1.7\nnothing") << ""
                               << "元のレイアウトでのPDF保存に失敗しました。\nPDFを作成できませんでした。\n";
}

void TestPatchCommand::failuresExitWithTheMessageAndWriteNothing()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, from);
    QFETCH(QString, message);
    const QString original = fixtures::Write(m_dir.path(), QStringLiteral("in.pdf"), pdf);
    // The status is not checked here because one row supplies bytes that are no complete PDF.
    QString edited = QString::fromUtf8(KorvatelleText({QStringLiteral("extract"), original}).out);
    // The guard matters: replacing an empty string would insert the W's throughout the text. For
    // the other row, 200 W's in place of a short phrase make the line too wide for the page.
    if (!from.isEmpty())
        edited.replace(from, QString(200, QLatin1Char('W')));
    const QString text = fixtures::Write(m_dir.path(), QStringLiteral("edited.txt"), edited.toUtf8());
    // The target exists beforehand with known bytes. Comparing them at the end catches a failed
    // patch that truncates, replaces or deletes the file, which a missing target could not show.
    const QString out = fixtures::Write(m_dir.path(), QStringLiteral("target.pdf"), "left alone");
    const Run run = KorvatelleText({QStringLiteral("patch"), original, text, out});
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromUtf8(run.err), message);
    QFile target(out);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("left alone"));
}

// The rewrite's reading process gets the password, and the file is written encrypted as it was:
// it opens with that password only.
void TestPatchCommand::encryptedOriginalReadsWithItsPassword()
{
    // Encrypting the fixture needs an external program, so the test is skipped rather than failed
    // without it.
    if (!encryptedpdf::Available())
        QSKIP("qpdf is not installed");
    const QByteArray pdf = encryptedpdf::Encrypt(fixtures::ReportPdf(), QStringLiteral("user"), QStringLiteral("owner"),
                                                 encryptedpdf::Cipher::Aes256);
    QVERIFY(!pdf.isEmpty());
    const QString original = fixtures::Write(m_dir.path(), QStringLiteral("locked.pdf"), pdf);
    // The file ends in a line feed while the password is just "user", so the tool has to leave the
    // line end out of the password.
    const QString password = fixtures::Write(m_dir.path(), QStringLiteral("pw"), "user\n");
    const Run extracted =
        KorvatelleText({QStringLiteral("extract"), QStringLiteral("--password-file"), password, original});
    QCOMPARE(extracted.status, 0);
    const QString edited = QString::fromUtf8(extracted.out).replace(QStringLiteral("draft"), QStringLiteral("final"));
    const QString text = fixtures::Write(m_dir.path(), QStringLiteral("edited.txt"), edited.toUtf8());
    const QString out = m_dir.filePath(QStringLiteral("saved.pdf"));
    // Both modes write to the same output path, so the second pass replaces an existing encrypted
    // file.
    for (const bool guarded : {true, false}) {
        QStringList args{QStringLiteral("patch"), QStringLiteral("--password-file"), password, original, text, out};
        if (!guarded)
            args.insert(1, QStringLiteral("--no-guard"));
        const Run run = KorvatelleText(args);
        QCOMPARE(run.status, 0);
        // Extracting without the password must fail, which shows that the patched file did not
        // lose its encryption.
        QVERIFY(KorvatelleText({QStringLiteral("extract"), out}).status != 0);
        const Run reopened =
            KorvatelleText({QStringLiteral("extract"), QStringLiteral("--password-file"), password, out});
        QCOMPARE(reopened.status, 0);
        QCOMPARE(QString::fromUtf8(reopened.out), edited);
    }
    // The loop left a good file here. It has to go first, or the last check could not tell whether
    // the run without a password wrote anything.
    QVERIFY(QFile::remove(out));
    const Run without = KorvatelleText({QStringLiteral("patch"), original, text, out});
    QCOMPARE(QString::fromUtf8(without.err), QStringLiteral("元のレイアウトでのPDF保存に失敗しました。\nPDFを作成できませんでした。\n"));
    QVERIFY(!QFile::exists(out));
}

// The original's text is read in parts, by several processes, before the save: pages at either
// end and the first of the second part all come back as edited.
void TestPatchCommand::aLongOriginalReadInPartsIsPatchedOnEveryChangedPage()
{
    const QString original = fixtures::Write(m_dir.path(), QStringLiteral("long.pdf"), ManyPagesPdf(120));
    const Run extracted = KorvatelleText({QStringLiteral("extract"), original});
    QCOMPARE(extracted.status, 0);
    QString edited = QString::fromUtf8(extracted.out);
    // The space after the number keeps the match to one page: "Page 1 says hello" is not found in
    // "Page 11 says hello" or "Page 61 says hello".
    for (const char* page : {"1", "61", "120"})
        edited.replace(QStringLiteral("Page %1 says hello").arg(QLatin1String(page)),
                       QStringLiteral("Page %1 says goodbye").arg(QLatin1String(page)));
    const QString text = fixtures::Write(m_dir.path(), QStringLiteral("edited.txt"), edited.toUtf8());
    const QString out = m_dir.filePath(QStringLiteral("long-out.pdf"));
    const Run run = KorvatelleText({QStringLiteral("patch"), original, text, out});
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.isEmpty());
    // Both sides have runs of white space reduced to single spaces, so the words and their order
    // over all 120 pages are compared, not line or page breaks.
    QCOMPARE(fixtures::PageText(out).simplified(), edited.simplified());
}

void TestPatchCommand::formValuesAreReadAndPatchedWithFields_data()
{
    QTest::addColumn<bool>("guarded");
    QTest::newRow("in the reading program") << true;
    QTest::newRow("in the tool's own process") << false;
}

// Here the edit falls on a form field's value instead of page text. Both extract and patch get
// --fields, so the text handed back has the same field lines as the text that was read.
void TestPatchCommand::formValuesAreReadAndPatchedWithFields()
{
    QFETCH(bool, guarded);
    const QString original = fixtures::Write(m_dir.path(), QStringLiteral("様式.pdf"), formpdf::FilledForm());
    QStringList extract = {QStringLiteral("extract"), QStringLiteral("--fields"), original};
    if (!guarded)
        extract.insert(1, QStringLiteral("--no-guard"));
    const Run read = KorvatelleText(extract);
    QCOMPARE(read.status, 0);
    const QString text = QString::fromUtf8(read.out);
    QVERIFY2(text.startsWith(QStringLiteral("Name: Taro Yamada\r\n")), read.out.constData());
    // Without --fields the value must be absent, which proves that the name above came from the
    // field and not from the page text.
    QVERIFY(!QString::fromUtf8(KorvatelleText({QStringLiteral("extract"), original}).out).contains(QStringLiteral("Taro")));

    // The edit is made on a copy, and it swaps a Latin name for a Japanese one, so the field must
    // also take characters its old value did not have.
    const QString edited = QString(text).replace(QStringLiteral("Taro Yamada"), QStringLiteral("山田花子"));
    const QString editedFile = fixtures::Write(m_dir.path(), QStringLiteral("edited.txt"), edited.toUtf8());
    const QString out = m_dir.filePath(QStringLiteral("記入済み.pdf"));
    QStringList patch = {QStringLiteral("patch"), QStringLiteral("--fields"), original, editedFile, out};
    if (!guarded)
        patch.insert(1, QStringLiteral("--no-guard"));
    const Run run = KorvatelleText(patch);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    MemoryPdf saved(file.readAll());
    ReadOptions options;
    // Reads in this process with attachments off and form values on, so the text compared comes
    // from the saved pages and fields themselves.
    options.readAttachment = false;
    options.formValues = true;
    QCOMPARE(ReadPdf(saved.get(), options).content.text, edited);
}

// The moc include after this line is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
KORVATELLE_CORE_TEST_MAIN(TestPatchCommand)
#include "tst_patchcommand.moc"
