/*
 * Runs the tool's write command as a child process and checks the PDFs it makes from plain text,
 * along with its exit statuses and Japanese error messages. Good output is read back with extract,
 * info or pdftotext. The tests tell two kinds of failure apart: status 2 with a usage text for bad
 * arguments, and status 1 with a message for files or text that cannot be handled. Every test and
 * data row starts in a new temporary directory, which the helpers for paths and input files depend
 * on.
 */
#include "tests/support/pdfbuilder.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Run {
    int status;
    QByteArray out;
    QByteArray err;
};

// Takes the program as a parameter because the tests also run pdftotext and /bin/sh, not just the
// tool. Output is collected after the process ends or two minutes pass.
Run Start(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

Run KorvatelleText(const QStringList& args)
{
    return Start(QStringLiteral(KORVATELLE_TEXT_PATH), args);
}

// Gives an empty array when the file cannot be opened, the same as for an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestWriteCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writesWhatExtractReads_data();
    void writesWhatExtractReads();
    void a4AtAGivenDpi();
    void usageErrors_data();
    void usageErrors();
    void unwritableTargets();
    void refusesATextTheEditorWouldRefuse();
    void aWriteThatFailsMidwayKeepsTheOldFile();

private:
    QString Path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    // Every call writes the same file, and opening it for writing drops the old content. A path
    // returned earlier therefore names the newest text, so a test must run the tool on one input
    // before making the next. The file is closed when the function returns, before the tool reads
    // it. Its name puts a space and Japanese characters into the arguments.
    QString Input(const QByteArray& utf8)
    {
        QFile file(Path(QStringLiteral("入力 text.txt")));
        file.open(QIODevice::WriteOnly);
        file.write(utf8);
        return file.fileName();
    }

    // Null until init() has run, so Path() and Input() cannot be used from initTestCase().
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A skip in this function skips all tests of the class, since the PDFs are written with this font.
void TestWriteCommand::initTestCase()
{
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
}

// Qt Test calls this before each test function and each data row. Assigning the new directory
// deletes the previous one with its files, so no test sees another's output.
void TestWriteCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestWriteCommand::writesWhatExtractReads_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("extracted");  // the editor's form: CR LF line breaks
    QTest::addColumn<QString>("info");
    QTest::newRow("LF") << QByteArray("一\n二\n") << QStringLiteral("一\r\n二\r\n")
                        << QStringLiteral("state=text pages=1 source=attachment\n");
    // Both the CR LF and the lone CR come back as CR LF, and no break is added after the last
    // line.
    QTest::newRow("CR LF and lone CR") << QByteArray("a\r\nb\rc") << QStringLiteral("a\r\nb\r\nc")
                                       << QStringLiteral("state=text pages=1 source=attachment\n");
    QTest::newRow("byte order mark dropped") << QByteArray("\xEF\xBB\xBFtext") << QStringLiteral("text")
                                             << QStringLiteral("state=text pages=1 source=attachment\n");
    // Empty input is not an error: it still gives a PDF of one page, whose text reads back empty.
    QTest::newRow("empty") << QByteArray() << QString() << QStringLiteral("state=text pages=1 source=attachment\n");
    // 41 lines ending in a break plus a last "x" make 42 lines, which is enough to need a second
    // page.
    QTest::newRow("42 lines") << QByteArray("x\n").repeated(41) + "x" << QStringLiteral("x\r\n").repeated(41) + "x"
                              << QStringLiteral("state=text pages=2 source=attachment\n");
}

// Extract has to return the text in the editor's form, while info shows the page count and that
// the text was taken from the attachment, not from the page.
void TestWriteCommand::writesWhatExtractReads()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, extracted);
    QFETCH(QString, info);
    const QString out = Path(QStringLiteral("出力 file.pdf"));
    const Run write = KorvatelleText({QStringLiteral("write"), Input(input), out});
    QCOMPARE(write.status, 0);
    QVERIFY(write.err.isEmpty());
    QCOMPARE(QString::fromUtf8(KorvatelleText({QStringLiteral("extract"), out}).out), extracted);
    QCOMPARE(QString::fromUtf8(KorvatelleText({QStringLiteral("info"), out}).out), info);
}

