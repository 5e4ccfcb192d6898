/*
 * Runs real text recognition on PDFs built in memory and checks the text, the page starts, the
 * layout and how a run ends. A recognizer borrows an open document; Start takes the folder with
 * the language models, Run works through the pages and returns a status, and Text and Layout are
 * read afterwards. Scans of known text are judged by their character error rate, since recognition
 * is not exact. Other tests feed broken, noisy, huge or missing pages, damaged models and
 * cancelled runs, where the status and the page starts tell an empty result from a failed one. The
 * model folder is looked up once and shared by the tests.
 */
#include "ocr/documentrecognizer.h"
#include "ocr/tessdata.h"
#include "pdfium/scoped.h"
#include "tests/support/rawpdf.h"
#include "tests/support/memorypdf.h"
#include "tests/support/scans.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QLineF>
#include <QTemporaryDir>

#include <random>
#include <utility>

namespace {

// Small pages keep each recognition to a fraction of a second.
const scans::TextPage kHorizontal = {QStringLiteral("今日の会議は午後三時からです。\nPDFの資料を2部用意してください。"),
                                     12.0, false, 420, 190};
// Three columns, set vertically. The text lists them in reading order, so a page read from left to
// right would score badly.
const scans::TextPage kVertical = {QStringLiteral("春の朝は川の水が光る。\n桜の花が静かに散る。\n町の時計台が鳴る。"),
                                   12.0, true, 230, 290};


// Pages are joined by an empty line, while lines within a page are parted by a single CR LF. Empty
// text still gives one, empty, entry.
QStringList Pages(const QString& text)
{
    return text.split(QStringLiteral("\r\n\r\n"));
}

// A PDF whose first page is a small scan and whose second page object is broken.
QByteArray ScanWithBrokenPage()
{
    const QByteArray scan = scans::Scan({kHorizontal});
    QList<QImage> images = scans::RenderPages(scan, 300);
    QByteArray rows;
    const QImage grey = images.first().convertToFormat(QImage::Format_Grayscale8);
    // QImage pads each row to a multiple of four bytes, but the PDF image expects its rows without
    // gaps. Copying the width of each row leaves the padding out.
    for (int y = 0; y < grey.height(); ++y)
        rows.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    // Turns pixels at 300 dpi back into points, so the page gets its true size: 1750 pixels become
    // 420.000 points.
    const QByteArray w = QByteArray::number(grey.width() * 72.0 / 300, 'f', 3);
    const QByteArray h = QByteArray::number(grey.height() * 72.0 / 300, 'f', 3);
    // The objects are numbered from 1 in the order given. The page tree names 3 and 6 as its
    // pages; 6 is the plain string at the end, so the document opens and counts two pages but the
    // second can't be loaded.
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h
            + "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        rawpdf::Stream("", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q"),
        rawpdf::Stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(grey.width()) + " /Height "
                           + QByteArray::number(grey.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                       rows),
        "(not a page)",
    });
}

// The text of a whole run in one worker, with its page starts; no page starts when it did not finish.
QString RecognizeAll(const QByteArray& pdf, const QString& data, QList<int>& pageStarts)
{
    // Emptied before anything can fail, so an early return can't leave the starts of an earlier
    // run behind.
    pageStarts.clear();
    const MemoryPdf document(pdf);
    DocumentRecognizer recognizer(document.get(), 1);
    // Run is reached just when Start succeeded; either failure gives a null text and no starts.
    if (!recognizer.Start(data) || recognizer.Run() != DocumentRecognizer::Status::Finished)
        return QString();
    return recognizer.Text(pageStarts);
}

}  // namespace

class TestDocumentRecognizer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsHorizontalAndVerticalPagesInOrder();
    void readsTurnedPagesUpright();
    void pageThatFailsToRenderHoldsOneLine();
    void pageThatDrawsTooLongIsGivenUp();
    void noisePageAndHugePageEndTheRun();
    void documentWithoutPagesGivesEmptyText();
    void missingOrBrokenModelsAreReported();
    void cancelStopsTheRunAndLeavesNoResult();

private:
    QString m_data;
};

// Qt Test runs this once before the tests. Skipping here skips the whole class, so a machine
// without the models reports no failures.
void TestDocumentRecognizer::initTestCase()
{
    m_data = FindTessdataFolder();
    if (m_data.isEmpty())
        QSKIP("the Japanese recognition data (tesseract-ocr-jpn, tesseract-ocr-jpn-vert) is not installed");
}

