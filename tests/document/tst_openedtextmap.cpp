// Where the units of an edited text stood on the pages it was read from.
#include "document/openedtextmap.h"
#include "tests/support/testmain.h"

namespace {

// Two pages as the reading gives them: their lines, an empty line between them.
const QString kRead = QStringLiteral("one\r\ntwo\r\n\r\nthree\r\nfour");
const QList<int> kStarts{0, 12};

}  // namespace

class TestOpenedTextMap : public QObject {
    Q_OBJECT

private slots:
    void pagesAsOpened();
    void placesThroughTheEdit_data();
    void placesThroughTheEdit();
    void cleanedPagesCountTheEditorsUnits();
};

void TestOpenedTextMap::pagesAsOpened()
{
    OpenedTextMap map;
    QVERIFY(map.IsEmpty());
    QCOMPARE(map.PageAt(0), -1);
    map.SetOpened(kRead, kStarts);
    QCOMPARE(map.PageCount(), 2);
    QCOMPARE(map.PageText(0), QStringLiteral("one\r\ntwo"));
    QCOMPARE(map.PageText(1), QStringLiteral("three\r\nfour"));
    // Unedited: every unit is where it was read; the empty line between pages has no place.
    QCOMPARE(map.PageAt(5), 0);
    QCOMPARE(map.PageUnit(5, 0), 5);
    QCOMPARE(map.PageUnit(5, 1), -1);
    QCOMPARE(map.PageAt(10), 0);
    QCOMPARE(map.PageUnit(10, 0), -1);
    QCOMPARE(map.PageAt(12), 1);
    QCOMPARE(map.PageUnit(13, 1), 1);
    QCOMPARE(map.OffsetOf(1, 8), 20);
    QCOMPARE(map.LineAround(14), std::make_pair(12, 17));
    QCOMPARE(map.PageSpan(0), std::make_pair(0, 10));
    QCOMPARE(map.PageSpan(1), std::make_pair(12, 23));
    QCOMPARE(map.PageSpan(2), std::make_pair(0, 0));
}

void TestOpenedTextMap::placesThroughTheEdit_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("offset");  // in the edited text
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("unit");  // on that page, -1: none
    QTest::newRow("a line inserted before: later lines move")
        << QStringLiteral("zero\r\none\r\ntwo\r\n\r\nthree\r\nfour") << 12 << 0 << 6;
    QTest::newRow("the inserted line has its page and no place")
        << QStringLiteral("one\r\nnew\r\ntwo\r\n\r\nthree\r\nfour") << 6 << 0 << -1;
    QTest::newRow("a changed line keeps its page alone")
        << QStringLiteral("one\r\ntwo\r\n\r\nthreE\r\nfour") << 13 << 1 << -1;
    QTest::newRow("the line after a changed one keeps its place")
        << QStringLiteral("one\r\ntwo\r\n\r\nthreE\r\nfour") << 20 << 1 << 8;
    QTest::newRow("a changed space is a changed line")
        << QStringLiteral("one\r\ntwo\r\n\r\nthree \r\nfour") << 13 << 1 << -1;
    QTest::newRow("a deleted line: the next takes its place in the text")
        << QStringLiteral("one\r\n\r\nthree\r\nfour") << 7 << 1 << 0;
    QTest::newRow("the pages joined: the first's lines keep theirs")
        << QStringLiteral("one\r\ntwo\r\nthree\r\nfour") << 6 << 0 << 6;
    QTest::newRow("a line typed at the end follows the last page")
        << QStringLiteral("one\r\ntwo\r\n\r\nthree\r\nfour\r\nfive") << 26 << 1 << -1;
}

void TestOpenedTextMap::placesThroughTheEdit()
{
    QFETCH(QString, edited);
    QFETCH(int, offset);
    QFETCH(int, page);
    QFETCH(int, unit);
    OpenedTextMap map;
    map.SetOpened(kRead, kStarts);
    map.SetCurrent(edited);
    QCOMPARE(map.PageAt(offset), page);
    QCOMPARE(map.PageUnit(offset, page), unit);
    if (unit >= 0)
        QCOMPARE(map.OffsetOf(page, unit), offset);
}

void TestOpenedTextMap::cleanedPagesCountTheEditorsUnits()
{
    // A zero-width space the editor never holds: the page's units are counted without it.
    OpenedTextMap map;
    map.SetOpened(QStringLiteral("a\u200Bb\r\n\r\ncd"), {0, 7});
    QCOMPARE(map.PageText(0), QStringLiteral("ab"));
    QCOMPARE(map.PageAt(6), 1);
    QCOMPARE(map.PageUnit(7, 1), 1);
    // A unit of a line now gone has no place in the text.
    map.SetCurrent(QStringLiteral("ab"));
    QCOMPARE(map.OffsetOf(1, 0), -1);
    QCOMPARE(map.OffsetOf(0, 1), 1);
}

KORVATELLE_CORE_TEST_MAIN(TestOpenedTextMap)
#include "tst_openedtextmap.moc"