void TestWriteCommand::a4AtAGivenDpi()
{
    // 41 full-width characters are one more than fits on a line at 100 dpi, so the layouts below
    // differ by exactly one wrapped character.
    const QString in = Input(QStringLiteral("あ").repeated(41).toUtf8());
    const QString normal = Path(QStringLiteral("normal.pdf"));
    const QString at96 = Path(QStringLiteral("a4-96.pdf"));
    const QString at100 = Path(QStringLiteral("a4-100.pdf"));
    QCOMPARE(KorvatelleText({QStringLiteral("write"), in, normal}).status, 0);
    QCOMPARE(KorvatelleText({QStringLiteral("write"), QStringLiteral("--a4"), in, at96}).status, 0);
    QCOMPARE(KorvatelleText({QStringLiteral("write"), QStringLiteral("--dpi"), QStringLiteral("100"),
                             QStringLiteral("--a4"), in, at100})
                 .status,
             0);
    // Without the attachment's help the page text shows the layout lines: at 100 dpi 40 fit.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The skip comes after the three writes, so their exit statuses are checked even where
    // pdftotext is absent.
    if (pdftotext.isEmpty())
        QSKIP("poppler-utils is not installed");
    // The "-" sends the text to standard output. Trimming removes the line ends and form feed
    // after the page, but keeps the break inside the text that the last comparison needs.
    auto pageText = [&](const QString& pdf) {
        return QString::fromUtf8(Start(pdftotext, {pdf, QStringLiteral("-")}).out).trimmed();
    };
    QCOMPARE(pageText(normal), QStringLiteral("あ").repeated(41));
    QCOMPARE(pageText(at96), QStringLiteral("あ").repeated(41));
    QCOMPARE(pageText(at100), QStringLiteral("あ").repeated(40) + QStringLiteral("\nあ"));
}

void TestWriteCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no files") << QStringList{QStringLiteral("write")};
    QTest::newRow("one file") << QStringList{QStringLiteral("write"), QStringLiteral("in.txt")};
    QTest::newRow("dpi not a number") << QStringList{QStringLiteral("write"), QStringLiteral("--dpi"), QStringLiteral("x"),
                                                     QStringLiteral("in.txt"), QStringLiteral("out.pdf")};
    // The option stands last, so no value follows it.
    QTest::newRow("dpi missing") << QStringList{QStringLiteral("write"), QStringLiteral("in.txt"), QStringLiteral("out.pdf"),
                                                QStringLiteral("--dpi")};
    // 72 to 600 are taken: a 75 % to a 625 % display scale.
    for (const char* dpi : {"0", "-96", "71", "601", "1000000000"})
        QTest::newRow(qPrintable(QStringLiteral("dpi %1").arg(QLatin1String(dpi))))
            << QStringList{QStringLiteral("write"), QStringLiteral("--dpi"), QLatin1String(dpi), QStringLiteral("in.txt"),
                           QStringLiteral("out.pdf")};
}

// The file names in the rows are never created. Status 2 and the usage text, instead of the status
// 1 of a missing input, show that the arguments are refused first.
void TestWriteCommand::usageErrors()
{
    QFETCH(QStringList, args);
    const Run run = KorvatelleText(args);
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.startsWith("usage:"));
}

