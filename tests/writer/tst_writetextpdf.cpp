/*
 * Saves short made-up texts as PDF and checks the result from several sides: the placed lines read
 * back from the page objects, the editor text kept as an attachment, the text extracted once that
 * attachment is gone, and what poppler's tools print and draw. A second group feeds in bad fonts
 * and unusable targets and checks that the old file survives. The position checks share one layout
 * model: x is 50 points, baselines step down by 18 points, and a page has 41 slots. Each test
 * works in its own temporary folder, made anew before it runs, so the checks on folder contents
 * see only what that test wrote.
 */
#include "document/attachment.h"
#include "document/extract.h"
#include "document/pdfreader.h"
#include "writer/writetextpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"
#include "tests/writer/writtenpdf.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// 773.89 points up from the page's bottom edge. Slot n lies at kLine1 - (n - 1) * 1800, so slot 41
// is at 77389 - 72000 = 5389, and a 42nd would fall below the page.
constexpr int kLine1 = 77389;  // baselines in hundredths of a point
// QFile::permissions() also reports what the current user may do, as separate ReadUser, WriteUser
// and ExeUser bits. Masking with these nine leaves the owner, group and other bits, which can be
// compared with what was set.
constexpr QFile::Permissions kOwnerGroupOther = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                               | QFile::WriteOther | QFile::ExeOther;

// Lines "行<first> line" to "行<last> line".
QString Lines(int first, int last, const QString& separator)
{
    // The separator goes between lines and not after the last one, so a range of n numbers makes
    // exactly n layout lines. A caller that wants a final empty line has to append the line break
    // itself.
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines.append(QStringLiteral("行%1 line").arg(i));
    return lines.join(separator);
}

// Which overload is meant depends on the second argument: a string makes the first number a count,
// an int makes it the start of a range.
QString Lines(int count, const QString& separator = QStringLiteral("\n"))
{
    return Lines(1, count, separator);
}

// The reason for a failure is dropped: the caller gets a null array and notices through its page
// checks. A test that needs the result itself calls BuildTextPdf directly, as
// lineStartingWithNulSavesAsEmpty does.
QByteArray Build(const QString& text, bool a4 = false)
{
    QByteArray pdf;
    const WriteResult result = BuildTextPdf(text, a4, 96, MinchoFont(), pdf);
    return result == WriteResult::Written ? pdf : QByteArray();
}

// A missing, an unreadable and an empty file all give an empty array, so a test that compares
// before and after must first make sure that it read something.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test calls initTestCase once, then init before every test function and again before every
// data row. A slot whose name ends in _data fills the table for the slot of the same name without
// that ending, so the two must be renamed together.
class TestWriteTextPdf : public QObject {
    Q_OBJECT

private slots:
    void lineStartingWithNulSavesAsEmpty();
    void initTestCase();
    void init();
    void pagesAndPositions();
    void emptyLinesKeepTheirSlots();
    void lineBreakStylesGiveTheSamePages();
    void longLines();
    void roundTripsThroughTheAttachment_data();
    void roundTripsThroughTheAttachment();
    void withoutAttachmentReopensByExtraction();
    void readingAlike_data();
    void readingAlike();
    void popplerReadsTheLines();
    void popplerShowsALongLineOnThePage();
    void fontFailures_data();
    void fontFailures();
    void failedWritesLeaveTheTargetAlone();
    void replacingKeepsPermissions();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }

    // Replacing the pointer deletes the previous folder with all its files, so a path from Path()
    // is good only until the next init.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWriteTextPdf::initTestCase()
{
    // A skip in initTestCase skips all the tests of the class, not just the ones that draw with
    // the font.
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
}

