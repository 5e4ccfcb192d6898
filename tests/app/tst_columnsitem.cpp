// The 表示 menu's item for reading pages set in columns, vertical or horizontal, in reading
// order: its state, where it is kept, and the reading again of an open document when it is
// switched.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "res/resource.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"

#include <QAction>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kQuestion = QStringLiteral("変更があります。保存しますか？");
// The same page read two ways: by columns, and rebuilt line by line. Both begin with the title, so
// it is the second line that tells them apart: the columns give the sentence that starts with 雪,
// while the rebuilt line runs across the columns and ends in that same 雪. The tests compare with
// startsWith(), since more text may follow.
const QString kColumns = QStringLiteral("随筆　冬の町\r\n雪の朝、町はまだ眠っていた。\r\n");
const QString kLines = QStringLiteral("随筆　冬の町\r\n古　川雪\r\n");

}  // namespace

class TestColumnsItem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void itemFollowsTheProfile_data();
    void itemFollowsTheProfile();
    void switchingReadsTheDocumentAgain();
    void horizontalColumnsFollowTheItem();
    void modifiedText_data();
    void modifiedText();
    void withoutDocumentOnlyTheSettingChanges();

private:
    void Start();
    // Looked up anew at each call, so after a restart within a test it gives the second window's
    // action.
    QAction* Item() const { return m_window->MenuAction(ID_VIEW_VERTICAL_COLUMNS); }
    // Switches through the menu item, as a click does.
    void Click() { Item()->trigger(); }
    QString Text() const { return m_window->Editor()->WindowText(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_vertical;
    // Declared before m_window and so destroyed after it, because the window works on this very
    // object.
    ScriptedPlatform m_platform;
    std::unique_ptr<CKorvatelleDlg> m_window;
};

void TestColumnsItem::initTestCase()
{
    // A skip in initTestCase() leaves out the test functions too, including those that do not open
    // the vertical page.
    if (fixtures::VerticalPdf().isEmpty())
        QSKIP("The Mincho font file of the fixtures is not installed");
}

void TestColumnsItem::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_vertical = fixtures::Write(m_dir->path(), QStringLiteral("縦書き.pdf"), fixtures::VerticalPdf());
    m_platform.Reset();
    // No window is made here: the setting must be in place before Start(), and
    // itemFollowsTheProfile() still changes it first.
    m_platform.verticalColumns = false;
}

void TestColumnsItem::Start()
{
    // A window built on the same platform object stands for a new start of the program with the
    // setting as stored.
    m_window = std::make_unique<CKorvatelleDlg>(m_platform);
    m_window->OnInitDialog({});
    m_window->resize(800, 600);
    m_window->show();
}

void TestColumnsItem::cleanup()
{
    // The window goes before the check, so that whatever its destruction does with the platform is
    // counted as well.
    m_window.reset();
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
}

void TestColumnsItem::itemFollowsTheProfile_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("nothing stored: unchecked") << false;
    QTest::newRow("stored on: checked, and the first open reads columns") << true;
}

void TestColumnsItem::itemFollowsTheProfile()
{
    QFETCH(bool, stored);
    m_platform.verticalColumns = stored;
    Start();
    QVERIFY(Item());
    QVERIFY(Item()->isCheckable() && Item()->isEnabled());
    QCOMPARE(Item()->isChecked(), stored);
    QVERIFY(m_window->OpenPdf(m_vertical));
    QVERIFY(Text().startsWith(stored ? kColumns : kLines));

    // Switched, it is kept for the next start.
    Click();
    QCOMPARE(m_platform.verticalColumns, !stored);
    // Without this reset Start() would build the second window while the first still lives, since
    // the assignment there destroys the old one last.
    m_window.reset();
    Start();
    QCOMPARE(Item()->isChecked(), !stored);
}

