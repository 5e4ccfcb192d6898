#include "writer/scanlayer.h"

#include "document/attachment.h"
#include "document/extract.h"
#include "ocr/documentrecognizer.h"
#include "ocr/tessdata.h"
#include "pdfium/scoped.h"
#include "tests/support/fixtures.h"
#include "tests/support/memorypdf.h"
#include "tests/support/scans.h"
#include "tests/support/testmain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace {

// Small pages keep each recognition to a fraction of a second.
const scans::TextPage kPage = {QStringLiteral("今日の会議は午後三時からです。\nThe room is number 12 on the left.\n"
                                              "PDFの資料を2部用意してください。"),
                               12.0, false, 420, 230};
const scans::TextPage kColumns = {QStringLiteral("春の朝は川の水が光る。\n桜の花が静かに散る。\n町の時計台が鳴る。"), 12.0,
                                  true, 230, 290};

struct Recognised {
    QString text;
    QList<ScanPage> layout;
};

Recognised Recognise(FPDF_DOCUMENT document, const QString& data)
{
    DocumentRecognizer recognizer(document, 2);
    if (!recognizer.Start(data) || recognizer.Run() != DocumentRecognizer::Status::Finished)
        return {};
    QList<int> starts;
    return {recognizer.Text(starts), recognizer.Layout()};
}

QString WithoutSpaces(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// The image of every page, as PDFium draws it at 100 dpi.
QList<QImage> Pixels(const QByteArray& pdf)
{
    return scans::RenderPages(pdf, 100);
}

struct Word {
    QString text;
    QRectF box;  // points, from the top left of the page as shown
};

// What poppler finds on each page, word by word.
QList<QList<Word>> PopplerWords(const QString& pdftotext, const QString& path)
{
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    QList<QList<Word>> pages;
    static const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">([^<]*)</word>"));
    for (auto match = token.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            pages.append(QList<Word>());
            continue;
        }
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        pages.back().append({m.captured(5), QRectF(topLeft, bottomRight)});
    }
    return pages;
}

// A recognised box on the page as shown, in points.
QRectF ShownBox(const ScanPage& page, const QRect& box)
{
    const double scale = 72.0 / page.dpi;
    const QPointF a = page.ToFileImage(QRectF(box).topLeft()) * scale;
    const QPointF b = page.ToFileImage(QRectF(box).bottomRight()) * scale;
    return QRectF(a, b).normalized();
}

// A line's box grown by a third of its height: poppler measures a word by its characters'
// advances, which reach past the ink of a closing full stop.
QRectF Around(const QRectF& box)
{
    const double slack = std::min(box.width(), box.height()) / 3;
    return box.adjusted(-slack, -slack, slack, slack);
}

// The line whose box holds the word's centre, or -1.
int LineOf(const ScanPage& page, const Word& word)
{
    for (qsizetype i = 0; i < page.lines.size(); ++i) {
        if (!page.lines.at(i).box.isEmpty() && Around(ShownBox(page, page.lines.at(i).box)).contains(word.box.center()))
            return int(i);
    }
    return -1;
}

}  // namespace

class TestScanLayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void recognisedTextLiesOnItsWords_data();
    void recognisedTextLiesOnItsWords();
    void editedLinesGoOnTheirLines();
    void pageThatWasNotReadTakesOnlyTypedLines();
    void linesThatWouldLeaveThePageAreRefused();
    void layoutSurvivesItsBytesAndRefusesBrokenOnes();

private:
    QString Save(const QString& name, const QByteArray& pdf);

    QString m_data;
    QString m_pdftotext;
    QTemporaryDir m_folder;
};

void TestScanLayer::initTestCase()
{
    m_data = FindTessdataFolder();
    if (m_data.isEmpty())
        QSKIP("the Japanese recognition data (tesseract-ocr-jpn, tesseract-ocr-jpn-vert) is not installed");
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (m_pdftotext.isEmpty())
        QSKIP("poppler-utils is not installed");
}