void TestWriteTextPdf::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestWriteTextPdf::pagesAndPositions()
{
    // An empty text still makes one page, with nothing drawn on it. The size is compared first
    // because QCOMPARE leaves the function on a mismatch, before first() could run on an empty
    // list.
    const QList<WrittenPage> empty = ReadWrittenPages(Build(QString()));
    QCOMPARE(empty.size(), 1);
    QCOMPARE(empty.first().objects, 0);
    // A4 is 595.28 x 841.89 points; the long decimals are those numbers after a trip through
    // float.
    QCOMPARE(empty.first().width, 595.280029296875);
    QCOMPARE(empty.first().height, 841.8900146484375);

    const QList<WrittenPage> one = ReadWrittenPages(Build(Lines(41)));
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.first().lines.size(), 41);
    // The parentheses around the braces keep the preprocessor from splitting the PlacedLine at its
    // commas into more macro arguments.
    QCOMPARE(one.first().lines.first(), (PlacedLine{5000, kLine1, QStringLiteral("行1 line")}));
    QCOMPARE(one.first().lines.last(), (PlacedLine{5000, 5389, QStringLiteral("行41 line")}));

    const QList<WrittenPage> two = ReadWrittenPages(Build(Lines(42)));
    QCOMPARE(two.size(), 2);
    QCOMPARE(two.at(1).lines, (QList<PlacedLine>{{5000, kLine1, QStringLiteral("行42 line")}}));

    // A final line feed makes a final empty line, which takes the 42nd slot.
    const QList<WrittenPage> trailing = ReadWrittenPages(Build(Lines(41) + QStringLiteral("\n")));
    QCOMPARE(trailing.size(), 2);
    QCOMPARE(trailing.at(1).objects, 0);

    // Two full pages hold 82 lines, so 83 is the smallest count that needs a third.
    QCOMPARE(ReadWrittenPages(Build(Lines(83))).size(), 3);
}

void TestWriteTextPdf::emptyLinesKeepTheirSlots()
{
    const QList<WrittenPage> pages = ReadWrittenPages(Build(QStringLiteral("first\n\n\nfourth")));
    // The two empty lines draw no object but still use up slots 2 and 3. So "fourth" sits three
    // steps down, at 77389 - 3 * 1800 = 71989.
    QCOMPARE(pages.first().objects, 2);
    QCOMPARE(pages.first().lines, (QList<PlacedLine>{{5000, kLine1, QStringLiteral("first")},
                                                     {5000, 71989, QStringLiteral("fourth")}}));
}

void TestWriteTextPdf::lineBreakStylesGiveTheSamePages()
{
    // 50 lines run over a page end, so the comparison covers the break between pages as well as
    // the one between lines.
    const QList<WrittenPage> lf = ReadWrittenPages(Build(Lines(50)));
    QCOMPARE(ReadWrittenPages(Build(Lines(50, QStringLiteral("\r\n")))), lf);
    // A lone CR is no line break in the layout and is not drawn: the letters on both sides of it
    // join into one line. The attachment still keeps it, which the "lone CR and TAB" row checks.
    const QList<WrittenPage> joined = ReadWrittenPages(Build(QStringLiteral("ab\rcd\r")));
    QCOMPARE(joined.first().lines.first().text, QStringLiteral("abcd"));
}

void TestWriteTextPdf::longLines()
{
    // In both layouts a line that does not fit goes on at the next line of the page: in the
    // normal layout only a line that would leave the page, so that 45 full-width characters,
    // which end in the right margin, stay one line as they always did.
    const QString cut = QStringLiteral("あ").repeated(41);
    // 200 characters make four lines of 41 and one of 36, as 4 * 41 + 36 = 200. At 12 points each,
    // 41 characters take 492 points and end at x = 542.
    const QStringList wrapped{cut, cut, cut, cut, QStringLiteral("あ").repeated(36), QStringLiteral("end")};
    const QString line = QStringLiteral("あ").repeated(200);
    for (const bool a4 : {false, true}) {
        const QList<WrittenPage> pages = ReadWrittenPages(Build(line + QStringLiteral("\nend"), a4));
        QStringList texts;
        QList<int> ys;
        for (const PlacedLine& placed : pages.first().lines) {
            texts.append(placed.text);
            ys.append(placed.y);
        }
        QCOMPARE(texts, wrapped);
        // The wrapped line used five slots, so "end" is in the sixth: 77389 - 5 * 1800 = 68389.
        QCOMPARE(ys.at(5), 68389);
    }
    // 45 characters end at 50 + 45 * 12 = 590 points, still inside the page width of 595.28; one
    // more would end at 602. The second copy, one step lower, shows that the first took a single
    // slot.
    const QString fits = QStringLiteral("あ").repeated(45);
    const QList<WrittenPage> normal = ReadWrittenPages(Build(fits + QStringLiteral("\n") + fits));
    QCOMPARE(normal.first().lines, (QList<PlacedLine>{{5000, kLine1, fits}, {5000, kLine1 - 1800, fits}}));
}

