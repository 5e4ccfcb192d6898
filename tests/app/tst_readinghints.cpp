// What the strip above the panes tells of a document read: a vertical page read across, a scan
// that character recognition can read; and the question before recognition replaces a PDF's text.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

const QString kVertical = QStringLiteral("縦書きのページがあります。読み順で読み直しますか？");
const QString kScan = QStringLiteral("このPDFは画像だけで、文字がありません。文字認識で画像から文字を読み取れます。");
const QString kReplace = QStringLiteral(
    "このPDFには文字があります。文字認識すると、今の文字は画像から読み取った文字に置き換わり、"
    "読み誤りが入ることがあります。文字認識しますか？");
const QString kNoData = QStringLiteral("文字認識のデータが見つかりません。");

}  // namespace

class TestReadingHints : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void verticalPageReadAcrossOffersColumns_data();
    void verticalPageReadAcrossOffersColumns();
    void buttonReadsTheDocumentAgainInColumns();
    void barClosesAndGoesWithTheDocument();
    void scanSaysRecognitionExists();
    void recognitionOfAPdfWithTextAsksFirst();

private:
    void Start(bool columns = false);
    // Each call writes the same doc.pdf, so a test that opens two documents reuses the name.
    QString Write(const QByteArray& bytes) { return fixtures::Write(m_dir->path(), QStringLiteral("doc.pdf"), bytes); }
    void Click(const char* name);

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

// Makes no window yet. Tests call Start themselves, because the environment and the column setting
// have to be in place before the window exists.
void TestReadingHints::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestReadingHints::cleanup()
{
    // Two tests point this at a temporary folder. Unset here, it is cleared even when such a test
    // fails halfway.
    qunsetenv("TESSDATA_PREFIX");
    m_fixture.TearDown();
}

void TestReadingHints::Start(bool columns)
{
    // The setting is made in the callback, which SetUp runs before the window starts, so that the
    // first document is already read by it.
    m_fixture.SetUp(QSize(800, 600), [&](CKorvatelleDlg&) { m_platform.verticalColumns = columns; });
}

void TestReadingHints::Click(const char* name)
{
    auto* button = m_window->findChild<QAbstractButton*>(QLatin1String(name));
    // click() would work on a hidden button too, so visibility is checked to press only what a
    // user could. A missing button ends the helper here, before it is used.
    QVERIFY2(button && button->isVisible(), name);
    button->click();
}

void TestReadingHints::verticalPageReadAcrossOffersColumns_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("columns");
    QTest::addColumn<QString>("told");
    // VerticalPdf() is empty without the font. A skip in the data function skips the whole test,
    // the horizontal rows included.
    if (fixtures::VerticalPdf().isEmpty())
        QSKIP("The Mincho font file of the fixtures is not installed");
    QTest::newRow("a vertical page read across") << fixtures::VerticalPdf() << false << kVertical;
    // The vertical page comes second here, so looking at the first page alone would not be enough.
    QTest::newRow("a vertical page after a horizontal one") << fixtures::MixedDirectionPdf() << false << kVertical;
    QTest::newRow("read in columns already") << fixtures::VerticalPdf() << true << QString();
    // Several columns alone must not bring the offer; the direction of the writing decides.
    QTest::newRow("horizontal columns are no vertical page") << fixtures::TwoColumnPdf() << false << QString();
    QTest::newRow("horizontal text") << fixtures::TextPdf() << false << QString();
}

void TestReadingHints::verticalPageReadAcrossOffersColumns()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, columns);
    QFETCH(QString, told);
    Start(columns);
    QVERIFY(m_window->OpenPdf(Write(pdf)));
    QCOMPARE(m_window->InfoBarText(), told);
}

