// 表示 > ページを並べて表示: a text document's page above its text, kept in the profile, and the
// splitter's place kept as the page's share of the panes.
#include "app/korvatelledlg.h"
#include "app/splitterbar.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "res/resource.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QTemporaryDir>

#include <memory>

// Drives a real main window over a scripted platform that stands in for the profile. Start seeds
// that platform with the item's state and the splitter share, and the tests then switch the item
// or drag the bar and read the same platform back. A fresh folder is made before each test and the
// window is torn down after it, but the window itself comes up only when a test calls Start, so
// nothing may use it earlier.
class TestPageBeside : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offByDefault();
    void switchingShowsThePageOfATextDocument();
    void onFromTheProfile_data();
    void onFromTheProfile();
    void splitterPlaceIsKeptAsAShare();

private:
    void Start(bool pageBeside = false, double share = 0.0, int clientHeight = 600);
    QString Write(const QByteArray& bytes);
    QAction* Item() const { return m_window->MenuAction(ID_VIEW_PAGE_BESIDE); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Must stay declared above the two references, which bind to its members. The second refers to
    // the owning pointer, not to the window, so it still holds after a second Start.
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
    // Not reset by init: Qt Test runs the test functions on one object, so the numbers run on from
    // test to test.
    int m_files = 0;
};

void TestPageBeside::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestPageBeside::cleanup()
{
    m_fixture.TearDown();
}

void TestPageBeside::Start(bool pageBeside, double share, int clientHeight)
{
    // Set inside the callback so that the window finds them in its profile: onFromTheProfile
    // expects the item checked as soon as Start returns.
    m_fixture.SetUp(QSize(), [&](CKorvatelleDlg&) {
        m_platform.pageBeside = pageBeside;
        m_platform.splitShare = share;
    });
    QWidget* client = m_window->Client();
    m_window->resize(800, clientHeight + client->y());  // the menu bar is above the client
    // The pixel counts below rest on this exact height: 600 leaves 562 for the panes, and 80 % of
    // that, 449.6, is cut to 449.
    QVERIFY(QTest::qWaitFor([&] { return client->height() == clientHeight; }));
}

QString TestPageBeside::Write(const QByteArray& bytes)
{
    return fixtures::Write(m_dir->path(), QStringLiteral("doc%1.pdf").arg(++m_files), bytes);
}

void TestPageBeside::offByDefault()
{
    Start();
    QVERIFY(Item()->isCheckable());
    QVERIFY(!Item()->isChecked());
    QVERIFY(m_window->OpenPdf(Write(fixtures::TextPdf())));
    QVERIFY(!m_window->IsSplitView());
    QVERIFY(!m_window->ImageView()->isVisible());
    QVERIFY(m_window->Editor()->isVisible());
}

void TestPageBeside::switchingShowsThePageOfATextDocument()
{
    Start();
    QVERIFY(m_window->OpenPdf(Write(fixtures::TextPdf())));
    TriggerAction(m_window.get(), QStringLiteral("actionViewPageBeside"));
    QVERIFY(Item()->isChecked());
    QVERIFY(m_platform.pageBeside);
    QVERIFY(m_window->IsSplitView());
    QVERIFY(m_window->ImageView()->isVisible());
    QVERIFY(m_window->Splitter()->isVisible());
    QVERIFY(m_window->Editor()->isVisible());
    // The page takes more than half of the panes' 562 pixels at first: 80 %.
    QCOMPARE(m_window->ImageView()->height(), 449);
    QVERIFY(m_window->ImageView()->y() < m_window->Editor()->y());
    // doc2, because offByDefault wrote doc1 before; a test that writes files ahead of this one
    // shifts the number.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("doc2.pdf - 1 / 2 ページ - 100%"));

    TriggerAction(m_window.get(), QStringLiteral("actionViewPageBeside"));
    QVERIFY(!Item()->isChecked());
    QVERIFY(!m_platform.pageBeside);
    QVERIFY(!m_window->IsSplitView());
    QVERIFY(!m_window->ImageView()->isVisible());
    QVERIFY(m_window->Editor()->isVisible());
}

void TestPageBeside::onFromTheProfile_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("editorShown");
    QTest::newRow("a text document shows its page above") << fixtures::TextPdf() << true << true;
    QTest::newRow("a document this program wrote, from its attachment")
        << fixtures::AttachmentPdf(QStringLiteral("edited\r\ntext")) << true << true;
    QTest::newRow("images and text, as without the item") << fixtures::SplitPdf() << true << true;
    // With no text to edit, the editor is hidden although the item is on.
    QTest::newRow("a scan stays its page alone") << fixtures::ImagePdf() << false << false;
}

void TestPageBeside::onFromTheProfile()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, split);
    QFETCH(bool, editorShown);
    Start(true);
    QVERIFY(Item()->isChecked());
    // No document: the editor alone.
    QVERIFY(!m_window->IsSplitView());
    QVERIFY(!m_window->ImageView()->isVisible());
    QVERIFY(m_window->OpenPdf(Write(pdf)));
    QCOMPARE(m_window->IsSplitView(), split);
    QVERIFY(m_window->ImageView()->isVisible());
    QCOMPARE(m_window->Editor()->isVisible(), editorShown);
    // 新規作成 leaves no page to show.
    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    QVERIFY(!m_window->IsSplitView());
    QVERIFY(!m_window->ImageView()->isVisible());
}

void TestPageBeside::splitterPlaceIsKeptAsAShare()
{
    Start(true);
    QVERIFY(m_window->OpenPdf(Write(fixtures::TextPdf())));
    SplitterBar* bar = m_window->Splitter();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 4));
    QTest::mouseMove(bar, QPoint(100, 300 - bar->y()));
    QCOMPARE(m_platform.splitShare, 0.0);  // kept once the drag ends
    // The bar's y is read again because the move may have shifted it; the release thus stays at
    // the same height as the move.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, 300 - bar->y()));
    QCOMPARE(m_window->SplitPos(), 281);
    QCOMPARE(m_platform.splitShare, 281.0 / 562.0);
    // A new window has to read the share. Start writes it anew, so 0.5, which is 281 / 562, is
    // passed in.
    m_fixture.TearDown();

    // The next window, twice as high, gives the page the same share: 0.5 of 1162 pixels.
    Start(true, 0.5, 1200);
    QVERIFY(m_window->OpenPdf(Write(fixtures::TextPdf())));
    // A place kept in pixels would give 281 here.
    QCOMPARE(m_window->ImageView()->height(), 581);
}

KORVATELLE_GUI_TEST_MAIN(TestPageBeside)
#include "tst_pagebeside.moc"
