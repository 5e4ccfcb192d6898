#include "engine/drawingclient.h"
#include "engine/readerprocess.h"
#include "tests/support/drawnpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/rawpdf.h"
#include "tests/support/lyingdrawer.h"
#include "tests/support/testmain.h"
#include "tests/support/withoutseccomp.h"

#include <QFile>
#include <QSignalSpy>

#include <csignal>

namespace {

using Outcome = DrawingClient::Outcome;

const QSize kArea(600, 400);

// The pixel at (x, y) of the cached picture, as 0xRRGGBB.
quint32 PixelAt(const DrawingClient& client, int x, int y)
{
    const DrawingClient::Picture& picture = client.CachedPicture();
    const std::uint8_t* pixel = picture.pixels + y * picture.stride + 4 * x;
    return quint32(pixel[2]) << 16 | quint32(pixel[1]) << 8 | pixel[0];
}

}  // namespace

class TestDrawingClient : public QObject {
    Q_OBJECT

private slots:
    void drawsPagesIntoSharedMemory();
    void drawsGreyPagesForRecognition();
    void readsPageCharactersWhereThePageShowsThem();
    void newerRequestSupersedesOlderOnes();
    void deadProcessIsStartedAgainForTheRequest();
    void pageThatTakesTheProcessDownFailsAlone_data();
    void pageThatTakesTheProcessDownFailsAlone();
    void slowPageIsGivenUpAloneAndTriedAgain();
    void slowLoadOfTheDocumentIsNoPagesTime();
    void drawingThatCannotBeConfinedDrawsNothing();
    void pictureBeyondTheSharedBlockFailsThePage_data();
    void pictureBeyondTheSharedBlockFailsThePage();
};

void TestDrawingClient::drawsPagesIntoSharedMemory()
{
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 3);
    QVERIFY(client);
    QCOMPARE(client->DrawPage(1, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(client->CachedPicture().size, QSize(282, 400));
    QCOMPARE(client->CachedPicture().stride, 282 * 4);
    QCOMPARE(PixelAt(*client, 141, 200), 0x00FF00u);
    // A larger picture grows the memory; the cached one stays until the new one is complete.
    QCOMPARE(client->DrawPage(0, kArea, 3.0), Outcome::Drawn);
    QCOMPARE(client->CachedPicture().size, QSize(848, 1200));
    QCOMPARE(PixelAt(*client, 100, 1100), 0x285AA0u);
    QCOMPARE(PixelAt(*client, 800, 100), 0xFFFFFFu);
    QCOMPARE(client->DrawPage(7, kArea, 1.0), Outcome::Failed);
    QCOMPARE(client->CachedPicture().size, QSize(848, 1200));
    QCOMPARE(client->ProcessesStarted(), 1);

    // It draws confined by its system-call filter.
    QFile status(QStringLiteral("/proc/%1/status").arg(client->ProcessId()));
    QVERIFY(status.open(QIODevice::ReadOnly));
    QVERIFY(status.readAll().contains("\nSeccomp:\t2\n"));
}

void TestDrawingClient::drawsGreyPagesForRecognition()
{
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 3);
    QVERIFY(client);
    DrawingClient::GreyPicture picture;
    QVERIFY(client->DrawGreyPage(2, picture));
    QCOMPARE(picture.width, 2480);
    QCOMPARE(picture.height, 3508);
    QCOMPARE(picture.dpi, 300);
    QVERIFY(picture.pixels[1754 * 2480 + 1240] < 0x80);  // red is dark grey
    QVERIFY(!client->DrawGreyPage(3, picture));
}

// "AB" at (100, 700) on an upright page and on one the file turns a quarter clockwise.
QByteArray UprightAndTurnedPages()
{
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const QByteArray resources = " /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R";
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]" + resources + " >>",
        font,
        rawpdf::Stream("", "BT /F1 12 Tf 100 700 Td (AB) Tj ET\nBT /F1 12 Tf 100 600 Td (C) Tj ET"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate 90" + resources + " >>",
    });
}