void TestReadingHints::buttonReadsTheDocumentAgainInColumns()
{
    if (fixtures::VerticalPdf().isEmpty())
        QSKIP("The Mincho font file of the fixtures is not installed");
    Start();
    QVERIFY(m_window->OpenPdf(Write(fixtures::VerticalPdf())));
    // Shows that the first reading does not have the column order yet. Without this, the same
    // check after the click would prove nothing.
    QVERIFY(!m_window->Editor()->WindowText().startsWith(QStringLiteral("随筆　冬の町\r\n雪の朝、")));
    Click("infoBarAction");
    QVERIFY(m_window->ReadsVerticalColumns());
    // The choice also reaches the platform's setting, not just this window. Reading again is no
    // edit, so the text stays unmodified.
    QVERIFY(m_platform.verticalColumns);
    QVERIFY(m_window->Editor()->WindowText().startsWith(QStringLiteral("随筆　冬の町\r\n雪の朝、町はまだ眠っていた。")));
    QCOMPARE(m_window->InfoBarText(), QString());
    QVERIFY(!m_window->IsModified());
}

void TestReadingHints::barClosesAndGoesWithTheDocument()
{
    if (fixtures::VerticalPdf().isEmpty())
        QSKIP("The Mincho font file of the fixtures is not installed");
    Start();
    QVERIFY(m_window->OpenPdf(Write(fixtures::VerticalPdf())));
    // Above the panes: the client area moves down under it.
    const int clientTop = m_window->Client()->y();
    Click("infoBarClose");
    QCOMPARE(m_window->InfoBarText(), QString());
    // Polled, as the layout moves the panes back up only when events are handled.
    QTRY_VERIFY(m_window->Client()->y() < clientTop);
    // Closing the bar turns the offer down and does not switch the reading.
    QVERIFY(!m_window->ReadsVerticalColumns());

    // Closing holds for that one opening: the next open offers columns again, and a new text takes
    // the bar away.
    QVERIFY(m_window->OpenPdf(Write(fixtures::VerticalPdf())));
    QCOMPARE(m_window->InfoBarText(), kVertical);
    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    QCOMPARE(m_window->InfoBarText(), QString());
}

void TestReadingHints::scanSaysRecognitionExists()
{
    // An empty folder as the data folder makes recognition fail the same way on each machine,
    // whatever is installed. It must outlive the command below.
    QTemporaryDir empty;
    qputenv("TESSDATA_PREFIX", empty.path().toLocal8Bit());
    Start();
    QVERIFY(m_window->OpenPdf(Write(fixtures::ImagePdf())));
    QCOMPARE(m_window->InfoBarText(), kScan);
    // The button is the 文字認識 command; here it finds no recognition data. A scan is not asked about.
    m_platform.ExpectWarning(kNoData);
    Click("infoBarAction");
    // The bar goes once its button was used, though nothing was read; the document still counts as
    // images only.
    QCOMPARE(m_window->InfoBarText(), QString());
    QVERIFY(m_window->IsImageOnly());
}

void TestReadingHints::recognitionOfAPdfWithTextAsksFirst()
{
    QTemporaryDir empty;
    qputenv("TESSDATA_PREFIX", empty.path().toLocal8Bit());
    Start();
    QVERIFY(m_window->OpenPdf(Write(fixtures::SplitPdf())));
    const QString text = m_window->Editor()->WindowText();
    // Expects the kind of question whose default is No, since going on would replace text the PDF
    // already has.
    m_platform.ExpectYesNoDefaultNoQuestion(kReplace, Platform::Answer::No);
    TriggerAction(m_window.get(), QStringLiteral("actionEditOcr"));
    QCOMPARE(m_window->Editor()->WindowText(), text);
    // はい goes on to recognition, which here finds no data.
    m_platform.ExpectYesNoDefaultNoQuestion(kReplace, Platform::Answer::Yes);
    // Queued after the question, in the order they come up. The failed recognition must leave the
    // text as it was.
    m_platform.ExpectWarning(kNoData);
    TriggerAction(m_window.get(), QStringLiteral("actionEditOcr"));
    QCOMPARE(m_window->Editor()->WindowText(), text);
}

KORVATELLE_GUI_TEST_MAIN(TestReadingHints)
#include "tst_readinghints.moc"
