/*
 * Runs the command-line tool as a child process and checks its exit status, standard output and
 * standard error. A _data function lists the cases; its test writes the input into the shared
 * folder, runs the tool, mostly through one of the Run helpers, and compares. Status 0 is success,
 * 1 a run that failed, 2 a usage error. Several tests run again with --no-guard, so that reading
 * in the tool's own process must give the same result as the guarded reading. Cases that need a
 * certain font, qpdf or a user other than root are skipped or left out without them.
 */
#include "engine/guardedreader.h"
#include "tests/support/encryptedpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/hostilepdf.h"
#include "tests/support/scans.h"
#include "tests/support/testmain.h"
#include "tests/support/withoutseccomp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// The streams stay undecoded bytes: out can be a whole PDF, and the CR LF line ends of a text are
// part of what is compared.
struct Run {
    int status;
    QByteArray out;
    QByteArray err;
};

// The environment defaults to a copy of the test's own; ocrWithoutRecognitionData() passes a
// changed one.
Run KorvatelleText(const QStringList& args, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVATELLE_TEXT_PATH), args);
    // Four minutes, the limit craftedFiles() also checks by its own clock: a run cut off here has
    // used up that time, so the check there fails.
    process.waitForFinished(240000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the tool with input on its standard input.
Run KorvatelleTextFed(const QStringList& args, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral(KORVATELLE_TEXT_PATH), args);
    process.write(input);
    // Gives the tool its end of input once the written bytes have gone out; without it, a tool
    // reading to the end would go on waiting. With empty input the stream ends at once.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the tool through the shell, whose printf makes the bytes of a name that is not UTF-8.
Run KorvatelleTextShell(const QString& script)
{
    QProcess process;
    // The argument after the script becomes the shell's $0, so a script calls the tool as "$0" and
    // its path needs no quoting inside the script text.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral(KORVATELLE_TEXT_PATH)});
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

// Qt Test finds the tests as private slots, runs them in the order declared, and runs a slot with
// a _data partner once for each row. A new test must therefore be declared among the slots to run
// at all.
class TestKorvatelleText : public QObject {
    Q_OBJECT

private slots:
    void extractAndInfo_data();
    void extractAndInfo();
    void columnsOnRequest_data();
    void columnsOnRequest();
    void unopenableFiles_data();
    void unopenableFiles();
    void kernelWithoutSeccomp();
    void passwordFile_data();
    void passwordFile();
    void ocrPrintsTheRecognisedPages();
    void ocrWritesTheScanWithItsTextLayer();
    void ocrWithoutRecognitionData();
    void craftedFiles_data();
    void craftedFiles();
    void nameThatIsNotUtf8();
    void helpVersionAndUsage_data();
    void helpVersionAndUsage();
    void readsStandardInput_data();
    void readsStandardInput();
    void writesThroughStandardStreams_data();
    void writesThroughStandardStreams();

private:
    // One folder for the whole run, removed with the object. Names such as locked.pdf and scan.pdf
    // serve several tests, so a test writes its input before reading it. Nothing may create
    // missing.pdf or a folder named missing here: two failure cases rely on their absence.
    QTemporaryDir m_dir;
};

// The expected text is compared whole: lines end in CR LF and a blank line parts the pages. The
// info line names the state, the page count and where the text came from.
void TestKorvatelleText::extractAndInfo_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("info");
    QTest::newRow("text") << fixtures::TextPdf() << QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page")
                          << QStringLiteral("state=text pages=2 source=extraction\n");
    QTest::newRow("split") << fixtures::SplitPdf() << QStringLiteral("Caption\r\n\r\nBody")
                           << QStringLiteral("state=split pages=2 source=extraction\n");
    // Pages without text are no error: extract succeeds and prints nothing.
    QTest::newRow("image") << fixtures::ImagePdf() << QString() << QStringLiteral("state=image pages=2 source=extraction\n");
    // The attached text mixes LF and CR, and both come out as CR LF. The copies are joined without
    // a break, so the c of one and the a of the next share a line: 30 copies with 2 breaks each
    // give 60 breaks.
    QTest::newRow("attachment") << fixtures::AttachmentPdf(QStringLiteral("a\nb\rc").repeated(30))
                                << QStringLiteral("a\r\nb\r\nc").repeated(30)
                                << QStringLiteral("state=text pages=1 source=attachment\n");
}

void TestKorvatelleText::extractAndInfo()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, text);
    QFETCH(QString, info);
    // The space and the Japanese characters in the name check that the path reaches the tool
    // whole.
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("名前 付き.pdf"), pdf);
    const Run extract = KorvatelleText({QStringLiteral("extract"), path});
    QCOMPARE(extract.status, 0);
    QCOMPARE(QString::fromUtf8(extract.out), text);
    const Run described = KorvatelleText({QStringLiteral("info"), path});
    QCOMPARE(described.status, 0);
    QCOMPARE(QString::fromUtf8(described.out), info);
}

