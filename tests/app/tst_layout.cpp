/*
 * Checks where the window puts the page view, the splitter bar and the editor as documents, window
 * sizes and display modes change. Tests set an exact client size, open a fixture, and compare the
 * panes' rectangles in client coordinates. The bar is moved by mouse events or by its own signal,
 * and the height it leaves for the upper pane is read back through SplitPos(). That height lives
 * in the window and outlasts documents and resizes, so several tests depend on the order in which
 * they drag, open and resize. The numbers rest on margins of 35 pixels at the sides and 15 above
 * and below, and a bar 8 pixels high.
 */
#include "app/korvatelledlg.h"
#include "res/resource.h"
#include "app/splitterbar.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QTemporaryDir>

#include <memory>

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitLayoutGivesImageFourFifths();
    void barDragFollowsPointerWithinClamp_data();
    void barDragFollowsPointerWithinClamp();
    void clickOnBarWithoutMoveChangesNothing();
    void dragHeightLastsAcrossDocumentsAndResizes();
    void boundsCrossInLowWindow();
    void collapsedClientFallsBackToTheShareLeft();
    void singlePaneLayouts_data();
    void singlePaneLayouts();
    void splitterMessageIgnoredOutsideSplitLayout_data();
    void splitterMessageIgnoredOutsideSplitLayout();
    void editorNeverShowsHorizontalScrollBar();
    void barLooksLikeABar();

private:
    bool SetClientSize(QSize size);
    void Open(const QByteArray& bytes);
    void DragBarTo(int clientY);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Comes before the references below because they bind to its members.
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
    int m_files = 0;
};

void TestLayout::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp();
    QVERIFY(SetClientSize(QSize(800, 600)));
}

void TestLayout::cleanup()
{
    m_fixture.TearDown();
}

bool TestLayout::SetClientSize(QSize size)
{
    // Widget sizes may settle only after the event loop has run, so this waits for the client area
    // to reach the size and returns false if it does not in time. Callers check the result, as the
    // expected rectangles hold for that exact size.
    QWidget* client = m_window->Client();
    m_window->resize(size.width(), size.height() + client->y());  // the menu bar is above the client
    return QTest::qWaitFor([&] { return client->size() == size; });
}

void TestLayout::Open(const QByteArray& bytes)
{
    const QString name = QStringLiteral("doc%1.pdf").arg(++m_files);
    QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), name, bytes)));
}

// Presses the bar, moves the pointer to client y, and lets go.
void TestLayout::DragBarTo(int clientY)
{
    SplitterBar* bar = m_window->Splitter();
    // The middle of the 8-pixel bar, so the grip adds no offset of its own to the pointer's
    // position.
    const QPoint grip(100, 4);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    // Mouse positions are relative to the bar. For client y 300 with the bar at 464 the move goes
    // to -164. That puts the bar at 296, so the release reads bar->y() again and lands at 4, the
    // same point of the client area.
    QTest::mouseMove(bar, QPoint(grip.x(), clientY - bar->y()));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(grip.x(), clientY - bar->y()));
}

void TestLayout::splitLayoutGivesImageFourFifths()
{
    Open(fixtures::SplitPdf());
    // 562 pixels for the two panes; 80 % of them is 449.6, truncated.
    QCOMPARE(m_window->SplitPos(), 449);
    // From the top: 15 + 449 = 464 for the bar, 464 + 8 = 472 for the editor, whose 562 - 449 =
    // 113 pixels end at 585, 15 above the bottom edge.
    QCOMPARE(m_window->ImageView()->geometry(), QRect(35, 15, 730, 449));
    QCOMPARE(m_window->Splitter()->geometry(), QRect(35, 464, 730, 8));
    QCOMPARE(m_window->Editor()->geometry(), QRect(35, 472, 730, 113));
    QVERIFY(m_window->ImageView()->isVisible());
    QVERIFY(m_window->Splitter()->isVisible());
    QVERIFY(m_window->Editor()->isVisible());
}

