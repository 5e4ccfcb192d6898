// The 表示 menu's item for reading form field values and notes: its state and where it is kept,
// the bar that offers it for a document that has values, the reading again when it is switched,
// and the layout-keeping save of a changed value.
#include "app/korvatelledlg.h"
#include "document/formvalues.h"
#include "document/pdfreader.h"
#include "editor/editorcontrol.h"
#include "res/resource.h"
#include "tests/support/fixtures.h"
#include "tests/support/formpdf.h"
#include "tests/support/memorypdf.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

// Compared with the whole text of the bar, so it must match the window's wording exactly.
const QString kOffer = QStringLiteral("このPDFにはフォームの入力値や注釈があります。読み込みますか？");
const QString kQuestion = QStringLiteral("変更があります。保存しますか？");
// The page's own text: labels without their values.
const QString kPlain = QStringLiteral("Name:\r\n\r\nPlan:\r\n\r\nAgree:\r\nNews:\r\nPIN:\r\nRemarks follow.");
// The same lines with each value behind its label, and the notes after a blank line at the end.
// News and PIN stay bare here too.
const QString kWithValues = QStringLiteral("Name: Taro Yamada\r\n\r\nPlan: プランB\r\n\r\nAgree: Yes\r\nNews:\r\nPIN:\r\n"
                                           "Remarks follow.\r\n\r\nChecked by Sato\r\nOK");

}  // namespace

// Unlike a fixture that builds its window in init, each test calls Start itself, because the
// stored setting has to be chosen first.
class TestFormValuesItem : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void itemIsOffAndKeptInTheProfile();
    void documentWithValuesOffersThemInTheBar_data();
    void documentWithValuesOffersThemInTheBar();
    void barButtonReadsTheDocumentAgainWithValues();
    void switchingOffReadsThePagesAlone();
    void aChangedValueIsSavedIntoItsField();

private:
    void Start(bool formValues = false);
    QString Write(const QByteArray& bytes) { return fixtures::Write(m_dir->path(), QStringLiteral("様式.pdf"), bytes); }
    QAction* Item() const { return m_window->MenuAction(ID_VIEW_FORM_VALUES); }
    QString Text() const { return m_window->Editor()->WindowText(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    // Refers to the fixture's pointer, so it stays right when a test tears the window down and
    // starts another.
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestFormValuesItem::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// A modified window asks about saving when it closes, so the answer is announced before close().
// This also covers a test that stopped halfway with an edited text, and one that never got as far
// as making a window.
void TestFormValuesItem::cleanup()
{
    if (m_window && m_window->IsModified()) {
        m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
        m_window->close();
    }
    m_fixture.TearDown();
}

void TestFormValuesItem::Start(bool formValues)
{
    // The hook puts the setting into the platform during the set-up, so that the new window comes
    // up with it.
    m_fixture.SetUp(QSize(800, 600), [&](CKorvatelleDlg&) { m_platform.formValues = formValues; });
}

void TestFormValuesItem::itemIsOffAndKeptInTheProfile()
{
    Start();
    QVERIFY(Item());
    QCOMPARE(Item()->text(), QStringLiteral("フォームの入力値と注釈も読む(&L)"));
    QVERIFY(Item()->isCheckable() && Item()->isEnabled());
    QVERIFY(!Item()->isChecked());
    Item()->trigger();
    QVERIFY(Item()->isChecked());
    QVERIFY(m_platform.formValues);
    // The first window has to go before a second one starts with the setting on, which shows that
    // the item takes its state from there.
    m_fixture.TearDown();
    Start(true);
    QVERIFY(Item()->isChecked());
    QVERIFY(m_window->OpenPdf(Write(formpdf::FilledForm())));
    QCOMPARE(Text(), kWithValues);
}

void TestFormValuesItem::documentWithValuesOffersThemInTheBar_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("formValues");
    // An empty text means that the bar has nothing to offer.
    QTest::addColumn<QString>("told");
    // The only row with an offer: the document has values and the setting is off. Each row below
    // lacks one of the two.
    QTest::newRow("a filled form read without its values") << formpdf::FilledForm() << false << kOffer;
    QTest::newRow("read with them already") << formpdf::FilledForm() << true << QString();
    QTest::newRow("a form nobody filled in") << formpdf::EmptyForm() << false << QString();
    QTest::newRow("a page without fields") << fixtures::TextPdf() << false << QString();
}

void TestFormValuesItem::documentWithValuesOffersThemInTheBar()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, formValues);
    QFETCH(QString, told);
    Start(formValues);
    QVERIFY(m_window->OpenPdf(Write(pdf)));
    QCOMPARE(m_window->InfoBarText(), told);
}