// The columns value is the exact output with the flag; linesStart is just the beginning of the
// output without it, where the page is read line by line across its columns.
void TestKorvatelleText::columnsOnRequest_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("linesStart");

    // The first page's body stands in three vertical columns, read from the right. Read across
    // instead, its first row takes the top character of each column from the left, 古, 川, 町, which
    // is the 古川町 of linesStart. The second page is horizontal and must keep its line order under
    // either flag.
    const QString mixed = QStringLiteral("冬の町\r\n\r\n町の東に小さな川がある。\r\n川沿いの道を歩くと、\r\n古い橋が見えてくる。\r\n\r\n"
                                         "二ページ目は横書きです。\r\n二行目の文。");
    QTest::newRow("--vertical, a vertical page and a horizontal one")
        << QStringLiteral("--vertical") << fixtures::MixedDirectionPdf() << mixed << QStringLiteral("冬の町\r\n\r\n古川町\r\n");
    QTest::newRow("--columns, a vertical page and a horizontal one")
        << QStringLiteral("--columns") << fixtures::MixedDirectionPdf() << mixed << QStringLiteral("冬の町\r\n\r\n古川町\r\n");
    // Without the flag, the first line of the left column runs straight into that of the right
    // one, as in 上から下右の段.
    QTest::newRow("--columns, a page in two columns")
        << QStringLiteral("--columns") << fixtures::TwoColumnPdf() << fixtures::TwoColumnText()
        << QStringLiteral("二段組みの報告\r\n\r\n左の段の一行目です。左の段は上から下右の段の一行目です。");
}

void TestKorvatelleText::columnsOnRequest()
{
    QFETCH(QString, flag);
    QFETCH(QByteArray, pdf);
    QFETCH(QString, columns);
    QFETCH(QString, linesStart);
    if (pdf.isEmpty())
        QSKIP("The Mincho font file of the fixtures is not installed");
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("段組み.pdf"), pdf);
    const Run read = KorvatelleText({QStringLiteral("extract"), flag, path});
    QCOMPARE(read.status, 0);
    QCOMPARE(QString::fromUtf8(read.out), columns);
    // The guarded reading passes the option on: read in this process, the text is the same.
    const Run unguarded = KorvatelleText({QStringLiteral("extract"), QStringLiteral("--no-guard"), flag, path});
    QCOMPARE(unguarded.status, 0);
    QCOMPARE(unguarded.out, read.out);
    // The same file without the flag, which shows that the order above comes from the option and
    // not from the PDF.
    const Run lines = KorvatelleText({QStringLiteral("extract"), path});
    QVERIFY2(QString::fromUtf8(lines.out).startsWith(linesStart), lines.out.constData());
    // The info command takes the flag too. The page count is left open, as it differs between the
    // rows.
    const Run described = KorvatelleText({QStringLiteral("info"), flag, path});
    QVERIFY(QString::fromUtf8(described.out).startsWith(QStringLiteral("state=text pages=")));

    // With no path after it, the flag must not be taken for the file name.
    const Run missingFile = KorvatelleText({QStringLiteral("extract"), flag});
    QCOMPARE(missingFile.status, 2);
    QVERIFY(missingFile.err.startsWith("usage: "));
}

