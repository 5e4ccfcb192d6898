// The reasons a failed save gives for the errors no test can bring about on this machine's own
// file systems (a full disk, a quota, a read-only mount), beside those the save tests meet.
#include "writer/savefailure.h"
#include "tests/support/testmain.h"

#include <cerrno>

class TestSaveFailure : public QObject {
    Q_OBJECT

private slots:
    void reasonOfEachError_data();
    void reasonOfEachError();
};

void TestSaveFailure::reasonOfEachError_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::newRow("disk full") << ENOSPC << QStringLiteral("PDF保存に失敗しました。\nディスクの空きが足りません。");
    QTest::newRow("quota exceeded") << EDQUOT << QStringLiteral("PDF保存に失敗しました。\nディスクの空きが足りません。");
    QTest::newRow("no permission") << EACCES << QStringLiteral("PDF保存に失敗しました。\n書き込む権限がありません。");
    QTest::newRow("read-only file system") << EROFS << QStringLiteral("PDF保存に失敗しました。\n読み取り専用の場所には保存できません。");
    QTest::newRow("device error") << EIO << QStringLiteral("PDF保存に失敗しました。\nディスクへの書き込みでエラーが発生しました。");
    QTest::newRow("name too long") << ENAMETOOLONG << QStringLiteral("PDF保存に失敗しました。\nファイル名が長すぎます。");
    QTest::newRow("no PDF made") << 0 << QStringLiteral("PDF保存に失敗しました。\nPDFを作成できませんでした。");
    QTest::newRow("anything else") << EXDEV << QStringLiteral("PDF保存に失敗しました。\n書き込み中にエラーが発生しました。");
}

void TestSaveFailure::reasonOfEachError()
{
    QFETCH(int, error);
    QFETCH(QString, message);
    QCOMPARE(SaveFailedMessage(u"PDF保存に失敗しました。", error), message);
}

KORVATELLE_CORE_TEST_MAIN(TestSaveFailure)
#include "tst_savefailure.moc"