void TestWriteTextPdf::roundTripsThroughTheAttachment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("textPages");
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("CR LF") << QStringLiteral("one\r\ntwo\r\n") << 1;
    QTest::newRow("lone CR and TAB") << QStringLiteral("a\rb\tc\r") << 1;
    // Both characters before the space lie above U+FFFF and take two UTF-16 units each, so code
    // that cut or counted by unit could split them.
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U00020B9F\U0001F600 叱る") << 1;
    QTest::newRow("41 lines") << Lines(41) << 1;
    QTest::newRow("42 lines") << Lines(42, QStringLiteral("\r\n")) << 2;
    QTest::newRow("83 lines") << Lines(83) << 3;
    QTest::newRow("41 LF, last at the end") << Lines(41) + QStringLiteral("\n") << 2;
}

void TestWriteTextPdf::roundTripsThroughTheAttachment()
{
    QFETCH(QString, text);
    QFETCH(int, textPages);
    for (bool a4 : {false, true}) {
        // The name has a space and Japanese characters, so the path has to survive encoding both
        // in the writer and in the load by its UTF-8 bytes. Both rounds use the same name, so the
        // second one replaces the file of the first, whose document was closed at the end of its
        // round.
        const QString path = Path(QStringLiteral("保存 先.pdf"));
        QCOMPARE(WriteTextPdf(text, path, a4, 96), WriteResult::Written);
        ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
        QVERIFY(document);
        // Filled beforehand so that the "empty" row proves something: a reader that returned true
        // without setting the text would otherwise pass there.
        QString read = QStringLiteral("untouched");
        QVERIFY(ReadEditTextAttachment(document.get(), read));
        QCOMPARE(read, text);
        const DocumentText opened = ReadDocumentText(document.get());
        QVERIFY(opened.fromAttachment);
        QCOMPARE(opened.pageCount, textPages);
    }
}

void TestWriteTextPdf::withoutAttachmentReopensByExtraction()
{
    const QString text = Lines(83, QStringLiteral("\r\n"));
    ScopedPdfDocument document;
    QByteArray pdf = Build(text);
    document.reset(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    // The saved text is the only attachment, so removing index 0 leaves none, and the text can
    // then come only from the drawn pages.
    QVERIFY(FPDFDoc_DeleteAttachment(document.get(), 0));
    QCOMPARE(FPDFDoc_GetAttachmentCount(document.get()), 0);

    QString extracted;
    QList<int> pageStarts;
    ExtractPdfText(document.get(), extracted, pageStarts);
    QCOMPARE(FPDF_GetPageCount(document.get()), 3);
    // Each layout line comes back as one line, 41 to a page; a blank line parts the pages.
    const QString crlf = QStringLiteral("\r\n");
    QCOMPARE(extracted, Lines(1, 41, crlf) + crlf + crlf + Lines(42, 82, crlf) + crlf + crlf + Lines(83, 83, crlf));
    QCOMPARE(pageStarts, (QList<int>{0, int(Lines(1, 41, crlf).size()) + 4, int(Lines(1, 82, crlf).size()) + 6}));
}

namespace {

// Pages of Helvetica text, the font's entries given.
QByteArray HelveticaPages(const QList<QByteArray>& texts, const QByteArray& fontEntries = {})
{
    // Objects are numbered from 1 in list order: catalog 1, page tree 2, font 3. The page tree
    // stays an empty placeholder until the pages are known, because the references in the other
    // objects rely on its number.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                                                           + fontEntries + " >>"};
    QByteArray kids;
    for (const QByteArray& text : texts) {
        // Each text adds a page object and then its content stream. With three objects in the list
        // the first page is object 4 and its stream 5, the next pair is 6 and 7. Both numbers are
        // worked out from the size before the page is appended, so the order of the two appends
        // matters.
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents " + QByteArray::number(objects.size() + 2) + " 0 R >>");
        // The text goes unescaped into a PDF string in parentheses, so a row must not use a
        // backslash or an unpaired parenthesis.
        objects.append(rawpdf::Stream("", "BT /F1 12 Tf 20 100 Td (" + text + ") Tj ET"));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(texts.size()) + " >>";
    return rawpdf::Build(objects);
}

}  // namespace

void TestWriteTextPdf::readingAlike_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<bool>("alike");
    const QByteArray pages = HelveticaPages({"first page", "second page"});
    QTest::newRow("the same file") << pages << pages << 1 << true;
    QTest::newRow("the same text, other bytes") << pages << HelveticaPages({"first page", "second page"}, "/Name /F1") << 1
                                                << true;
    // Code 115 is the letter s, which this encoding renames to x. The content streams are the same
    // in both files, but "first page" now reads "firxt page".
    QTest::newRow("a font that reads another character")
        << pages << HelveticaPages({"first page", "second page"}, "/Encoding << /Differences [115 /x] >>") << 1 << false;
    QTest::newRow("a page fewer") << pages << HelveticaPages({"first page"}) << 1 << false;
    QTest::newRow("the same attachment") << fixtures::AttachmentPdf(QStringLiteral("添付"))
                                         << fixtures::AttachmentPdf(QStringLiteral("添付")) << 1 << true;
    QTest::newRow("another attachment") << fixtures::AttachmentPdf(QStringLiteral("添付"))
                                        << fixtures::AttachmentPdf(QStringLiteral("添付した")) << 1 << false;
    QTest::newRow("not a PDF") << pages << QByteArray("%PDF-1.7 cut") << 1 << false;
    // Every second page from the first, and the last page whether or not the step lands on it.
    const QByteArray four = HelveticaPages({"1", "2", "3", "4"});
    // With step 2, pages 1 and 3 are compared and page 4 is added as the last one, so only a
    // difference on page 2 goes unnoticed.
    QTest::newRow("step 2, the pages between differ") << four << HelveticaPages({"1", "x", "3", "4"}) << 2 << true;
    QTest::newRow("step 2, a stepped-on page differs") << four << HelveticaPages({"1", "2", "x", "4"}) << 2 << false;
    QTest::newRow("step 2, the last page differs") << four << HelveticaPages({"1", "2", "3", "x"}) << 2 << false;
}

// What a merged file is checked against before it replaces the unmerged one: a merge that
// pointed a page to a wrong font changes the text and no page count would show it.
void TestWriteTextPdf::readingAlike()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, pageStep);
    QFETCH(bool, alike);
    QCOMPARE(PdfsReadAlike(first, second, {}, pageStep), alike);
    // Run the other way round too, because the answer must not depend on which file comes first.
    // In the "a page fewer" row the shorter file is then once the second and once the first.
    QCOMPARE(PdfsReadAlike(second, first, {}, pageStep), alike);
}