// Where the kernel cannot confine the reading, nothing is read unless --no-sandbox says so.
void TestKorvatelleText::kernelWithoutSeccomp()
{
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("plain.pdf"), fixtures::TextPdf());
    QProcess process;
    // The launcher runs its first argument as a program when that begins with a slash, and
    // otherwise starts the reading program, so the tool's path has to be absolute. Its filter
    // stays in force in the tool and in the processes the tool starts.
    process.start(WithoutSeccompProgram(), {QStringLiteral(KORVATELLE_TEXT_PATH), QStringLiteral("extract"), path});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    // Empty output shows that the refusal came before any text was printed.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("PDFを安全に開けませんでした。\n"
                            "このシステムでは読み込むプロセスをサンドボックスに入れられません（seccompが使えません）。\n"));
    // The same file under the same launcher, so the option alone makes the difference. The process
    // object can be started again because the first run has finished.
    process.start(WithoutSeccompProgram(),
                  {QStringLiteral(KORVATELLE_TEXT_PATH), QStringLiteral("extract"), QStringLiteral("--no-sandbox"), path});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page"));
}

// The reason is the second line of the error message; the first is the same for all rows.
void TestKorvatelleText::unopenableFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");  // null: the name is a folder, or nothing
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    const QString damaged = QStringLiteral("PDFファイルではないか、壊れています。");
    QTest::newRow("damaged") << QByteArray("%PDF-1.7\nnothing") << QStringLiteral("broken.pdf") << damaged;
    QTest::newRow("not a PDF") << QByteArray("PK\x03\x04 a zip") << QStringLiteral("archive.pdf") << damaged;
    // An empty literal gives a QByteArray that is empty but not null, so this row writes a file of
    // no bytes, while the null of the next two rows writes none.
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("empty.pdf") << QStringLiteral("ファイルが空です。");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("missing.pdf") << QStringLiteral("ファイルが見つかりません。");
    QTest::newRow("folder") << QByteArray() << QStringLiteral("folder.pdf") << QStringLiteral("通常のファイルではありません。");
    QTest::newRow("password, none given") << fixtures::PasswordPdf() << QStringLiteral("locked.pdf")
                                          << QStringLiteral("パスワードで保護されています。");
    // Root reads whatever the permission bits say, and the tool runs as the test does.
    if (::geteuid() != 0)
        QTest::newRow("no permission to read") << fixtures::TextPdf() << QStringLiteral("unreadable.pdf")
                                               << QStringLiteral("読み取る権限がありません。");
}

void TestKorvatelleText::unopenableFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QString path = QDir(m_dir.path()).filePath(name);
    // A null bytes value with another name falls through both branches, leaving path pointing at
    // nothing: that is the missing row.
    if (name == QLatin1String("folder.pdf"))
        QDir(m_dir.path()).mkdir(name);
    else if (!bytes.isNull())
        path = fixtures::Write(m_dir.path(), name, bytes);
    // Write permission alone remains for the owner, so opening the file to read it fails. This has
    // to follow the writing above.
    if (name == QLatin1String("unreadable.pdf"))
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    const QString expected = QStringLiteral("PDFを開けませんでした。\n") + reason + u'\n';
    // Three commands, guarded and not, make six runs a row. The message is the same in all of
    // them, so ocr too has to fail at opening, before any recognition.
    for (const QString& command : {QStringLiteral("extract"), QStringLiteral("info"), QStringLiteral("ocr")}) {
        for (const bool guarded : {true, false}) {
            QStringList args{command, path};
            // Position 1 is between the command and the path.
            if (!guarded)
                args.insert(1, QStringLiteral("--no-guard"));
            const Run run = KorvatelleText(args);
            QCOMPARE(run.status, 1);
            QVERIFY(run.out.isEmpty());
            QCOMPARE(QString::fromUtf8(run.err), expected);
        }
    }
}