void TestDrawingClient::readsPageCharactersWhereThePageShowsThem()
{
    const auto client = fixtures::DrawnPdf(UprightAndTurnedPages(), 2);
    QVERIFY(client);
    // Asked for while a drawing waits: the drawing follows.
    QSignalSpy drawn(client.get(), &DrawingClient::PageDrawn);
    client->RequestPage(0, kArea, 1.0);
    PageCharacters upright;
    QVERIFY(client->ReadCharacters(0, upright));
    // The lines as the editor shows them, with the empty lines of the gap between them.
    QVERIFY(upright.text.startsWith(QStringLiteral("AB\r\n\r\n")));
    QVERIFY(upright.text.endsWith(QStringLiteral("\r\nC")));
    const std::size_t c = std::size_t(upright.text.size() - 1);
    QCOMPARE(upright.boxes.size(), std::size_t(upright.text.size()));
    QVERIFY(upright.boxes[2].isEmpty() && upright.boxes[3].isEmpty());
    // From the top left of the page: 842 - 700 points down, its baseline inside the box.
    const QRectF a = upright.boxes[0];
    QVERIFY2(qAbs(a.left() - 100) < 0.5 && a.top() < 142 && a.bottom() > 142, qPrintable(QStringLiteral("%1 %2 %3 %4").arg(a.left()).arg(a.top()).arg(a.right()).arg(a.bottom())));
    QVERIFY(upright.boxes[1].left() >= a.right() - 0.5);
    QVERIFY(upright.boxes[c].top() > a.bottom());
    QVERIFY(drawn.wait());
    QCOMPARE(drawn.takeFirst().at(0).value<Outcome>(), Outcome::Drawn);

    // Turned a quarter clockwise, the page's left edge is the top: x becomes the distance down.
    PageCharacters turned;
    QVERIFY(client->ReadCharacters(1, turned));
    QCOMPARE(turned.text, upright.text);
    const QRectF b = turned.boxes[0];
    QVERIFY2(qAbs(b.top() - 100) < 0.5 && b.left() < 700 && b.right() > 700, qPrintable(QStringLiteral("%1 %2 %3 %4").arg(b.left()).arg(b.top()).arg(b.right()).arg(b.bottom())));
    QVERIFY(turned.boxes[c].right() < b.left());

    PageCharacters none;
    QVERIFY(!client->ReadCharacters(2, none));
    QCOMPARE(client->ProcessesStarted(), 1);
}

void TestDrawingClient::newerRequestSupersedesOlderOnes()
{
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 3);
    QVERIFY(client);
    QSignalSpy drawn(client.get(), &DrawingClient::PageDrawn);
    client->RequestPage(0, kArea, 4.0);
    client->RequestPage(1, kArea, 4.0);
    client->RequestPage(2, kArea, 1.0);
    QVERIFY(client->RequestPending());
    QTRY_COMPARE(drawn.count(), 1);
    QCOMPARE(drawn.first().first().value<Outcome>(), Outcome::Drawn);
    QVERIFY(!client->RequestPending());
    QCOMPARE(client->CachedPicture().size, QSize(282, 400));
    QCOMPARE(PixelAt(*client, 141, 200), 0xFF0000u);
    // A page drawn and waited for supersedes a request in flight, whose answer is not taken.
    client->RequestPage(1, kArea, 1.0);
    QCOMPARE(client->DrawPage(0, kArea, 1.0), Outcome::Drawn);
    QTest::qWait(100);
    QCOMPARE(drawn.count(), 1);
    QCOMPARE(PixelAt(*client, 50, 350), 0x285AA0u);
}

void TestDrawingClient::deadProcessIsStartedAgainForTheRequest()
{
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 3);
    QVERIFY(client);
    QCOMPARE(client->DrawPage(0, kArea, 1.0), Outcome::Drawn);
    const int first = client->ProcessId();
    ::kill(first, SIGKILL);
    QCOMPARE(client->DrawPage(1, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(client->ProcessesStarted(), 2);
    QVERIFY(client->ProcessId() != first);
    QCOMPARE(PixelAt(*client, 141, 200), 0x00FF00u);
}

void TestDrawingClient::pageThatTakesTheProcessDownFailsAlone_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("viewLimitMs");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("processes");  // once the other pages have drawn
    // A page that kills the process is tried once more in a new one; one that hangs is not.
    QTest::newRow("abort") << QByteArray("abort:1") << 500 << Outcome::Failed << 3;
    QTest::newRow("hang") << QByteArray("hang:1") << 500 << Outcome::GaveUp << 2;
    QTest::newRow("address space") << QByteArray("memory:1") << 500 << Outcome::Failed << 3;
    // The process's own CPU limit of 1 s ends it long before the window's time limit.
    QTest::newRow("CPU time") << QByteArray("spin:1") << 120000 << Outcome::Failed << 3;
}