void TestLayout::barDragFollowsPointerWithinClamp_data()
{
    QTest::addColumn<int>("pointerY");
    QTest::addColumn<int>("upperHeight");
    // The height is the pointer's y less 19: 15 for the top margin and 4 for half the bar. So 300
    // gives 281.
    QTest::newRow("free: bar middle under the pointer") << 300 << 281;
    QTest::newRow("near the top: 31 is raised to 80") << 50 << 80;
    // The lower pane keeps at least 80 pixels as the upper one does, which leaves 562 - 80 = 482
    // at most.
    QTest::newRow("near the bottom: 571 is lowered to 482") << 590 << 482;
    QTest::newRow("at the drag correction: 0 is no request for the default") << 19 << 80;
    // -40 - 19 = -59 is raised to 80 like any other height that is too small.
    QTest::newRow("above the window") << -40 << 80;
}

void TestLayout::barDragFollowsPointerWithinClamp()
{
    QFETCH(int, pointerY);
    QFETCH(int, upperHeight);
    Open(fixtures::SplitPdf());
    DragBarTo(pointerY);
    QCOMPARE(m_window->SplitPos(), upperHeight);
    QCOMPARE(m_window->ImageView()->height(), upperHeight);
    QCOMPARE(m_window->Splitter()->y(), 15 + upperHeight);
    // The editor starts below the margin and the bar, 15 + 8 = 23 pixels past the upper pane's
    // height, and takes the rest of the 562.
    QCOMPARE(m_window->Editor()->geometry(), QRect(35, upperHeight + 23, 730, 562 - upperHeight));

    // Moves after the release report nothing.
    QTest::mouseMove(m_window->Splitter(), QPoint(100, -200));
    QCOMPARE(m_window->SplitPos(), upperHeight);
}

void TestLayout::clickOnBarWithoutMoveChangesNothing()
{
    Open(fixtures::SplitPdf());
    // The click is 3 pixels above the bar's middle. If a press alone placed the bar, the height
    // would become 465 - 19 = 446 instead of 449.
    QTest::mouseClick(m_window->Splitter(), Qt::LeftButton, {}, QPoint(100, 1));
    QCOMPARE(m_window->SplitPos(), 449);
    QCOMPARE(m_window->ImageView()->height(), 449);
    // The bar must let go of the mouse on release even when nothing was dragged, or it would go on
    // receiving the other widgets' mouse events.
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
}

void TestLayout::dragHeightLastsAcrossDocumentsAndResizes()
{
    Open(fixtures::SplitPdf());
    DragBarTo(300);
    QCOMPARE(m_window->SplitPos(), 281);
    // The text document hides the split layout for a while. The next split document must come back
    // to the dragged 281, not to the default 449.
    Open(fixtures::TextPdf());
    Open(fixtures::SplitPdf());
    QCOMPARE(m_window->ImageView()->height(), 281);

    // A lower window clamps the kept height anew, and stores what it used.
    QVERIFY(SetClientSize(QSize(800, 300)));
    // 300 - 30 - 8 = 262 pixels are left for both panes, and the lower one keeps 80 of them.
    QCOMPARE(m_window->SplitPos(), 182);  // 262 - 80
    QVERIFY(SetClientSize(QSize(800, 600)));
    // The clamped 182 replaced the dragged 281, so making the window taller does not bring the old
    // height back.
    QCOMPARE(m_window->SplitPos(), 182);
}

void TestLayout::boundsCrossInLowWindow()
{
    Open(fixtures::SplitPdf());
    DragBarTo(590);
    // Both panes cannot have their 80 pixels here: the upper bound, 100 - 80 = 20, falls below the
    // lower one, 80.
    QVERIFY(SetClientSize(QSize(800, 138)));
    // 100 pixels for both panes: each gets half, whatever the stored height.
    QCOMPARE(m_window->SplitPos(), 50);
    QCOMPARE(m_window->ImageView()->height(), 50);
    // 15 + 50 + 8 = 73 is the top of the editor.
    QCOMPARE(m_window->Editor()->geometry(), QRect(35, 73, 730, 50));
}