// The cipher travels as an int and is turned back into the enum in passwordFile(). The password
// bytes are the file's exact content, line end included, since the rows also check how that end is
// treated.
void TestKorvatelleText::passwordFile_data()
{
    QTest::addColumn<int>("cipher");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QByteArray>("passwordFile");  // null: no --password-file
    QTest::addColumn<bool>("fromInput");
    QTest::addColumn<QString>("reason");  // empty: opens
    const int rc4 = int(encryptedpdf::Cipher::Rc4);
    const int aes256 = int(encryptedpdf::Cipher::Aes256);
    const QString wrong = QStringLiteral("パスワードが違います。");
    const QString needed = QStringLiteral("パスワードで保護されています。");
    // The line end is not part of the password; the next row shows that it may also be absent.
    QTest::newRow("RC4, right") << rc4 << "開け胡麻" << "owner" << QByteArray("開け胡麻\n") << false << QString();
    QTest::newRow("RC4, the owner's") << rc4 << "user" << "owner" << QByteArray("owner") << false << QString();
    QTest::newRow("RC4, wrong") << rc4 << "user" << "owner" << QByteArray("used\n") << false << wrong;
    QTest::newRow("RC4, none") << rc4 << "user" << "owner" << QByteArray() << false << needed;
    // CR LF counts as one line end, so no CR is left on the password.
    QTest::newRow("AES-256, right, CR LF") << aes256 << "開け胡麻" << "owner" << QByteArray("開け胡麻\r\n") << false << QString();
    QTest::newRow("AES-256, right, standard input") << aes256 << "user" << "owner" << QByteArray("user\n") << true << QString();
    // One line end is dropped, not two: what remains is user followed by a line feed, which does
    // not match.
    QTest::newRow("AES-256, wrong") << aes256 << "user" << "owner" << QByteArray("user\n\n") << false << wrong;
    // An empty file is a password that was given and is wrong, unlike the null of the RC4 row
    // above, where none was given and the message says the file is protected.
    QTest::newRow("AES-256, empty file") << aes256 << "user" << "owner" << QByteArray("") << false << wrong;
    // An empty user password opens it without one, and so does an empty owner password.
    QTest::newRow("AES-256, empty user password") << aes256 << "" << "owner" << QByteArray() << false << QString();
    QTest::newRow("AES-256, empty owner password") << aes256 << "user" << "" << QByteArray() << false << QString();
    QTest::newRow("AES-256, empty owner password, the user's") << aes256 << "user" << "" << QByteArray("user") << false << QString();
}

// The text of an encrypted PDF comes out as from the same file unencrypted, guarded or not.
void TestKorvatelleText::passwordFile()
{
    QFETCH(int, cipher);
    QFETCH(QString, user);
    QFETCH(QString, owner);
    QFETCH(QByteArray, passwordFile);
    QFETCH(bool, fromInput);
    QFETCH(QString, reason);
    // The encrypted fixtures are made with qpdf, so without it there is nothing to open.
    if (!encryptedpdf::Available())
        QSKIP("qpdf is not installed");
    const QByteArray pdf = encryptedpdf::Encrypt(fixtures::TextPdf(), user, owner, encryptedpdf::Cipher(cipher));
    QVERIFY(!pdf.isEmpty());
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("locked.pdf"), pdf);
    // Written for all rows, but named on the command line just when a password file is wanted and
    // does not come from standard input.
    const QString secret = fixtures::Write(m_dir.path(), QStringLiteral("password.txt"), passwordFile);
    for (const bool guarded : {true, false}) {
        QStringList args{QStringLiteral("extract")};
        if (!guarded)
            args.append(QStringLiteral("--no-guard"));
        // Tests for null, not for empty, so that the empty password file is still passed.
        if (!passwordFile.isNull())
            args << QStringLiteral("--password-file") << (fromInput ? QStringLiteral("-") : secret);
        args.append(path);
        // The standard input carries the password here; the PDF is always given by its path.
        const Run run = fromInput ? KorvatelleTextFed(args, passwordFile) : KorvatelleText(args);
        if (reason.isEmpty()) {
            // QCOMPARE leaves the test at the first mismatch, so comparing the error output before
            // the status makes a failure show the tool's own message.
            QCOMPARE(QString::fromUtf8(run.err), QString());
            QCOMPARE(run.status, 0);
            QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page"));
        } else {
            QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("PDFを開けませんでした。\n") + reason + u'\n');
            QCOMPARE(run.status, 1);
        }
    }
}