void TestColumnsItem::switchingReadsTheDocumentAgain()
{
    Start();
    QVERIFY(m_window->OpenPdf(m_vertical));
    // Kept whole, because the last comparison asks for the identical text and not just for the
    // same beginning.
    const QString lines = Text();
    QVERIFY(lines.startsWith(kLines));

    Click();
    QVERIFY(Item()->isChecked());
    QVERIFY(Text().startsWith(kColumns));
    QVERIFY(!m_window->IsModified());
    // Reading again has to leave the window as a first open does: caret at the start, same path,
    // nothing modified.
    QCOMPARE(m_window->Editor()->textCursor().position(), 0);
    QCOMPARE(m_window->FilePath(), m_vertical);
    QCOMPARE(m_window->PageStarts(), QList<int>{0});
    // Lets posted updates arrive before the title is read.
    QCoreApplication::processEvents();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("縦書き.pdf - 1 / 1 ページ - 100%"));

    // Off again: the line rebuild, exactly as before.
    Click();
    QVERIFY(!Item()->isChecked());
    QCOMPARE(Text(), lines);
}

void TestColumnsItem::horizontalColumnsFollowTheItem()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("二段組み.pdf"), fixtures::TwoColumnPdf());
    Start();
    QVERIFY(m_window->OpenPdf(path));
    const QString lines = Text();
    // The left column's line runs straight into the right one's, with no break between 下 and 右:
    // proof that the item is off.
    QVERIFY(lines.contains(QStringLiteral("左の段は上から下右の段の一行目です。")));

    Click();
    QCOMPARE(Text(), fixtures::TwoColumnText());
    QVERIFY(!m_window->IsModified());
    Click();
    QCOMPARE(Text(), lines);
}

void TestColumnsItem::modifiedText_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("switched");
    QTest::newRow("キャンセル keeps text, setting and mark") << int(Platform::Answer::Cancel) << false;
    QTest::newRow("いいえ reads again without saving") << int(Platform::Answer::No) << true;
}

void TestColumnsItem::modifiedText()
{
    QFETCH(int, answer);
    QFETCH(bool, switched);
    Start();
    QVERIFY(m_window->OpenPdf(m_vertical));
    QTextCursor cursor = m_window->Editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_window->Editor()->setTextCursor(cursor);
    m_window->Editor()->insertPlainText(QStringLiteral("追記"));
    QVERIFY(m_window->IsModified());
    const QString edited = Text();
    const int caret = m_window->Editor()->textCursor().position();

    // Scripted before the click, because the question is asked while trigger() is still running.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer(answer));
    Click();
    QCOMPARE(m_platform.Records().size(), 1);  // asked once, not again by the reading
    // trigger() toggles a checkable action before its handler runs, so after キャンセル the check has
    // to be put back to agree with the setting.
    QCOMPARE(Item()->isChecked(), switched);
    QCOMPARE(m_window->ReadsVerticalColumns(), switched);
    QCOMPARE(m_platform.verticalColumns, switched);
    if (switched) {
        QVERIFY(Text().startsWith(kColumns));
        QVERIFY(!m_window->IsModified());
    } else {
        QCOMPARE(Text(), edited);
        QVERIFY(m_window->IsModified());
        QCOMPARE(m_window->Editor()->textCursor().position(), caret);
    }
}

// An untitled text has nothing to read again: no question, the text stays.
void TestColumnsItem::withoutDocumentOnlyTheSettingChanges()
{
    Start();
    m_window->Editor()->SetWindowText(QStringLiteral("メモ"));
    QVERIFY(m_window->IsModified());
    Click();
    QVERIFY(Item()->isChecked());
    QVERIFY(m_platform.verticalColumns);
    QCOMPARE(Text(), QStringLiteral("メモ"));
    QVERIFY(m_window->IsModified());
    // The next open reads columns.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    // The unsaved メモ makes this open ask first; いいえ gives the text up and lets the reading go on.
    QVERIFY(m_window->OpenPdf(m_vertical));
    QVERIFY(Text().startsWith(kColumns));
}

KORVATELLE_GUI_TEST_MAIN(TestColumnsItem)
#include "tst_columnsitem.moc"