void TestLayout::collapsedClientFallsBackToTheShareLeft()
{
    Open(fixtures::SplitPdf());
    // A client area with no height (a minimised window's) stores a negative height...
    m_window->Client()->resize(800, 0);
    // 0 - 30 - 8 = -38 pixels for the panes, and with the bounds crossed the height is half of
    // that.
    QCOMPARE(m_window->SplitPos(), -19);
    // ...so the restored window gives the image its default share again. The window's own size
    // never changed, so its layout has nothing to redo: the client comes back as on a restore.
    m_window->Client()->resize(800, 600);
    QVERIFY(SetClientSize(QSize(800, 600)));
    QCOMPARE(m_window->SplitPos(), 449);
    // Once the bar has been dragged, the share it was left at: 281 of 562 pixels.
    DragBarTo(300);
    m_window->Client()->resize(800, 0);
    m_window->Client()->resize(800, 600);
    QVERIFY(SetClientSize(QSize(800, 600)));
    // The height had been -19 again in between, so 281 can come only from the remembered share:
    // half of 562.
    QCOMPARE(m_window->SplitPos(), 281);
}

void TestLayout::singlePaneLayouts_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("imageMode");
    QTest::addColumn<bool>("imageShown");
    QTest::newRow("text document") << fixtures::TextPdf() << false << false;
    QTest::newRow("image PDF") << fixtures::ImagePdf() << false << true;
    QTest::newRow("split document in image display mode") << fixtures::SplitPdf() << true << true;
    QTest::newRow("text document in image display mode") << fixtures::TextPdf() << true << true;
}

void TestLayout::singlePaneLayouts()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, imageMode);
    QFETCH(bool, imageShown);
    Open(document);
    QVERIFY(SetClientSize(QSize(800, 600)));  // a scan's info bar took room above the client area
    // Taken before the mode changes, to show at the end that a single-pane layout does not
    // overwrite it.
    const int splitPos = m_window->SplitPos();
    if (imageMode)
        TriggerAction(m_window.get(), QStringLiteral("actionViewImageMode"));
    // Without a bar one pane gets the full height inside the margins, 600 - 30 = 570.
    const QRect pane(35, 15, 730, 570);
    // The hidden pane is given the same rectangle as the visible one, so both are compared
    // whichever of them shows.
    QCOMPARE(m_window->Editor()->geometry(), pane);
    QCOMPARE(m_window->ImageView()->geometry(), pane);
    QCOMPARE(m_window->ImageView()->isVisible(), imageShown);
    QCOMPARE(m_window->Editor()->isVisible(), !imageShown);
    QVERIFY(!m_window->Splitter()->isVisible());
    QCOMPARE(m_window->SplitPos(), splitPos);  // kept for the split layout's return
}

void TestLayout::splitterMessageIgnoredOutsideSplitLayout_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("imageMode");
    QTest::newRow("text document") << fixtures::TextPdf() << false;
    QTest::newRow("split document in image display mode") << fixtures::SplitPdf() << true;
}

void TestLayout::splitterMessageIgnoredOutsideSplitLayout()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, imageMode);
    Open(document);
    if (imageMode)
        TriggerAction(m_window.get(), QStringLiteral("actionViewImageMode"));
    const int splitPos = m_window->SplitPos();
    const QRect editor = m_window->Editor()->geometry();
    // The bar is hidden here and cannot be dragged with the mouse, so its signal is sent directly.
    // The value 300 would be within the clamp in a split layout; it is ignored because of the
    // layout, not because of its size.
    emit m_window->Splitter()->dragged(300);
    QCOMPARE(m_window->SplitPos(), splitPos);
    QCOMPARE(m_window->Editor()->geometry(), editor);
    QVERIFY(!m_window->Splitter()->isVisible());
}

void TestLayout::editorNeverShowsHorizontalScrollBar()
{
    // The policy is set wrong on purpose, and the layout that follows the resize has to put it
    // back.
    m_window->Editor()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QVERIFY(SetClientSize(QSize(640, 480)));
    QCOMPARE(m_window->Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestLayout::barLooksLikeABar()
{
    Open(fixtures::SplitPdf());
    SplitterBar* bar = m_window->Splitter();
    const QImage image = bar->grab().toImage();
    QCOMPARE(image.size(), QSize(730, 8));
    // Row 4 is the dark line and the other seven are light. Looking at the first and last column
    // shows that the line runs the full width of the bar.
    for (int y = 0; y < 8; ++y) {
        const QColor expected = y == 4 ? QColor(100, 100, 100) : QColor(190, 190, 190);
        QCOMPARE(QColor(image.pixel(0, y)), expected);
        QCOMPARE(QColor(image.pixel(729, y)), expected);
    }
    QCOMPARE(bar->cursor().shape(), Qt::SizeVerCursor);
}

KORVATELLE_GUI_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