// Recognition may misread a little, so the pages are compared by error rate and not character for
// character.
void TestKorvatelleText::ocrPrintsTheRecognisedPages()
{
    const scans::TextPage first = {QStringLiteral("今日の会議は午後三時からです。"), 12.0, false, 400, 160};
    const scans::TextPage second = {QStringLiteral("資料はPDFで配ります。"), 12.0, false, 400, 160};
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("走査 済み.pdf"), scans::Scan({first, second}));
    // Read in the guarded process first, as the window does, or in this one with --no-guard.
    for (const QStringList& guard : {QStringList(), QStringList{QStringLiteral("--no-guard")}}) {
        const Run run = KorvatelleText(QStringList{QStringLiteral("ocr")} + guard + QStringList{path});
        QCOMPARE(run.status, 0);
        QVERIFY(run.err.isEmpty());
        // A blank line parts the pages, so one inside a page's text would raise the count and fail
        // the size check. That check also has to come before at(1) below.
        const QStringList pages = QString::fromUtf8(run.out).split(QStringLiteral("\r\n\r\n"));
        QCOMPARE(pages.size(), 2);
        QVERIFY2(scans::CharacterErrorRate(first.text, pages.at(0)) < 0.1, run.out.constData());
        QVERIFY2(scans::CharacterErrorRate(second.text, pages.at(1)) < 0.1, run.out.constData());
    }
}

// With --pdf the tool writes a PDF and still prints the text, unless the PDF itself goes to
// standard output. The file is then checked by the tool itself, by rendering it, and by pdftotext.
void TestKorvatelleText::ocrWritesTheScanWithItsTextLayer()
{
    const scans::TextPage page = {QStringLiteral("今日の会議は午後三時からです。\nRoom 12 on the left."), 12.0, false, 400, 200};
    const QByteArray scan = scans::Scan({page, page});
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("scan.pdf"), scan);
    const QString out = m_dir.filePath(QStringLiteral("searchable.pdf"));
    // Strips all white space, because pdftotext sets spaces and line breaks by its own rules; only
    // the characters and their order are compared.
    const auto bare = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    for (const QStringList& guard : {QStringList(), QStringList{QStringLiteral("--no-guard")}}) {
        // Removed before each pass, so that the unguarded pass cannot succeed on the file the
        // guarded one left.
        QFile::remove(out);
        const Run run = KorvatelleText(QStringList{QStringLiteral("ocr"), QStringLiteral("--pdf"), out} + guard
                                       + QStringList{path});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        const QString text = QString::fromUtf8(run.out);
        // Both pages of the scan are the same, hence the text twice.
        QVERIFY2(scans::CharacterErrorRate(page.text + page.text, text) < 0.1, run.out.constData());
        // Opened again, the file gives the text back from its attachment; any reader finds the
        // text on its pages, and the page images are those of the scan.
        QCOMPARE(QString::fromUtf8(KorvatelleText({QStringLiteral("extract"), out}).out), text);
        QCOMPARE(KorvatelleText({QStringLiteral("info"), out}).out, QByteArray("state=split pages=2 source=attachment\n"));
        QFile written(out);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(scans::RenderPages(written.readAll(), 50), scans::RenderPages(scan, 50));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
        // When pdftotext is not installed or fails, this check is passed over without failing the
        // test; the others still hold.
        if (pdftotext.waitForFinished(60000) && pdftotext.exitCode() == 0)
            QCOMPARE(bare(QString::fromUtf8(pdftotext.readAllStandardOutput())), bare(text));
    }
    // The file alone on standard output.
    const Run piped = KorvatelleText({QStringLiteral("ocr"), QStringLiteral("--pdf"), QStringLiteral("-"), path});
    QCOMPARE(piped.status, 0);
    QVERIFY(piped.out.startsWith("%PDF-"));
    QVERIFY(piped.out.trimmed().endsWith("%%EOF"));
    // A target that cannot be written fails with the save's message, after the recognition.
    const Run failed = KorvatelleText({QStringLiteral("ocr"), QStringLiteral("--pdf"),
                                       m_dir.filePath(QStringLiteral("missing/out.pdf")), path});
    QCOMPARE(failed.status, 1);
    QVERIFY(failed.out.isEmpty());
    QCOMPARE(QString::fromUtf8(failed.err), QStringLiteral("元のレイアウトでのPDF保存に失敗しました。\n保存先が見つかりません。\n"));
    // The option takes the next argument as its target, so path is used up as the output and no
    // input file is left: a usage error.
    QCOMPARE(KorvatelleText({QStringLiteral("ocr"), QStringLiteral("--pdf"), path}).status, 2);
}

