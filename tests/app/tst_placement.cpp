/*
 * Checks how a window position is stored as a fixed-size record and how a stored one is fitted to
 * the screens present now. The record test encodes extreme values, decodes them and encodes again.
 * The fitting tests pass rectangles and screen areas to FitPlacement, first as worked examples and
 * then as a grid of extreme edges. The answer has to be null or lie wholly inside one area.
 */
#include "app/placement.h"
#include "tests/support/testmain.h"

#include <climits>

namespace {

// Takes edges, not sizes. right and bottom lie just past the rectangle, so the width is right -
// left.
WindowPlacement Normal(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    WindowPlacement placement;
    placement.left = left;
    placement.top = top;
    placement.right = right;
    placement.bottom = bottom;
    return placement;
}

}  // namespace

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    void recordRoundTrip();
    void keptOnAScreen_data();
    void keptOnAScreen();
    void anyRecordFitsWithoutOverflow();
};

void TestPlacement::recordRoundTrip()
{
    // The extremes and a negative value show that sign and full 32-bit range survive.
    WindowPlacement placement = Normal(INT_MIN, -5, INT_MAX, 7);
    placement.showCmd = WindowPlacement::kShowMaximized;
    placement.flags = 2;
    const QByteArray bytes = EncodePlacement(placement);
    QCOMPARE(bytes.size(), 44);
    // The record ends with left, top, right and bottom, four bytes each, so right begins at 44 - 8
    // = 36.
    QCOMPARE(bytes.mid(36, 4), QByteArray("\xff\xff\xff\x7f", 4));  // right, little-endian
    WindowPlacement back;
    QVERIFY(DecodePlacement(bytes, back));
    // Comparing the encoded bytes covers the encoded fields without naming them one by one.
    QCOMPARE(EncodePlacement(back), bytes);
    QVERIFY(!DecodePlacement(bytes.left(43), back));
}

// Two screens side by side, each with a panel taking 40 pixels at the top.
void TestPlacement::keptOnAScreen_data()
{
    QTest::addColumn<QRect>("stored");  // left, top, width, height
    QTest::addColumn<QRect>("restored");
    QTest::newRow("on the first screen") << QRect(100, 100, 640, 480) << QRect(100, 100, 640, 480);
    QTest::newRow("on the second screen") << QRect(2000, 300, 640, 480) << QRect(2000, 300, 640, 480);
    // The area ends at 40 + 1040 = 1080, so a height of 480 puts the top at 600.
    QTest::newRow("partly below the first") << QRect(100, 900, 640, 480) << QRect(100, 600, 640, 480);
    // 120 of its columns lie on the first screen and 520 on the second, so the second wins and
    // left moves to 1920.
    QTest::newRow("mostly on the second") << QRect(1800, 100, 640, 480) << QRect(1920, 100, 640, 480);
    // The right edge of the second screen is 1920 + 1920 = 3840, and 3840 - 640 = 3200.
    QTest::newRow("off to the right of every screen") << QRect(9000, 500, 640, 480) << QRect(3200, 500, 640, 480);
    QTest::newRow("off above and to the left") << QRect(-3000, -2000, 640, 480) << QRect(0, 40, 640, 480);
    QTest::newRow("under the panel") << QRect(300, 0, 640, 480) << QRect(300, 40, 640, 480);
    // Too large in both directions, so it shrinks to the area's size.
    QTest::newRow("larger than the screen") << QRect(50, 50, 2500, 1400) << QRect(0, 40, 1920, 1040);
    QTest::newRow("taller than the second screen") << QRect(2100, 0, 500, 2000) << QRect(2100, 40, 500, 984);
}

void TestPlacement::keptOnAScreen()
{
    QFETCH(QRect, stored);
    QFETCH(QRect, restored);
    const QList<QRect> areas{QRect(0, 40, 1920, 1040), QRect(1920, 40, 1920, 984)};
    // QRect::right() is left + width - 1, so the edges are worked out from the sizes.
    const WindowPlacement placement =
        Normal(stored.left(), stored.top(), stored.left() + stored.width(), stored.top() + stored.height());
    QCOMPARE(FitPlacement(placement, areas), restored);
}

// A damaged profile can hold anything: the result is null or a rectangle inside an area.
void TestPlacement::anyRecordFitsWithoutOverflow()
{
    const QList<QRect> areas{QRect(0, 0, 1280, 1024), QRect(-1024, 0, 1024, 768)};
    // Differences such as INT_MAX - INT_MIN do not fit in 32 bits.
    const qint32 values[] = {INT_MIN, INT_MIN + 1, -70000, -1, 0, 1, 700, 70000, INT_MAX - 1, INT_MAX};
    int restored = 0;
    for (qint32 left : values)
        for (qint32 top : values)
            for (qint32 right : values)
                for (qint32 bottom : values) {
                    const QRect rect = FitPlacement(Normal(left, top, right, bottom), areas);
                    // Empty or reversed edges give null, not a guess.
                    if (right <= left || bottom <= top) {
                        QVERIFY(rect.isNull());
                        continue;
                    }
                    ++restored;
                    QVERIFY(!rect.isEmpty());
                    QVERIFY2(areas[0].contains(rect) || areas[1].contains(rect),
                             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(left).arg(top).arg(right).arg(bottom)));
                }
    // Shows that the loop did not pass on null results alone.
    QVERIFY(restored > 0);
    QVERIFY(FitPlacement(Normal(0, 0, 100, 100), {}).isNull());
}

KORVATELLE_CORE_TEST_MAIN(TestPlacement)
#include "tst_placement.moc"