void TestWriteTextPdf::popplerReadsTheLines()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftotext.isEmpty() || pdftoppm.isEmpty())
        QSKIP("poppler-utils is not installed");
    const QString path = Path(QStringLiteral("poppler.pdf"));
    // One line of text, one empty line and 81 numbered ones make 83 lines. Page 1 takes the first
    // two and 行1 to 行39, page 2 takes 行40 to 行80, and 行81 is left for page 3.
    const QString text = QStringLiteral("日本語の行 with Latin\n\n") + Lines(81);
    QCOMPARE(WriteTextPdf(text, path, false, 96), WriteResult::Written);

    QProcess process;
    process.start(pdftotext, {path, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(60000));
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    QCOMPARE(pages.size(), 3 + 1);  // a form feed ends every page
    QVERIFY(pages.at(0).startsWith(QStringLiteral("日本語の行 with Latin\n")));
    QVERIFY(pages.at(0).trimmed().endsWith(QStringLiteral("行38 line\n行39 line")));
    QVERIFY(pages.at(1).startsWith(QStringLiteral("行40 line\n")));
    QCOMPARE(pages.at(2).trimmed(), QStringLiteral("行81 line"));

    // The first line's ink starts at the left margin, 50 pt (about 69 px at 100 dpi), near the top.
    const QString image = Path(QStringLiteral("page"));
    // With -singlefile pdftoppm writes exactly the given name plus .png; without it a page number
    // would be put into the name and the load below would find no file.
    process.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), path, image});
    QVERIFY(process.waitForFinished(60000));
    const QImage page(image + QStringLiteral(".png"));
    // 595.28 x 841.89 points at 100 dpi are 826.8 x 1169.3 pixels, which pdftoppm rounds up.
    QCOMPARE(page.size(), QSize(827, 1170));
    int left = page.width();
    int top = page.height();
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Glyph edges are drawn in shades of grey, so only pixels darker than the middle count
            // as ink. On a blank page left and top would keep the page size and fail both range
            // checks.
            if (qGray(page.pixel(x, y)) < 128) {
                left = qMin(left, x);
                top = qMin(top, y);
            }
        }
    }
    QVERIFY2(left >= 67 && left <= 73, qPrintable(QString::number(left)));
    // The baseline is 841.89 - 773.89 = 68 points below the top edge, which is 94 pixels, and the
    // glyphs rise above it.
    QVERIFY2(top >= 76 && top <= 86, qPrintable(QString::number(top)));  // the first baseline is 94 px down
}