// The input opens without trouble, so the failure can come just from the recognition data.
void TestKorvatelleText::ocrWithoutRecognitionData()
{
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("scan.pdf"), fixtures::ImagePdf());
    QTemporaryDir empty;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tesseract looks for its language data under this variable; an empty folder hides whatever
    // the system has installed.
    environment.insert(QStringLiteral("TESSDATA_PREFIX"), empty.path());
    const Run run = KorvatelleText({QStringLiteral("ocr"), path}, environment);
    QCOMPARE(run.status, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("文字認識のデータが見つかりません。\n"));
}

// A null textStart marks a file that must run into the reading's limits. For the others the number
// of line feeds must stay below maxLines, so a 1 there allows none at all.
void TestKorvatelleText::craftedFiles_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("textStart");  // null: fails to open
    QTest::addColumn<int>("maxLines");
    // Each level doubles the drawing: 20 levels come to 2^20, over a million, from a small file.
    QTest::newRow("forms drawing the next twice, 20 deep") << hostilepdf::FormFanOut(20) << QString() << 0;
    QTest::newRow("attachment, an image page, then forms 20 deep")
        << hostilepdf::AttachmentImageThenFanOut(20) << QString() << 0;
    // The bound is 2000 * 657 = 1,314,000 line feeds. It keeps the wide gaps between lines from
    // coming out as long runs of empty lines.
    QTest::newRow("2,000 pages of lines 3,100 units apart")
        << hostilepdf::SpreadPages(2000, 600, 3100) << QStringLiteral("a\r\n") << 2000 * (600 + 56 + 1);
    // The attachment is too large to be used, and the text has to come from the page instead of
    // the whole file failing. A sanitizer build leaves the row out.
    if (!GuardedReader::SanitizerBuild())
        QTest::newRow("attachment unpacking to 2 GiB: the page text")
            << hostilepdf::AttachmentOfSize(qint64(2) << 30, {}) << QStringLiteral("page text") << 1;
    QTest::newRow("2,000,000 characters on one line") << hostilepdf::LongLinePage(2000000) << QStringLiteral("aaaa") << 1;
}

void TestKorvatelleText::craftedFiles()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, textStart);
    QFETCH(int, maxLines);
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("crafted.pdf"), pdf);
    QElapsedTimer clock;
    clock.start();
    const Run run = KorvatelleText({QStringLiteral("extract"), path});
    QVERIFY2(clock.elapsed() < 240000, qPrintable(QString::number(clock.elapsed())));
    // Running into a limit must end as an ordinary failure, with the message and status 1, not as
    // a crash of the tool.
    if (textStart.isNull()) {
        QCOMPARE(run.status, 1);
        // The message is the tool's last word; under the sanitizers the reading process reports
        // its memory limit before it.
        const QString err = QString::fromUtf8(run.err);
        const QString message = QStringLiteral("PDFを開けませんでした。\n読み込みが時間かメモリの上限を超えました。\n");
        QVERIFY2(err.endsWith(message), qPrintable(err.right(400)));
        // Outside a sanitizer build nothing may come before the message, so the error output must
        // equal it exactly.
        QVERIFY(GuardedReader::SanitizerBuild() || err == message);
        return;
    }
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.startsWith(textStart.toUtf8()));
    QVERIFY(run.out.count('\n') < maxLines);
}