// The button does the same as the menu item: it turns the setting on, stores it and reads the open
// document again. The text changes from kPlain to kWithValues, but that is a fresh reading and no
// edit, so the window stays unmodified.
void TestFormValuesItem::barButtonReadsTheDocumentAgainWithValues()
{
    Start();
    QVERIFY(m_window->OpenPdf(Write(formpdf::FilledForm())));
    QCOMPARE(Text(), kPlain);
    auto* button = m_window->findChild<QAbstractButton*>(QStringLiteral("infoBarAction"));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("読み込む(&L)"));
    button->click();
    QVERIFY(m_window->ReadsFormValues());
    QVERIFY(Item()->isChecked());
    QVERIFY(m_platform.formValues);
    QCOMPARE(Text(), kWithValues);
    QVERIFY(!m_window->IsModified());
    // With the values read there is nothing left to offer.
    QCOMPARE(m_window->InfoBarText(), QString());
}

void TestFormValuesItem::switchingOffReadsThePagesAlone()
{
    Start(true);
    QVERIFY(m_window->OpenPdf(Write(formpdf::FilledForm())));
    // An edit makes the switch ask first, because reading the document again would discard it.
    m_window->Editor()->insertPlainText(QStringLiteral("追記"));
    // キャンセル to the save question keeps the text and the item as they were.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Cancel);
    Item()->trigger();
    // trigger() has already flipped the check mark of a checkable action, so cancelling has to set
    // it back.
    QVERIFY(Item()->isChecked());
    QVERIFY(m_window->IsModified());
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    Item()->trigger();
    QVERIFY(!Item()->isChecked());
    QVERIFY(!m_platform.formValues);
    QCOMPARE(Text(), kPlain);
    QVERIFY(!m_window->IsModified());
}

// Changes one value in the editor, saves with the layout kept, and reads the file back twice to
// show that the new text went into the field and not into the page.
void TestFormValuesItem::aChangedValueIsSavedIntoItsField()
{
    if (!QFile::exists(MinchoFont().path))
        QSKIP("the IPA Mincho font package is not installed");
    Start(true);
    QVERIFY(m_window->OpenPdf(Write(formpdf::FilledForm())));
    // Works on a copy, since replace() changes the string it is called on.
    m_window->Editor()->SetWindowText(QString(kWithValues).replace(QStringLiteral("Taro Yamada"), QStringLiteral("山田花子")));
    const QString target = QDir(m_dir->path()).filePath(QStringLiteral("記入済み.pdf"));
    m_platform.ExpectSaveDialog(target);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY(!m_window->IsModified());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    MemoryPdf saved(file.readAll());
    QVERIFY(saved);
    ReadOptions options;
    // With attachments left out, the text has to come from the pages and fields themselves.
    options.readAttachment = false;
    options.formValues = true;
    QVERIFY(ReadPdf(saved.get(), options).content.text.startsWith(QStringLiteral("Name: 山田花子\r\n")));
    // Read without values, the page's own text is as it was.
    options.formValues = false;
    QCOMPARE(ReadPdf(saved.get(), options).content.text, kPlain);
}

KORVATELLE_GUI_TEST_MAIN(TestFormValuesItem)
#include "tst_formvaluesitem.moc"