void TestDocumentRecognizer::readsHorizontalAndVerticalPagesInOrder()
{
    const QByteArray clean = scans::Scan({kHorizontal, kVertical});
    const QByteArray scanned = scans::Scan({kHorizontal}, true);
    const MemoryPdf document(clean);
    DocumentRecognizer recognizer(document.get(), 2);
    QVERIFY(recognizer.Start(m_data));
    QList<int> progress;
    // Packs both numbers into one: 12 is one page done of two, 22 is both. With two workers the
    // pages may finish in either order, but the count must still rise by one each time.
    QCOMPARE(recognizer.Run([&](int done, int total) { progress.append(done * 10 + total); }),
             DocumentRecognizer::Status::Finished);
    QCOMPARE(progress, QList<int>({12, 22}));

    QList<int> starts;
    const QString text = recognizer.Text(starts);
    const QStringList pages = Pages(text);
    QCOMPARE(pages.size(), 2);
    // The second page starts after the first page's text and the four characters of the separator.
    QCOMPARE(starts, QList<int>({0, int(pages.at(0).size()) + 4}));
    QVERIFY2(scans::CharacterErrorRate(kHorizontal.text, pages.at(0)) < 0.05, qPrintable(pages.at(0)));
    // The vertical page is read column by column from the right, with the vertical model.
    QVERIFY2(scans::CharacterErrorRate(kVertical.text, pages.at(1)) < 0.05, qPrintable(pages.at(1)));
    QVERIFY(pages.at(1).startsWith(QStringLiteral("春の朝")));
    // The vertical page was recognized as such and not merely read well by luck, and the
    // horizontal one was not counted with it.
    QCOMPARE(recognizer.Statistics().verticalPages, 1);
    // Each line feed must belong to a CR LF pair; a bare one would make the two counts differ.
    QCOMPARE(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));

    const MemoryPdf turned(scanned);
    DocumentRecognizer scannerRecognizer(turned.get(), 1);
    QVERIFY(scannerRecognizer.Start(m_data));
    QCOMPARE(scannerRecognizer.Run(), DocumentRecognizer::Status::Finished);
    const QString scannerText = scannerRecognizer.Text(starts);
    // The harder scan is allowed 8 percent of wrong characters, where the clean pages above get 5.
    QVERIFY2(scans::CharacterErrorRate(kHorizontal.text, scannerText) < 0.08, qPrintable(scannerText));
}

void TestDocumentRecognizer::readsTurnedPagesUpright()
{
    // Each page fed in another way round; the vertical page's columns must not be taken for lines
    // on their side.
    const QList<scans::TextPage> pages = {kHorizontal, kHorizontal, kHorizontal, kHorizontal, kVertical, kVertical};
    // Degrees by which each page is turned in the file. The turn reported for reading is the one
    // that undoes it: 90 gives 270, 180 gives 180, and the modulo keeps 0 from becoming 360.
    const QList<int> turns = {0, 90, 180, 270, 0, 180};
    const MemoryPdf document(scans::TurnedScan(pages, turns));
    DocumentRecognizer recognizer(document.get(), 3);
    QVERIFY(recognizer.Start(m_data));
    QCOMPARE(recognizer.Run(), DocumentRecognizer::Status::Finished);
    QList<int> starts;
    const QStringList texts = Pages(recognizer.Text(starts));
    const QList<ScanPage> layout = recognizer.Layout();
    QCOMPARE(texts.size(), pages.size());
    QCOMPARE(layout.size(), pages.size());
    // The upright page's first line, where the scanner's turn puts it in each file image.
    const ScanPage& upright = layout.first();
    QCOMPARE(upright.lines.size(), 2);
    const QPointF centre = QRectF(upright.lines.first().box).center();
    const double w = upright.width;
    const double h = upright.height;
    // The same point after clockwise turns of 0, 90, 180 and 270 degrees. On an upright page 400
    // wide and 200 high, (100, 50) moves to (150, 100), then (300, 150), then (50, 300). Width and
    // height swap for the quarter turns.
    const QPointF expected[] = {centre, {h - centre.y(), centre.x()}, {w - centre.x(), h - centre.y()},
                                {centre.y(), w - centre.x()}};
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QVERIFY2(scans::CharacterErrorRate(pages.at(i).text, texts.at(i)) < 0.05, qPrintable(texts.at(i)));
        // The turn undoes the scan's: the page is read the right way up.
        QCOMPARE(layout.at(i).turn, (360 - turns.at(i)) % 360);
        QCOMPARE(layout.at(i).vertical, pages.at(i).vertical);
        // A page's lines are joined by CR LF with none after the last, so there is one line more
        // than there are breaks.
        QCOMPARE(layout.at(i).lines.size(), texts.at(i).count(QStringLiteral("\r\n")) + 1);
        for (const ScanLine& line : layout.at(i).lines) {
            QVERIFY2(!line.box.isEmpty() && !line.words.isEmpty(), qPrintable(line.text));
            QString words;
            for (const ScanWord& word : line.words)
                words += word.text;
            // The words must make up the line, in order and with nothing lost. Spaces are left out
            // on both sides because they may sit between words without belonging to one.
            QCOMPARE(words.remove(QLatin1Char(' ')), QString(line.text).remove(QLatin1Char(' ')));
        }
        // The first four pages are the same horizontal page in its four turns, and the array of
        // expected points has just those four entries.
        if (i < 4) {
            // Line boxes are in the coordinates of the upright page; this maps them back to the
            // image as it lies in the file. Ten pixels of slack allow for the boxes differing a
            // little from turn to turn.
            const QPointF found = layout.at(i).ToFileImage(QRectF(layout.at(i).lines.first().box).center());
            QVERIFY2(QLineF(found, expected[i]).length() < 10, qPrintable(QStringLiteral("page %1").arg(i)));
        }
    }
}