void TestWriteCommand::unwritableTargets()
{
    const QString in = Input("text");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.pdf")));
    // The first target is an existing folder, the second lies in a folder that does not exist.
    // Each has its own reason, printed on the line after the general failure message.
    const QList<std::pair<QString, QString>> targets{
        {Path(QStringLiteral("folder.pdf")), QStringLiteral("同じ名前のフォルダーがあります。")},
        {Path(QStringLiteral("missing/out.pdf")), QStringLiteral("保存先が見つかりません。")},
    };
    for (const auto& [target, reason] : targets) {
        const Run run = KorvatelleText({QStringLiteral("write"), in, target});
        QCOMPARE(run.status, 1);
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("PDF保存に失敗しました。\n") + reason + u'\n');
    }
    const Run a4 = KorvatelleText({QStringLiteral("write"), QStringLiteral("--a4"), in, Path(QStringLiteral("folder.pdf"))});
    QCOMPARE(QString::fromUtf8(a4.err), QStringLiteral("A4形式のPDF保存に失敗しました。\n同じ名前のフォルダーがあります。\n"));
    // A missing input file is reported by a single line, without the heading about saving that the
    // target errors carry.
    const Run noInput = KorvatelleText({QStringLiteral("write"), Path(QStringLiteral("none.txt")), Path(QStringLiteral("o.pdf"))});
    QCOMPARE(noInput.status, 1);
    QCOMPARE(QString::fromUtf8(noInput.err), QStringLiteral("テキストファイルを開けませんでした。\n"));
}

void TestWriteCommand::refusesATextTheEditorWouldRefuse()
{
    const QString limits =
        QStringLiteral("テキストが大きすぎます。（編集できるのは 20,000,000 文字、500,000 行、1 行 15,000 文字までです。）\n");
    const QString out = Path(QStringLiteral("out.pdf"));
    // 15,000 units on a line are the most the editor takes; a CR LF counts no unit of its line.
    QCOMPARE(KorvatelleText({QStringLiteral("write"), Input(QByteArray(15000, 'x') + "\r\nb"), out}).status, 0);
    QVERIFY(QFile::exists(out));
    // Removed so that the check at the end of the test can show that the refused writes created no
    // file.
    QVERIFY(QFile::remove(out));
    // The long line comes second, so the limit has to be applied line by line and not just to the
    // first. With 15,001 units it is one over.
    const QString tooLong = Input("a\n" + QByteArray(15001, 'x'));
    const Run normal = KorvatelleText({QStringLiteral("write"), tooLong, out});
    QCOMPARE(normal.status, 1);
    QCOMPARE(QString::fromUtf8(normal.err), QStringLiteral("PDF保存に失敗しました。\n") + limits);
    const Run a4 = KorvatelleText({QStringLiteral("write"), QStringLiteral("--a4"), tooLong, out});
    QCOMPARE(a4.status, 1);
    QCOMPARE(QString::fromUtf8(a4.err), QStringLiteral("A4形式のPDF保存に失敗しました。\n") + limits);
    QVERIFY(!QFile::exists(out));
}

void TestWriteCommand::aWriteThatFailsMidwayKeepsTheOldFile()
{
    // The shell limits the size of files the tool may write to 1 KiB, less than any PDF with an
    // embedded font, and ignores the signal so that the write itself fails.
    const QString target = Path(QStringLiteral("saved.pdf"));
    const QString in = Input("first version");
    QCOMPARE(KorvatelleText({QStringLiteral("write"), in, target}).status, 0);
    const QByteArray before = ReadFile(target);

    // The returned path is not needed, as it equals the one already held; only the content
    // changes. Had the second write gone through, the target would differ from the bytes saved
    // before.
    Input("second version");
    // The shell counts in blocks of 512 bytes, so 2 means 1024 bytes. The words after the script
    // become $0, $1 and $2: the tool, the input and the target. Quoting them keeps the space in
    // the input's name. An ignored signal stays ignored across exec, and exec puts the tool in the
    // shell's place, so the status and error text are the tool's own.
    const QString script = QStringLiteral("ulimit -f 2; trap '' XFSZ; exec \"$0\" write \"$1\" \"$2\"");
    const Run run = Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral(KORVATELLE_TEXT_PATH), in, target});
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("PDF保存に失敗しました。\nファイルが大きすぎて書き込めません。\n"));
    QCOMPARE(ReadFile(target), before);
    // Listing the directory shows that the failed write left no visible partial file beside the
    // target. The parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), (QStringList{QStringLiteral("saved.pdf"), QStringLiteral("入力 text.txt")}));
}

KORVATELLE_CORE_TEST_MAIN(TestWriteCommand)
#include "tst_writecommand.moc"