QString TestScanLayer::Save(const QString& name, const QByteArray& pdf)
{
    QFile file(m_folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    return file.fileName();
}

void TestScanLayer::recognisedTextLiesOnItsWords_data()
{
    QTest::addColumn<QByteArray>("scan");
    QTest::addColumn<bool>("upright");  // the text stands upright on the page as PDF space has it
    const QList<QImage> page = scans::RenderPages(scans::TextPdf({kPage}), 300);
    QTest::newRow("upright") << scans::ImagePdf(page, 300) << true;
    QTest::newRow("scanned on its right side") << scans::ImagePdf({scans::Turned(page.first(), 90)}, 300) << false;
    QTest::newRow("scanned upside down") << scans::ImagePdf({scans::Turned(page.first(), 180)}, 300) << false;
    QTest::newRow("scanned on its left side") << scans::ImagePdf({scans::Turned(page.first(), 270)}, 300) << false;
    // The file turns the page upright for showing: the layer follows the page as shown.
    QTest::newRow("shown turned by the file")
        << scans::ImagePdf({scans::Turned(page.first(), 270)}, 300, scans::Encoding::Flate, 75, {90}) << false;
    QTest::newRow("vertical columns") << scans::Scan({kColumns}) << true;
}

void TestScanLayer::recognisedTextLiesOnItsWords()
{
    QFETCH(QByteArray, scan);
    QFETCH(bool, upright);
    MemoryPdf document(scan);
    const Recognised recognised = Recognise(document.get(), m_data);
    QCOMPARE(recognised.layout.size(), 1);
    QVERIFY(!recognised.text.isEmpty());
    QByteArray pdf;
    const LayoutSaveResult result = BuildScanLayerPdf(document.get(), recognised.layout, recognised.text, pdf);
    QCOMPARE(result.status, LayoutSaveStatus::Saved);
    QVERIFY(result.refusedPages.isEmpty());

    // The page images are untouched: not a pixel differs.
    QCOMPARE(Pixels(pdf), Pixels(scan));

    // The program's own reading rebuilds lines (or columns) from where the characters stand on the
    // page; the check before writing reads a turned layer in the order it was set.
    const MemoryPdf saved(pdf);
    if (upright) {
        QString extracted;
        QList<int> starts;
        ExtractPdfText(saved.get(), extracted, starts, recognised.layout.first().vertical);
        QCOMPARE(WithoutSpaces(extracted), WithoutSpaces(recognised.text));
    }
    QString attachment;
    QVERIFY(ReadEditTextAttachment(saved.get(), attachment));
    QCOMPARE(attachment, recognised.text);

    const QString path = Save(QStringLiteral("layer.pdf"), pdf);
    QProcess process;
    process.start(m_pdftotext, {path, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(60000));
    const QString poppler = QString::fromUtf8(process.readAllStandardOutput());
    if (upright && !recognised.layout.first().vertical) {
        QCOMPARE(WithoutSpaces(poppler), WithoutSpaces(recognised.text));
    } else {
        // Poppler has an order of its own for turned lines and for columns (left to right);
        // every character is there once.
        QList<uint> found = WithoutSpaces(poppler).toUcs4();
        QList<uint> expected = WithoutSpaces(recognised.text).toUcs4();
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(found, expected);
    }

    // Every word poppler finds sits on a recognised line, within its box.
    const ScanPage& page = recognised.layout.first();
    const QList<QList<Word>> words = PopplerWords(m_pdftotext, path);
    QCOMPARE(words.size(), 1);
    QVERIFY(!words.first().isEmpty());
    for (const Word& word : words.first()) {
        const int line = LineOf(page, word);
        QVERIFY2(line >= 0, qPrintable(word.text));
        QVERIFY2(Around(ShownBox(page, page.lines.at(line).box)).contains(word.box), qPrintable(word.text));
    }
}

void TestScanLayer::editedLinesGoOnTheirLines()
{
    const QByteArray scan = scans::Scan({kPage});
    MemoryPdf document(scan);
    const Recognised recognised = Recognise(document.get(), m_data);
    const ScanPage& page = recognised.layout.first();
    QCOMPARE(page.lines.size(), 3);
    // The first line changed, a line inserted after it, the last one deleted.
    const QString edited = QStringLiteral("明日の会議は午前十時からです。\r\n追加した行\r\n") + page.lines.at(1).text;
    QByteArray pdf;
    QCOMPARE(BuildScanLayerPdf(document.get(), recognised.layout, edited, pdf).status, LayoutSaveStatus::Saved);
    QCOMPARE(Pixels(pdf), Pixels(scan));
    const MemoryPdf saved(pdf);
    QString extracted;
    QList<int> starts;
    ExtractPdfText(saved.get(), extracted, starts);
    QCOMPARE(WithoutSpaces(extracted), WithoutSpaces(edited));

    const QList<QList<Word>> words = PopplerWords(m_pdftotext, Save(QStringLiteral("edited.pdf"), pdf));
    QCOMPARE(words.size(), 1);
    const QRectF first = ShownBox(page, page.lines.at(0).box);
    const QRectF second = ShownBox(page, page.lines.at(1).box);
    bool changedSeen = false;
    bool insertedSeen = false;
    for (const Word& word : words.first()) {
        if (word.text == QStringLiteral("明日の会議は午前十時からです。")) {
            // Set across the whole line's box.
            changedSeen = true;
            QVERIFY(qAbs(word.box.left() - first.left()) < 2);
            QVERIFY(qAbs(word.box.right() - first.right()) < 2);
            QVERIFY(first.contains(word.box.center()));
        } else if (word.text == QStringLiteral("追加した行")) {
            // After the line before it, starting where it starts, in the room left before the next
            // line, which is nearer than a line pitch.
            insertedSeen = true;
            QVERIFY(qAbs(word.box.left() - first.left()) < 2);
            QVERIFY(word.box.center().y() > first.bottom());
            QVERIFY(word.box.center().y() < second.top());
        }
    }
    QVERIFY(changedSeen);
    QVERIFY(insertedSeen);
}

// A page recognition could not read has its one line without a box: the line itself stays out of
// the page, and lines typed there start at its top left margin.
void TestScanLayer::pageThatWasNotReadTakesOnlyTypedLines()
{
    const QString unread = QStringLiteral("（このページは文字認識できませんでした）");
    ScanPage page;
    page.lines = {{unread, {}, {}}};
    const QByteArray scan = scans::Scan({kPage});
    const auto pageText = [](const QByteArray& pdf) {
        const MemoryPdf saved(pdf);
        QString text;
        QList<int> starts;
        ExtractPdfText(saved.get(), text, starts);
        return text;
    };
    {
        MemoryPdf document(scan);
        QByteArray pdf;
        QCOMPARE(BuildScanLayerPdf(document.get(), {page}, unread, pdf).status, LayoutSaveStatus::Saved);
        QCOMPARE(pageText(pdf), QString());
        QCOMPARE(Pixels(pdf), Pixels(scan));
    }
    MemoryPdf document(scan);
    QByteArray pdf;
    QCOMPARE(BuildScanLayerPdf(document.get(), {page}, QStringLiteral("手で入力した行\r\nTyped"), pdf).status,
             LayoutSaveStatus::Saved);
    QCOMPARE(pageText(pdf), QStringLiteral("手で入力した行\r\nTyped"));
    const QList<QList<Word>> words = PopplerWords(m_pdftotext, Save(QStringLiteral("typed.pdf"), pdf));
    QCOMPARE(words.size(), 1);
    QCOMPARE(words.first().size(), 2);
    // An inch from the top left corner, 12 points high, the next line 18 points below.
    QVERIFY(qAbs(words.first().at(0).box.left() - 72) < 0.5);
    QVERIFY(qAbs(words.first().at(0).box.bottom() - 84) < 2);
    QVERIFY(qAbs(words.first().at(1).box.bottom() - 102) < 2);
}

void TestScanLayer::linesThatWouldLeaveThePageAreRefused()
{
    MemoryPdf document(scans::Scan({kPage, kPage}));
    const Recognised recognised = Recognise(document.get(), m_data);
    QCOMPARE(recognised.layout.size(), 2);
    QString edited = recognised.text;
    for (int i = 0; i < 40; ++i)
        edited += QStringLiteral("\r\n足した行 %1").arg(i);
    QByteArray pdf;
    const LayoutSaveResult result = BuildScanLayerPdf(document.get(), recognised.layout, edited, pdf);
    QCOMPARE(result.status, LayoutSaveStatus::Refused);
    QCOMPARE(result.refusedPages, QList<int>({2}));
    QVERIFY(pdf.isEmpty());
    QCOMPARE(LayoutSaveMessage(result),
             QStringLiteral("次のページはレイアウトを保って保存できませんでした: 2。\n"
                            "これらのページも保存するには「名前を付けて保存」で新しいPDFとして保存してください。"));

    // Pages with text of their own would read it twice.
    MemoryPdf split(fixtures::SplitPdf());
    const Recognised both = Recognise(split.get(), m_data);
    QCOMPARE(both.layout.size(), 2);
    const LayoutSaveResult twice = BuildScanLayerPdf(split.get(), both.layout, both.text, pdf);
    QCOMPARE(twice.status, LayoutSaveStatus::Refused);
    QCOMPARE(twice.refusedPages, QList<int>({1, 2}));

    // A layout of another document's pages is no layout of this one.
    QCOMPARE(BuildScanLayerPdf(document.get(), recognised.layout.mid(1), recognised.text, pdf).status,
             LayoutSaveStatus::Failed);
}

void TestScanLayer::layoutSurvivesItsBytesAndRefusesBrokenOnes()
{
    ScanPage page;
    page.width = 1000;
    page.height = 1400;
    page.dpi = 300;
    page.turn = 270;
    page.vertical = true;
    page.lines = {{QStringLiteral("行 one"), QRect(10, 20, 300, 40), {{QStringLiteral("行"), QRect(10, 20, 40, 40)}}},
                  {QString(), QRect(), {}}};
    QList<ScanPage> back;
    QVERIFY(ParseScanPages(SerializeScanPages({page, ScanPage()}), back));
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.first().turn, 270);
    QVERIFY(back.first().vertical);
    QCOMPARE(back.first().lines.size(), 2);
    QCOMPARE(back.first().lines.first().words.first().box, QRect(10, 20, 40, 40));
    QCOMPARE(back.first().lines.first().text, QStringLiteral("行 one"));

    const QByteArray bytes = SerializeScanPages({page});
    QVERIFY(!ParseScanPages(bytes.left(bytes.size() - 3), back));
    QVERIFY(!ParseScanPages(bytes + "x", back));
    QVERIFY(!ParseScanPages(QByteArray("not a layout"), back));
    page.turn = 45;
    QVERIFY(!ParseScanPages(SerializeScanPages({page}), back));
}

KORVATELLE_CORE_TEST_MAIN(TestScanLayer)
#include "tst_scanlayer.moc"