void TestDocumentRecognizer::pageThatFailsToRenderHoldsOneLine()
{
    const MemoryPdf document(ScanWithBrokenPage());
    QVERIFY(document);
    // Both pages must be counted, so that the failure is met when the second page is rendered and
    // not when the document is opened.
    QCOMPARE(FPDF_GetPageCount(document.get()), 2);
    DocumentRecognizer recognizer(document.get());
    QVERIFY(recognizer.Start(m_data));
    QCOMPARE(recognizer.Run(), DocumentRecognizer::Status::Finished);
    QList<int> starts;
    const QStringList pages = Pages(recognizer.Text(starts));
    QCOMPARE(pages.size(), 2);
    QVERIFY(scans::CharacterErrorRate(kHorizontal.text, pages.at(0)) < 0.05);
    // The broken page keeps its place with one fixed line, and the run still finishes, so later
    // pages would not shift.
    QCOMPARE(pages.at(1), QStringLiteral("（このページは文字認識できませんでした）"));
}

void TestDocumentRecognizer::pageThatDrawsTooLongIsGivenUp()
{
    const MemoryPdf document(rawpdf::ManySquares());
    QVERIFY(document);
    GreyPage page;
    // No time at all: the first pause ends the drawing, and nothing half drawn is kept.
    QVERIFY(!RenderGreyPage(document.get(), 0, page, std::chrono::milliseconds(0)));
    QVERIFY(page.pixels.empty());
    // The same page drawn without that limit succeeds, so the refusal above was due to time and
    // not to the page.
    QVERIFY(RenderGreyPage(document.get(), 0, page));
    QCOMPARE(page.width, 2500);
    // Pixels lie row by row, one byte each, so a position is row x width + column. Both samples
    // are in the tenth row from the bottom; the product is formed in size_t so it can't overflow
    // an int.
    QCOMPARE(page.pixels.at(size_t(page.height - 10) * size_t(page.width) + 10), uint8_t(0));  // a square
    QCOMPARE(page.pixels.at(size_t(page.height - 10) * size_t(page.width) + 37), uint8_t(0xFF));  // the gap
}

void TestDocumentRecognizer::noisePageAndHugePageEndTheRun()
{
    QImage noise(600, 600, QImage::Format_Grayscale8);
    // A fixed seed gives the same noise in every run, so the result does not vary.
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.scanLine(y)[x] = uchar(random() & 0xFF);
    }
    // A 20000 x 20000 point page: rendered within the pixel limit, not at 300 dpi.
    const QByteArray huge = rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20000 20000] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        rawpdf::Stream("", "BT /F1 900 Tf 1000 10000 Td (HUGE PAGE) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
    {
        const MemoryPdf document(huge);
        GreyPage page;
        QVERIFY(RenderGreyPage(document.get(), 0, page));
        // 24 million pixels: 4,899 a side, at 17.6 dpi.
        QCOMPARE(page.width, 4899);
        QCOMPARE(page.height, 4899);
        QCOMPARE(page.dpi, 18);
    }
    QList<int> starts;
    const QString noiseText = RecognizeAll(scans::ImagePdf({noise}, 300), m_data, starts);
    // One start at 0 shows that the run finished with one page. A failed run would also give empty
    // text, but no starts.
    QCOMPARE(starts, QList<int>({0}));
    QVERIFY2(noiseText.isEmpty(), qPrintable(noiseText));  // rendered and read: no text, not the unreadable page's line
    const QString hugeText = RecognizeAll(huge, m_data, starts);
    QCOMPARE(starts, QList<int>({0}));
    QVERIFY2(scans::CharacterErrorRate(QStringLiteral("HUGE PAGE"), hugeText) < 0.2, qPrintable(hugeText));
}