// The whole test goes through the shell, since a QString cannot carry these bytes as they are into
// an argument list.
void TestKorvatelleText::nameThatIsNotUtf8()
{
    fixtures::Write(m_dir.path(), QStringLiteral("source.pdf"), fixtures::TextPdf());
    // あい.pdf in Shift_JIS, as archives from Windows bring it.
    const QString folder = m_dir.path();
    // The doubled backslashes leave octal escapes for the shell's printf: \202\240 is 82 A0 in
    // hexadecimal, あ, and \202\242 is 82 A2, い.
    const Run copied = KorvatelleTextShell(QStringLiteral("cd '%1' && cp source.pdf \"$(printf '\\202\\240\\202\\242.pdf')\"")
                                               .arg(folder));
    QCOMPARE(copied.status, 0);
    // The trailing space belongs to the option: put in place of %2 it parts the option from the
    // name, and the empty string leaves the command as it was.
    for (const QString& guard : {QString(), QStringLiteral("--no-guard ")}) {
        const Run run = KorvatelleTextShell(
            QStringLiteral("cd '%1' && \"$0\" info %2\"$(printf '\\202\\240\\202\\242.pdf')\"").arg(folder, guard));
        QCOMPARE(QString::fromUtf8(run.err), QString());
        QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("state=text pages=2 source=extraction\n"));
    }
    // The file is removed through the shell too, where the same escapes spell its name.
    KorvatelleTextShell(QStringLiteral("rm -f '%1'/\"$(printf '\\202\\240\\202\\242.pdf')\"").arg(folder));
}

// Help and version were asked for, so they go to standard output with status 0; a usage error
// prints to standard error with status 2.
void TestKorvatelleText::helpVersionAndUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");  // its start
    QTest::addColumn<QByteArray>("err");  // its start
    const QString extract = QStringLiteral("extract");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QByteArray("usage: ") << QByteArray();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QByteArray("usage: ") << QByteArray();
    // Help wins over the file that extract would otherwise need.
    QTest::newRow("help after a verb") << QStringList{extract, QStringLiteral("--help")} << 0 << QByteArray("usage: ")
                                       << QByteArray();
    QTest::newRow("help for write") << QStringList{QStringLiteral("write"), QStringLiteral("-h")} << 0
                                    << QByteArray("usage: ") << QByteArray();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QByteArray("korvatelle-text " KORVATELLE_VERSION "\n") << QByteArray();
    QTest::newRow("nothing") << QStringList() << 2 << QByteArray() << QByteArray("usage: ");
    QTest::newRow("an unknown verb") << QStringList{QStringLiteral("show"), QStringLiteral("a.pdf")} << 2 << QByteArray()
                                     << QByteArray("usage: ");
    // The file need not exist: the arguments are refused with status 2 before anything is opened.
    QTest::newRow("two files") << QStringList{extract, QStringLiteral("a.pdf"), QStringLiteral("b.pdf")} << 2
                               << QByteArray() << QByteArray("usage: ");
    QTest::newRow("--password-file without its file") << QStringList{extract, QStringLiteral("--password-file")} << 2
                                                      << QByteArray() << QByteArray("usage: ");
    // One stream cannot deliver both the password and the PDF.
    QTest::newRow("password and PDF both on standard input")
        << QStringList{extract, QStringLiteral("--password-file"), QStringLiteral("-"), QStringLiteral("-")} << 2
        << QByteArray() << QByteArray("usage: ");
    // The arguments are well formed, so this is status 1. The password file is reported although
    // a.pdf is not there either, so it is read first.
    QTest::newRow("password file missing")
        << QStringList{extract, QStringLiteral("--password-file"), QStringLiteral("/nonexistent/pw"), QStringLiteral("a.pdf")}
        << 1 << QByteArray() << QByteArray("パスワードのファイルを開けませんでした。\n");
}

void TestKorvatelleText::helpVersionAndUsage()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const Run run = KorvatelleText(args);
    QCOMPARE(run.status, status);
    // Any output starts with an empty string, so the second half is needed: an empty expectation
    // means that the stream itself must be empty.
    QVERIFY2(run.out.startsWith(out) && (!out.isEmpty() || run.out.isEmpty()), run.out.constData());
    QVERIFY2(run.err.startsWith(err) && (!err.isEmpty() || run.err.isEmpty()), run.err.constData());
}