// What other viewers and printers show of a 300-character line: all of it, inside the page.
void TestWriteTextPdf::popplerShowsALongLineOnThePage()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftotext.isEmpty() || pdftoppm.isEmpty())
        QSKIP("poppler-utils is not installed");
    const QString path = Path(QStringLiteral("long.pdf"));
    // 30 times nine characters and "end" make 273, enough to wrap several times. The closing 。 in
    // each sentence gives the wrapping punctuation that may hang past the 41st character.
    const QString line = QStringLiteral("日本語の文章です。").repeated(30) + QStringLiteral("end");
    QCOMPARE(line.size(), 273);
    QCOMPARE(WriteTextPdf(QStringLiteral("a\n") + line, path, false, 96), WriteResult::Written);

    // Every word poppler finds lies on the page, and together they are the whole line.
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(60000));
    const QString boxes = QString::fromUtf8(process.readAllStandardOutput());
    // Captures the left edge, the right edge and the text of each word. The bounds are in points,
    // so they compare directly with the 50-point margin.
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" "
                                                        "yMax=\"[0-9.]+\">([^<]*)</word>"));
    QString shown;
    double right = 0;
    for (auto match = word.globalMatch(boxes); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        QVERIFY(m.captured(1).toDouble() >= 49.9);
        right = qMax(right, m.captured(2).toDouble());
        shown += m.captured(3);
    }
    // Adding up the words drops the line ends, so wrapping leaves no trace here, while a character
    // lost, doubled or moved at a wrap would. It also fails when the pattern finds no word at all,
    // which the checks inside the loop would not notice.
    QCOMPARE(shown, QStringLiteral("a") + line);
    QVERIFY2(right <= 50 + 42 * 12 + 0.1, qPrintable(QString::number(right)));  // 41 characters and a hung 。

    // Its ink ends left of the page's right margin but for the hung 。, at 100 dpi 827 px wide.
    const QString image = Path(QStringLiteral("page"));
    process.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-singlefile"),
                             path, image});
    QVERIFY(process.waitForFinished(60000));
    const QImage page(image + QStringLiteral(".png"));
    QCOMPARE(page.size(), QSize(827, 1170));
    int inkRight = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 128)
                inkRight = qMax(inkRight, x);
        }
    }
    // 50 + 42 * 12 = 554 points, or 769.4 pixels at 100 dpi.
    QVERIFY2(inkRight < 770, qPrintable(QString::number(inkRight)));  // 50 + 42 x 12 points
}

void TestWriteTextPdf::fontFailures_data()
{
    QTest::addColumn<QByteArray>("fontBytes");  // null: no font file
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << int(WriteResult::FontMissing)
                             << QStringLiteral("mincho.ttfが見つかりません。");
    QTest::newRow("not a font") << QByteArray("this is not a font file") << int(WriteResult::FontNotLoadable)
                                << QStringLiteral("試験明朝フォントをPDFに読み込めません。");
    // An empty but not null array, so a file of zero bytes is written. That counts as a general
    // failure and not as a font problem, so there is no font message.
    QTest::newRow("empty") << QByteArray("") << int(WriteResult::Failed) << QString();
}

void TestWriteTextPdf::fontFailures()
{
    QFETCH(QByteArray, fontBytes);
    QFETCH(int, result);
    QFETCH(QString, message);
    const WriterFont font{Path(QStringLiteral("mincho.ttf")), QStringLiteral("試験明朝")};
    // Null and empty must stay apart here: null means that no file is made at all. The QFile
    // closes at the end of this block, so the bytes are on disk before the writer opens the font.
    if (!fontBytes.isNull()) {
        QFile file(font.path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fontBytes);
    }
    const QString target = Path(QStringLiteral("kept.pdf"));
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("previous content");
    // Closing flushes the old content to disk; otherwise the comparison after the failed write
    // could miss it.
    existing.close();

    // The target is not restored between the rounds, so the second one also relies on the first
    // having left it alone.
    for (bool a4 : {false, true}) {
        const WriteResult written = WriteTextPdf(QStringLiteral("text"), target, a4, 96, font);
        QCOMPARE(int(written), result);
        QCOMPARE(FontFailureMessage(written, font), message);
        QCOMPARE(ReadFile(target), QByteArray("previous content"));
    }
}