void TestDocumentRecognizer::documentWithoutPagesGivesEmptyText()
{
    const MemoryPdf document(rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
    }));
    QVERIFY(document);
    DocumentRecognizer recognizer(document.get());
    QVERIFY(recognizer.Start(m_data));
    QCOMPARE(recognizer.Run(), DocumentRecognizer::Status::Finished);
    // Filled beforehand, so that the check below shows Text empties the list and does not just
    // leave it alone.
    QList<int> starts = {5};
    QCOMPARE(recognizer.Text(starts), QString());
    QVERIFY(starts.isEmpty());
}

// One folder is filled step by step: nothing, the horizontal model alone, then a damaged vertical
// one beside it. Each step uses a new recognizer.
void TestDocumentRecognizer::missingOrBrokenModelsAreReported()
{
    const MemoryPdf document(scans::Scan({kHorizontal}));
    QTemporaryDir folder;
    {
        DocumentRecognizer recognizer(document.get());
        QVERIFY(!recognizer.Start(folder.path()));
        QVERIFY(!recognizer.Start(QString()));
    }
    {
        QFile::copy(m_data + QStringLiteral("/jpn.traineddata"), folder.filePath(QStringLiteral("jpn.traineddata")));
        DocumentRecognizer recognizer(document.get());
        QVERIFY(!recognizer.Start(folder.path()));  // the vertical model is missing
    }
    {
        QFile broken(folder.filePath(QStringLiteral("jpn_vert.traineddata")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        broken.close();
        DocumentRecognizer recognizer(document.get());
        // Start accepts the folder because both files exist. That one is damaged comes out when it
        // is loaded, so it is Run that reports the missing data.
        QVERIFY(recognizer.Start(folder.path()));
        QCOMPARE(recognizer.Run(), DocumentRecognizer::Status::NoData);
    }
    // The variable points the lookup at the test's folder. The damaged model does not matter here,
    // as the search goes by the presence of the files.
    qputenv("TESSDATA_PREFIX", folder.path().toLocal8Bit());
    QCOMPARE(FindTessdataFolder(), folder.path());
    QVERIFY(QFile::remove(folder.filePath(QStringLiteral("jpn_vert.traineddata"))));
    // With the variable set to an incomplete folder the result is empty, although a complete
    // folder is installed: the lookup does not fall back.
    QCOMPARE(FindTessdataFolder(), QString());
    // The variable belongs to the whole process, so it is taken back before the normal lookup is
    // checked and later tests run.
    qunsetenv("TESSDATA_PREFIX");
    QCOMPARE(FindTessdataFolder(), m_data);
}

void TestDocumentRecognizer::cancelStopsTheRunAndLeavesNoResult()
{
    const MemoryPdf document(scans::Scan({kHorizontal, kHorizontal, kHorizontal, kHorizontal, kHorizontal}));
    {
        // Cancelled from the progress of the first finished page, while others are being read.
        DocumentRecognizer recognizer(document.get(), 2);
        QVERIFY(recognizer.Start(m_data));
        // Cancel is called from inside Run's own callback, so it must not wait for the run to end.
        QCOMPARE(recognizer.Run([&](int, int) { recognizer.Cancel(); }), DocumentRecognizer::Status::Cancelled);
        // Five pages and two workers leave work undone when the first page is reported, so a run
        // that ignored the cancel would reach 5.
        QVERIFY(recognizer.PagesDone() < 5);
        QCOMPARE(recognizer.CurrentStatus(), DocumentRecognizer::Status::Cancelled);
        QList<int> starts = {5};
        QCOMPARE(recognizer.Text(starts), QString());
        QVERIFY(starts.isEmpty());
    }
    {
        // Cancelled before a page was rendered, and destroyed while the workers load their models.
        DocumentRecognizer recognizer(document.get(), 2);
        QVERIFY(recognizer.Start(m_data));
        recognizer.Cancel();
        // A step after the cancel must not start on a page, and the Run below has to report the
        // cancel and not begin anew.
        recognizer.Advance();
        QCOMPARE(recognizer.Run(), DocumentRecognizer::Status::Cancelled);
        QCOMPARE(recognizer.PagesDone(), 0);
        QList<int> starts;
        QCOMPARE(recognizer.Text(starts), QString());
        QVERIFY(starts.isEmpty());
    }
    {
        DocumentRecognizer recognizer(document.get(), 2);
        QVERIFY(recognizer.Start(m_data));
        // The recognizer goes out of scope after a single step, neither cancelled nor run to its
        // end. Its destructor has to stop the work under way while the document, declared outside,
        // is still open.
        recognizer.Advance();
    }
}

KORVATELLE_CORE_TEST_MAIN(TestDocumentRecognizer)
#include "tst_documentrecognizer.moc"
