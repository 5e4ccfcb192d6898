/*
 * Checks the print command by what comes out of it: a scripted dialog chooses the target, and the
 * printed PDF is compared with the expected document as pictures. Drawn renders a page, Difference
 * measures how far two pages are apart, and LooksLike goes through the pages and returns an empty
 * string when they match. The target is a file in the test's folder or a CUPS queue started once
 * for the whole class. Dialog answers and the timer that cancels must be set up before Print,
 * because the printing runs inside that call.
 */
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "tests/support/cupsqueue.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"
#include "writer/writetextpdf.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The name the queue is started under and the one the scripted dialog chooses; the two must agree.
const QString kQueue = QStringLiteral("KorvatelleTest");
const QString kQuestion = QStringLiteral("変更があります。保存しますか？");

// Page number (1-based) of a PDF as poppler draws it, in grey at 40 dpi and blurred over 3 x 3
// pixels, so that a picture of the page drawn at another resolution compares with the page; a
// null image when it cannot be drawn.
QImage Drawn(const QString& pdf, int page)
{
    // Deleted with its files on return, so the picture has to be loaded before that.
    QTemporaryDir dir;
    const QString out = QDir(dir.path()).filePath(QStringLiteral("page"));
    QProcess process;
    // -singlefile keeps pdftoppm from adding a page number to the name, and -gray makes it write
    // PGM, so the result is exactly page.pgm. -f and -l name the same page.
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"),
                                               QString::number(page), QStringLiteral("-l"), QString::number(page),
                                               QStringLiteral("-singlefile"), pdf, out});
    process.waitForFinished(60000);
    // Needs no check of the exit code: without an output file the image is null, its height is 0,
    // the loops do nothing and the null image is returned.
    const QImage drawn = QImage(out + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
    // The sums read drawn and the results go to blurred. Written in place, a pixel would take in
    // neighbours already blurred.
    QImage blurred = drawn;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            int sum = 0;
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // Neighbours outside the picture are left out of both sum and count: a corner
                    // averages 4 pixels, an edge 6, the inside 9. Borders therefore do not turn
                    // darker.
                    if (x + dx >= 0 && x + dx < drawn.width() && y + dy >= 0 && y + dy < drawn.height()) {
                        sum += drawn.constScanLine(y + dy)[x + dx];
                        ++count;
                    }
                }
            }
            blurred.scanLine(y)[x] = uchar(sum / count);
        }
    }
    return blurred;
}

// Reads the number after "Pages:" in pdfinfo's output. The -1 for a file it cannot read equals no
// expected count, so LooksLike reports it.
int PageCount(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    process.waitForFinished(60000);
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// The share of pixels of a whose grey differs by more than 48 of 255 from b's at the same place
// and at each place a pixel beside it (a printer's filters may move an edge by a pixel at 40 dpi),
// or 1 when the sizes differ by more than a pixel.
double Difference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1)
        return 1;
    // Sizes may differ by one pixel, so only the area both pictures have is compared; reading by
    // a's size could run past the end of b.
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    // Looks up a's pixel among the nine of b around the same place. With a grey of 100, one of
    // them between 52 and 148 is enough. The search goes from a to b, so swapping the pictures can
    // give another share.
    const auto near = [&](int x, int y) {
        const int grey = a.constScanLine(y)[x];
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // At a border the search stays on the outermost pixel instead of leaving the
                // picture.
                const int bx = std::clamp(x + dx, 0, w - 1);
                const int by = std::clamp(y + dy, 0, h - 1);
                if (std::abs(grey - int(b.constScanLine(by)[bx])) <= 48)
                    return true;
            }
        }
        return false;
    };
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            differing += !near(x, y);
    }
    return double(differing) / (double(w) * h);
}

// At most this share of a printed page's pixels may differ from the document page's.
constexpr double kAlike = 0.001;

// Whether the printed pages look like the document's pages first.. in order.
QString LooksLike(const QString& printed, const QString& document, int first, int count)
{
    // Checked first, so that a missing or an extra page is named as such and not as a difference
    // in looks.
    if (PageCount(printed) != count)
        return QStringLiteral("%1 pages printed, not %2").arg(PageCount(printed)).arg(count);
    for (int i = 0; i < count; ++i) {
        // Page i + 1 of the print belongs to page first + i of the document: with first 2 and
        // count 2, page 1 is held against 2 and page 2 against 3. A page that cannot be drawn
        // gives 1 and fails.
        const double difference = Difference(Drawn(printed, i + 1), Drawn(document, first + i));
        // An A4 page at 40 dpi has about 331 x 468 pixels, so kAlike lets some 154 of them differ.
        if (difference > kAlike)
            return QStringLiteral("printed page %1 differs from page %2 by %3").arg(i + 1).arg(first + i).arg(difference);
    }
    return {};
}

}  // namespace

class TestPrintCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void comparisonSeesAnotherPage();
    void anUntitledTextPrintsAsTheSaveWritesIt();
    void aPdfPrintsItsPagesInTheChosenRange();
    void aCancelledDialogPrintsNothing();
    void cancellingMidwayLeavesNoFile();
    void printsThroughACupsQueue();
    void cancellingMidwayLeavesTheQueueEmpty();

private:
    QString Path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    void Type(const QString& text) { m_window->Editor()->SetWindowText(text); }
    void Print() { TriggerAction(m_window.get(), QStringLiteral("actionFilePrint")); }
    // Presses キャンセル in the progress note once it says that page done of count is printed.
    void CancelAfter(int done, int count);
    void SkipWithoutQueue();

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
    CupsQueue m_cups;
    // Empty when Start had nothing to report, otherwise the reason SkipWithoutQueue gives.
    QString m_cupsProblem;
};

void TestPrintCommand::initTestCase()
{
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("poppler-utils is not installed");
    // Before anything asks CUPS about its printers.
    m_cupsProblem = m_cups.Start(kQueue);
}

void TestPrintCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp();
}

void TestPrintCommand::cleanup()
{
    if (m_window && m_window->IsModified()) {
        m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
        m_window->close();
    }
    m_fixture.TearDown();
}

void TestPrintCommand::CancelAfter(int done, int count)
{
    // Owned by the window, so the timer goes with it if the awaited text never shows.
    auto* timer = new QTimer(m_window.get());
    const QString text = QStringLiteral("印刷しています… %1 / %2 ページ").arg(done).arg(count);
    // Runs from the event loop while Print() is still busy, which is the only way to reach the
    // note from here. Until the label reads exactly, for example, "印刷しています… 1 / 3 ページ", each
    // timeout does nothing.
    connect(timer, &QTimer::timeout, timer, [this, timer, text] {
        auto* note = m_window->findChild<QDialog*>(QStringLiteral("printProgress"));
        auto* label = note ? note->findChild<QLabel*>() : nullptr;
        if (!label || label->text() != text)
            return;
        note->findChild<QPushButton*>()->click();
        // Deleted later because this runs in the timer's own signal.
        timer->deleteLater();
    });
    // An interval of 0 fires whenever the event loop gets round to it, so a page count shown only
    // briefly is still likely to be seen.
    timer->start(0);
}

void TestPrintCommand::SkipWithoutQueue()
{
    if (!m_cupsProblem.isEmpty())
        QSKIP(qPrintable(m_cupsProblem));
}

// The comparison below refuses a page that is not the one printed: another colour, or another
// page of text.
void TestPrintCommand::comparisonSeesAnotherPage()
{
    const QString document = fixtures::Write(m_dir->path(), QStringLiteral("three.pdf"), fixtures::ThreeA4Pages());
    // Each pixel finds itself, so the same page drawn twice gives exactly 0 and needs no
    // tolerance.
    QCOMPARE(Difference(Drawn(document, 2), Drawn(document, 2)), 0.0);
    QVERIFY(Difference(Drawn(document, 1), Drawn(document, 2)) > kAlike);
    QVERIFY(Difference(Drawn(document, 2), Drawn(document, 3)) > kAlike);
    QStringList lines;
    // 41 short lines, then 21 pairs of a 42-character line and an empty one, so that the two pages
    // compared hold different text.
    for (int i = 1; i <= 41; ++i)
        lines.append(QStringLiteral("行%1の文。").arg(i));
    for (int i = 42; i <= 82; i += 2)
        lines << QStringLiteral("長い行です。").repeated(7) << QString();
    const QString text = Path(QStringLiteral("text.pdf"));
    QCOMPARE(WriteTextPdf(lines.join(u'\n'), text, false, 96), WriteResult::Written);
    QVERIFY(Difference(Drawn(text, 1), Drawn(text, 2)) > kAlike);
}

