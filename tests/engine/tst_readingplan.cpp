/*
 * Checks the decisions behind reading a document in several processes, without starting any: the
 * functions are called with plain numbers and their answers compared. They follow a reading's
 * course, from how many parts the pages are split into, through each part's share of the address
 * space and its task, to the next step once a part has ended. That last decision rests on the
 * ReadingState the test fills in, so each row stands for one moment of a reading.
 */
#include "engine/readingplan.h"

#include <QtTest>

class TestReadingPlan : public QObject {
    Q_OBJECT

private slots:
    void partCount_data();
    void partCount();
    void addressSpaceIsShared();
    void tasks();
    void afterPartEnds_data();
    void afterPartEnds();
};

void TestReadingPlan::partCount_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("processes");
    QTest::addColumn<int>("parts");
    // The count is the pages divided by 50, rounded down, then held between one and the smaller of
    // eight and the processes allowed. So 149 pages give 2 and 150 give 3, while 100,000 pages on
    // 64 cores would give 2,000 but stop at 8.
    QTest::newRow("one page, eight cores: one process") << 1 << 8 << 1;
    QTest::newRow("empty document") << 0 << 4 << 1;
    QTest::newRow("99 pages: one part of at least 50") << 99 << 8 << 1;
    QTest::newRow("100 pages: two") << 100 << 8 << 2;
    QTest::newRow("150 pages, three allowed: three") << 150 << 3 << 3;
    QTest::newRow("149 pages, three allowed: two") << 149 << 3 << 2;
    QTest::newRow("1,000 pages on two cores") << 1000 << 2 << 2;
    QTest::newRow("100,000 pages on 64 cores: at most eight") << 100000 << 64 << 8;
    QTest::newRow("no processes said: one") << 1000 << 0 << 1;
}

void TestReadingPlan::partCount()
{
    QFETCH(int, pages);
    QFETCH(int, processes);
    QFETCH(int, parts);
    QCOMPARE(PartCount(pages, processes), parts);
}

// Together the parts keep within what one reading may use.
void TestReadingPlan::addressSpaceIsShared()
{
    const quint64 total = quint64(1536) << 20;
    QCOMPARE(PartAddressSpace(total, 1), total);
    QCOMPARE(PartAddressSpace(total, 2), quint64(768) << 20);
    QVERIFY(3 * PartAddressSpace(total, 3) <= total);
    // Zero stays zero however many parts share it.
    QCOMPARE(PartAddressSpace(0, 4), quint64(0));
}

void TestReadingPlan::tasks()
{
    // The first part alone reads the attachment; the others extract unless it gave the text.
    QVERIFY(TaskOfPart(0, true, false).readAttachment);
    QVERIFY(!TaskOfPart(0, false, false).readAttachment);
    QVERIFY(TaskOfPart(0, true, true).extract);  // it decides for itself after the attachment
    QVERIFY(!TaskOfPart(1, true, false).readAttachment);
    QVERIFY(TaskOfPart(1, true, false).extract);
    // The last argument says the attachment gave the text, which leaves a later part nothing to
    // extract.
    QVERIFY(!TaskOfPart(2, true, true).extract);
}

void TestReadingPlan::afterPartEnds_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("partsRead");
    QTest::addColumn<bool>("restartedInOne");
    QTest::addColumn<int>("next");
    // The enums travel as int because the columns are declared so; the test casts the end back to
    // PartEnd and compares the steps as numbers.
    const auto row = [](const char* name, PartEnd end, int parts, int partsRead, bool restarted, NextStep next) {
        QTest::newRow(name) << int(end) << parts << partsRead << restarted << int(next);
    };
    row("the only part read", PartEnd::Read, 1, 1, false, NextStep::Join);
    row("one of two parts read", PartEnd::Read, 2, 1, false, NextStep::Wait);
    row("the last of three read", PartEnd::Read, 3, 3, false, NextStep::Join);
    row("no PDF", PartEnd::LoadFailed, 2, 0, false, NextStep::ReportLoadFailed);
    row("text too large", PartEnd::TooLarge, 1, 0, false, NextStep::ReportTooLarge);
    row("died in the attachment", PartEnd::InAttachment, 1, 0, false, NextStep::RestartWithoutAttachment);
    // A restart in one process gives it the whole address space instead of half. It helps only if
    // there was more than one part and it has not been tried yet, which is why the next two rows
    // fail instead.
    row("a part died: its share may have been too small", PartEnd::Died, 2, 1, false, NextStep::RestartInOne);
    row("died again in one", PartEnd::Died, 1, 0, true, NextStep::Fail);
    row("the only part died", PartEnd::Died, 1, 0, false, NextStep::Fail);
    row("out of time: one process would take longer", PartEnd::OutOfTime, 2, 0, false, NextStep::Fail);
    row("garbage on the pipe", PartEnd::Misunderstood, 2, 0, false, NextStep::Fail);
}

void TestReadingPlan::afterPartEnds()
{
    QFETCH(int, end);
    QFETCH(int, parts);
    QFETCH(int, partsRead);
    QFETCH(bool, restartedInOne);
    QFETCH(int, next);
    ReadingState state;
    state.parts = parts;
    state.partsRead = partsRead;
    state.restartedInOne = restartedInOne;
    // Compared as int, so a mismatch is reported as the numbers of the two steps.
    QCOMPARE(int(AfterPartEnds(PartEnd(end), state)), next);
}

QTEST_GUILESS_MAIN(TestReadingPlan)
#include "tst_readingplan.moc"