// The rows for a bad input expect the same messages as unopenableFiles() does for files on disk.
void TestKorvatelleText::readsStandardInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString text = QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page");
    const QString dash = QStringLiteral("-");
    QTest::newRow("extract") << QStringList{QStringLiteral("extract"), dash} << fixtures::TextPdf() << 0 << text << QString();
    QTest::newRow("extract unguarded") << QStringList{QStringLiteral("extract"), QStringLiteral("--no-guard"), dash}
                                       << fixtures::TextPdf() << 0 << text << QString();
    QTest::newRow("info") << QStringList{QStringLiteral("info"), dash} << fixtures::ImagePdf() << 0
                          << QStringLiteral("state=image pages=2 source=extraction\n") << QString();
    // The stream ends without a byte, which counts as an empty file and not as a usage error.
    QTest::newRow("nothing on the input") << QStringList{QStringLiteral("extract"), dash} << QByteArray() << 1 << QString()
                                          << QStringLiteral("PDFを開けませんでした。\nファイルが空です。\n");
    QTest::newRow("not a PDF") << QStringList{QStringLiteral("info"), dash} << QByteArray("%PDF-1.7\nnothing") << 1
                               << QString() << QStringLiteral("PDFを開けませんでした。\nPDFファイルではないか、壊れています。\n");
}

void TestKorvatelleText::readsStandardInput()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run run = KorvatelleTextFed(args, input);
    QCOMPARE(QString::fromUtf8(run.err), err);
    QCOMPARE(run.status, status);
    QCOMPARE(QString::fromUtf8(run.out), out);
}

// The case of a file on both sides has no row.
void TestKorvatelleText::writesThroughStandardStreams_data()
{
    QTest::addColumn<bool>("fromInput");
    QTest::addColumn<bool>("toOutput");
    QTest::newRow("text from the input") << true << false;
    QTest::newRow("PDF to the output") << false << true;
    QTest::newRow("both") << true << true;
}

// What write puts out is what extract reads back, over a file or a stream.
void TestKorvatelleText::writesThroughStandardStreams()
{
    QFETCH(bool, fromInput);
    QFETCH(bool, toOutput);
    // The line end goes in as LF and comes back from extract as CR LF, as the last comparison
    // expects.
    const QByteArray text = "一行目\n二行目";
    const QString in = fixtures::Write(m_dir.path(), QStringLiteral("in.txt"), text);
    const QString out = m_dir.filePath(QStringLiteral("out.pdf"));
    // An earlier row may have left the file, and the check of its existence below must speak of
    // this run.
    QFile::remove(out);
    const QString dash = QStringLiteral("-");
    const Run written = KorvatelleTextFed({QStringLiteral("write"), fromInput ? dash : in, toOutput ? dash : out},
                                          fromInput ? text : QByteArray());
    QCOMPARE(QString::fromUtf8(written.err), QString());
    QCOMPARE(written.status, 0);
    // A PDF sent to standard output must not also create the file; the next line checks the
    // reverse, that a PDF saved to a file is not printed too.
    QCOMPARE(QFile::exists(out), !toOutput);
    QCOMPARE(written.out.startsWith("%PDF-"), toOutput);
    // In the stream case the bytes just written go straight back in as input, so no file takes
    // part in the reading.
    const Run read = toOutput ? KorvatelleTextFed({QStringLiteral("extract"), dash}, written.out)
                              : KorvatelleText({QStringLiteral("extract"), out});
    QCOMPARE(read.status, 0);
    QCOMPARE(QString::fromUtf8(read.out), QStringLiteral("一行目\r\n二行目"));
}

// The test itself shows no window, so the core application is enough. The moc file included after
// it is needed because the Q_OBJECT class is declared in this source file and not in a header.
KORVATELLE_CORE_TEST_MAIN(TestKorvatelleText)
#include "tst_korvatelle_text.moc"