void TestPrintCommand::anUntitledTextPrintsAsTheSaveWritesIt()
{
    // 41 lines, the second set on two, and two more: three pages of the page, two text pages.
    QStringList lines{QStringLiteral("印刷の見出し"), QStringLiteral("長い行です。").repeated(12)};
    for (int i = 3; i <= 43; ++i)
        lines.append(QStringLiteral("行%1の文。").arg(i));
    Type(lines.join(QStringLiteral("\r\n")));
    const QString printed = Path(QStringLiteral("printed.pdf"));
    // The dialog must be offered 2 pages. An empty queue name with a path stands for printing to a
    // file.
    m_platform.ExpectPrintDialog(2, {}, printed);
    Print();
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
    // Printing is not saving: the text stays modified. It is saved only now, to have something to
    // compare the print with.
    QVERIFY(m_window->IsModified());

    const QString saved = Path(QStringLiteral("saved.pdf"));
    QVERIFY(m_window->SavePdfToPath(saved));
    const QString looks = LooksLike(printed, saved, 1, 2);
    QVERIFY2(looks.isEmpty(), qPrintable(looks));
}

void TestPrintCommand::aPdfPrintsItsPagesInTheChosenRange()
{
    const QString document = fixtures::Write(m_dir->path(), QStringLiteral("three.pdf"), fixtures::ThreeA4Pages());
    QVERIFY(m_window->OpenPdf(document));
    const QString printed = Path(QStringLiteral("printed.pdf"));
    // The dialog is told of all 3 pages, and the last two numbers are the range chosen in it.
    m_platform.ExpectPrintDialog(3, {}, printed, 2, 3);
    Print();
    const QString looks = LooksLike(printed, document, 2, 2);
    QVERIFY2(looks.isEmpty(), qPrintable(looks));
}

void TestPrintCommand::aCancelledDialogPrintsNothing()
{
    Type(QStringLiteral("text"));
    // Neither a queue nor a path stands for the cancelled dialog. The test writes no file itself,
    // so the folder has to be empty afterwards.
    m_platform.ExpectPrintDialog(1, {}, {});
    Print();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

void TestPrintCommand::cancellingMidwayLeavesNoFile()
{
    const QString document = fixtures::Write(m_dir->path(), QStringLiteral("three.pdf"), fixtures::ThreeA4Pages());
    QVERIFY(m_window->OpenPdf(document));
    // Shows the progress note without a wait. With three short pages the print could be over
    // before a delayed note appeared, and there would be nothing to click.
    m_window->SetSaveProgressDelay(0);
    m_platform.ExpectPrintDialog(3, {}, Path(QStringLiteral("printed.pdf")));
    CancelAfter(1, 3);
    Print();
    // Just the source is left; no part of printed.pdf stays behind after the first page.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("three.pdf")});
    QVERIFY(!m_window->findChild<QDialog*>(QStringLiteral("printProgress")));
}

// The print dialog's choice of a CUPS queue: the job goes through the scheduler's filters to
// cups-pdf, whose file shows the pages.
void TestPrintCommand::printsThroughACupsQueue()
{
    SkipWithoutQueue();
    const QString document = fixtures::Write(m_dir->path(), QStringLiteral("three.pdf"), fixtures::ThreeA4Pages());
    QVERIFY(m_window->OpenPdf(document));
    // The output folder may hold files of earlier jobs, so the new one is found by what was not
    // there before.
    const QStringList before = CupsQueue::OutputFiles();
    m_platform.ExpectPrintDialog(3, kQueue, {}, 1, 2);
    Print();
    // Print returns when the job is handed over, while the filters may still be at work. The file
    // is looked for only once the queue has emptied.
    QVERIFY2(m_cups.WaitUntilEmpty(), qPrintable(m_cups.Jobs()));
    QStringList made = CupsQueue::OutputFiles();
    for (const QString& old : before)
        made.removeAll(old);
    QCOMPARE(made.size(), 1);
    const QString looks = LooksLike(made.first(), document, 1, 2);
    // Removed before the check, since a failing QVERIFY2 returns at once and would leave the file
    // behind.
    QFile::remove(made.first());
    QVERIFY2(looks.isEmpty(), qPrintable(looks));
}

void TestPrintCommand::cancellingMidwayLeavesTheQueueEmpty()
{
    SkipWithoutQueue();
    const QString document = fixtures::Write(m_dir->path(), QStringLiteral("three.pdf"), fixtures::ThreeA4Pages());
    QVERIFY(m_window->OpenPdf(document));
    m_window->SetSaveProgressDelay(0);
    const QStringList before = CupsQueue::OutputFiles();
    m_platform.ExpectPrintDialog(3, kQueue);
    CancelAfter(1, 3);
    Print();
    // No waiting here: the cancelled job must be gone from the queue by the time Print returns,
    // and no output may have been made.
    QCOMPARE(m_cups.Jobs(), QString());
    QCOMPARE(CupsQueue::OutputFiles(), before);
}

KORVATELLE_GUI_TEST_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