void TestWriteTextPdf::failedWritesLeaveTheTargetAlone()
{
    const QString text = QStringLiteral("new text");
    // A target that is a folder, and a folder that does not exist.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.pdf")));
    QCOMPARE(WriteTextPdf(text, Path(QStringLiteral("folder.pdf")), false, 96), WriteResult::Failed);
    QVERIFY(QFileInfo(Path(QStringLiteral("folder.pdf"))).isDir());
    QCOMPARE(WriteTextPdf(text, Path(QStringLiteral("missing/out.pdf")), false, 96), WriteResult::Failed);

    // A folder nobody may write in (/proc refuses new files even to root): the file there keeps
    // its content.
    const QString locked = QStringLiteral("/proc/self/comm");
    const QByteArray before = ReadFile(locked);
    // Where /proc is missing, both reads would be empty and the comparison at the end would pass
    // without testing anything.
    QVERIFY(!before.isEmpty());
    QCOMPARE(WriteTextPdf(text, locked, false, 96), WriteResult::Failed);
    QCOMPARE(ReadFile(locked), before);

    // Nothing was left behind next to the targets.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"folder.pdf"});
}

void TestWriteTextPdf::replacingKeepsPermissions()
{
    const QString path = Path(QStringLiteral("shared.pdf"));
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    // Mode 0640 differs from the 0600 of a private temporary file and from the usual 0644 of a new
    // one, so a replacement that did not take over the old mode would show.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));
    QCOMPARE(WriteTextPdf(QStringLiteral("new"), path, false, 96), WriteResult::Written);
    QCOMPARE(QFile::permissions(path) & kOwnerGroupOther, permissions);
    QVERIFY(ReadFile(path).startsWith("%PDF-"));
    // A replacement that goes through a second file must not leave that file behind under a
    // visible name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"shared.pdf"});
}

// A line whose drawn part ends before it starts (a NUL first) keeps its slot like an empty line;
// in A4 layout a wrap can put the NUL first on a line of its own. The drawn part of any other
// line ends at its first NUL.
void TestWriteTextPdf::lineStartingWithNulSavesAsEmpty()
{
    // 82 Latin letters fill an A4 line at 96 dpi, so the NUL after them begins the next one.
    const QString full = QStringLiteral("x").repeated(82);
    const QString text = QStringLiteral("a\n") + QChar(0) + QStringLiteral("b\n") + full + QChar(0) + QStringLiteral("tail\nend");
    // The line that begins with NUL uses slot 2 without an object, so the 82 letters are in slot
    // 3, at 73789. In the normal layout the NUL and "tail" stay on that line undrawn, and "end"
    // follows in slot 4.
    const QList<PlacedLine> normal = {{5000, kLine1, QStringLiteral("a")}, {5000, 73789, full}, {5000, 71989, QStringLiteral("end")}};
    // Here the NUL and "tail" wrap to a line of their own, which draws nothing but takes slot 4,
    // so "end" moves down to slot 5: 77389 - 4 * 1800 = 70189.
    const QList<PlacedLine> a4 = {{5000, kLine1, QStringLiteral("a")}, {5000, 73789, full}, {5000, 70189, QStringLiteral("end")}};
    for (const bool inA4 : {false, true}) {
        QByteArray pdf;
        QCOMPARE(BuildTextPdf(text, inA4, 96, MinchoFont(), pdf), WriteResult::Written);
        const QList<WrittenPage> pages = ReadWrittenPages(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().objects, 3);
        QCOMPARE(pages.first().lines, inA4 ? a4 : normal);
    }
}

// The Q_OBJECT class is declared in a source file, so its generated moc code has to be included
// after it, as the next line does.
KORVATELLE_CORE_TEST_MAIN(TestWriteTextPdf)
#include "tst_writetextpdf.moc"