void TestDrawingClient::pageThatTakesTheProcessDownFailsAlone()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, viewLimitMs);
    QFETCH(Outcome, outcome);
    QFETCH(int, processes);
    if (fault.startsWith("memory") && SanitizerBuild())
        QSKIP("the sanitizer needs the address space the limit would take");
    DrawingClient::Limits limits;
    limits.addressSpaceBytes = quint64(768) << 20;
    limits.viewLimit = std::chrono::milliseconds(viewLimitMs);
    limits.cpuSeconds = 1;
    limits.fault = fault;
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 3, limits);
    QVERIFY(client);
    QCOMPARE(client->DrawPage(0, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(client->DrawPage(1, kArea, 1.0), outcome);
    QCOMPARE(client->CachedPicture().size, QSize(282, 400));  // the page before stays cached
    QCOMPARE(client->DrawPage(2, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(PixelAt(*client, 141, 200), 0xFF0000u);
    QCOMPARE(client->ProcessesStarted(), processes);
    // A page fatal to the process is not tried again, waited for or asked; one given up is tried
    // again each time it is asked for, and given up again (the process then ends).
    const int retried = outcome == Outcome::GaveUp ? 1 : 0;
    QCOMPARE(client->DrawPage(1, kArea, 1.0), outcome);
    QCOMPARE(client->ProcessesStarted(), processes);
    QSignalSpy drawn(client.get(), &DrawingClient::PageDrawn);
    client->RequestPage(1, kArea, 2.0);
    QTRY_COMPARE(drawn.count(), 1);
    QCOMPARE(drawn.first().first().value<Outcome>(), outcome);
    QCOMPARE(client->ProcessesStarted(), processes + retried);
    QCOMPARE(client->DrawPage(2, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(client->ProcessesStarted(), processes + 2 * retried);
}

// The process is still on a page that never ends (its loading cannot be interrupted) when a
// quick page is asked for: that page's time starts once the process begins it, only the slow one
// is given up, and it is tried again when it is shown again.
void TestDrawingClient::slowPageIsGivenUpAloneAndTriedAgain()
{
    DrawingClient::Limits limits;
    limits.viewLimit = std::chrono::milliseconds(500);
    limits.fault = "hang:1";
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 3, limits);
    QVERIFY(client);
    QSignalSpy drawn(client.get(), &DrawingClient::PageDrawn);
    client->RequestPage(1, kArea, 1.0);
    QTRY_COMPARE(client->PageBeingDrawn(), 1);
    client->RequestPage(2, kArea, 1.0);
    QTRY_COMPARE(drawn.count(), 1);
    QCOMPARE(drawn.first().first().value<Outcome>(), Outcome::Drawn);
    QCOMPARE(PixelAt(*client, 141, 200), 0xFF0000u);
    QCOMPARE(client->ProcessesStarted(), 2);
    // The quick page draws again in the same process, the slow one is tried and given up again.
    QCOMPARE(client->DrawPage(2, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(client->ProcessesStarted(), 2);
    QCOMPARE(client->DrawPage(1, kArea, 1.0), Outcome::GaveUp);
    QCOMPARE(client->DrawPage(0, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(client->ProcessesStarted(), 3);
}

// On a kernel that refuses the sandbox the drawing process loads nothing: no page draws.
void TestDrawingClient::drawingThatCannotBeConfinedDrawsNothing()
{
    UseReaderProgram(WithoutSeccompProgram());
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 3);
    const Outcome outcome = client ? client->DrawPage(0, kArea, 1.0) : Outcome::Drawn;
    UseReaderProgram(QString());
    QVERIFY(client);
    QCOMPARE(outcome, Outcome::Failed);
    QVERIFY(!client->HasPicture());
}

// The process takes longer to load the document than a page may take: the first page's time
// starts once the process has loaded it and begun the page.
void TestDrawingClient::slowLoadOfTheDocumentIsNoPagesTime()
{
    DrawingClient::Limits limits;
    limits.viewLimit = std::chrono::milliseconds(300);
    limits.fault = "slowload:1000";
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 3, limits);
    QVERIFY(client);
    QCOMPARE(client->DrawPage(1, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(PixelAt(*client, 141, 200), 0x00FF00u);
    QCOMPARE(client->ProcessesStarted(), 1);
}

void TestDrawingClient::pictureBeyondTheSharedBlockFailsThePage_data()
{
    QTest::addColumn<int>("page");  // as the stand-in answers it
    QTest::newRow("one row more than the block") << 0;
    QTest::newRow("rows wider than the picture") << 1;
    QTest::newRow("beyond 32 bits of bytes") << 2;
}

// A drawing process that says it drew more than the memory the window shares with it: the page
// fails, and the window never reads past that memory.
void TestDrawingClient::pictureBeyondTheSharedBlockFailsThePage()
{
    QFETCH(int, page);
    UseReaderProgram(LyingDrawerProgram());
    const auto client = fixtures::DrawnPdf(fixtures::ThreeA4Pages(), 4);
    UseReaderProgram(QString());
    QVERIFY(client);
    // The stand-in's one true answer is taken.
    QCOMPARE(client->DrawPage(3, kArea, 1.0), Outcome::Drawn);
    QCOMPARE(client->CachedPicture().size, QSize(400, 300));
    QCOMPARE(client->DrawPage(page, kArea, 1.0), Outcome::Failed);
    QCOMPARE(client->CachedPicture().size, QSize(400, 300));
    QCOMPARE(client->ProcessesStarted(), 1);
}

KORVATELLE_CORE_TEST_MAIN(TestDrawingClient)
#include "tst_drawingclient.moc"
