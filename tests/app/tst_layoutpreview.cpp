// 表示 > 保存後のページを表示: the page view shows the page as 元のレイアウトで保存 would write it,
// asked for once typing pauses, one request at a time, with the changed characters marked and a
// refused page's reason above it.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "res/resource.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Two pages of short lines, 20 points apart: Alpha line / Beta line / Gamma line, then Delta line.
QByteArray LinesPdf()
{
    PdfBuilder pdf;
    const int first = pdf.AddPage();
    pdf.AddText(first, QStringLiteral("Alpha line"), 72, 700);
    pdf.AddText(first, QStringLiteral("Beta line"), 72, 680);
    pdf.AddText(first, QStringLiteral("Gamma line"), 72, 660);
    const int second = pdf.AddPage();
    pdf.AddText(second, QStringLiteral("Delta line"), 72, 700);
    return pdf.Bytes();
}

// The rows of the marks, in points from the page's top.
QList<double> Rows(const QList<QRectF>& marks)
{
    QList<double> rows;
    for (const QRectF& mark : marks)
        rows.append(mark.center().y());
    return rows;
}

}  // namespace

class TestLayoutPreview : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theItemShowsThePageAsSavedAndBack();
    void theTextGoesOnceTypingPauses();
    void anAnswerForAnOlderTextIsDropped();
    void anAnswerForATextEditedSinceIsNotShown();
    void aRefusedPageSaysWhy();
    void afterALayoutSaveTheViewDrawsTheSavedFile();
    void theItemStaysOnForTheNextDocument();

private:
    void Open(bool pageBeside = true);
    // Replaces the first from in the editor, as typing would.
    void Replace(const QString& from, const QString& to);
    // The preview of the text the window holds has been shown and nothing else is asked.
    void WaitForPreview();
    QAction* Item() const { return m_window->MenuAction(ID_VIEW_LAYOUT_PREVIEW); }
    QTimer* Timer() const { return m_window->findChild<QTimer*>(QStringLiteral("layoutPreviewTimer")); }
    EditorControl* Editor() const { return m_window->Editor(); }
    CPdfImageView* View() const { return m_window->ImageView(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestLayoutPreview::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestLayoutPreview::cleanup()
{
    m_fixture.TearDown();
}

void TestLayoutPreview::Open(bool pageBeside)
{
    m_fixture.SetUp(QSize(800, 700), [&](CKorvatelleDlg&) { m_platform.pageBeside = pageBeside; });
    QVERIFY(!Item()->isEnabled());  // nothing to save into
    QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), QStringLiteral("lines.pdf"), LinesPdf())));
}

void TestLayoutPreview::Replace(const QString& from, const QString& to)
{
    const int at = int(Editor()->WindowText().indexOf(from));
    QVERIFY(at >= 0);
    QTextCursor cursor = Editor()->textCursor();
    cursor.setPosition(Editor()->ToPosition(at));
    cursor.setPosition(Editor()->ToPosition(at + int(from.size())), QTextCursor::KeepAnchor);
    Editor()->setTextCursor(cursor);
    Editor()->insertPlainText(to);
}

void TestLayoutPreview::WaitForPreview()
{
    LayoutPreviewClient* client = m_window->LayoutPreview();
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(!client->InFlight() && !client->HasWaiting() && client->RequestsSent() > 0, 20000);
    QVERIFY(View()->ShowsPreview());
}

void TestLayoutPreview::theItemShowsThePageAsSavedAndBack()
{
    Open(false);
    QVERIFY(Item()->isEnabled());
    QVERIFY(Item()->isCheckable());
    QCOMPARE(Item()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    // The page is put beside the text to show the preview in.
    TriggerAction(m_window.get(), QStringLiteral("actionViewLayoutPreview"));
    QVERIFY(Item()->isChecked());
    QVERIFY(m_window->IsSplitView());
    WaitForPreview();
    QVERIFY(View()->ChangedMarks().isEmpty());
    QVERIFY(View()->PreviewNotice().isEmpty());

    Replace(QStringLiteral("Beta line"), QStringLiteral("Beta words"));
    m_window->OnLayoutPreviewDue();
    QTRY_VERIFY_WITH_TIMEOUT(!View()->ChangedMarks().isEmpty(), 20000);
    QVERIFY(View()->ShowsPreview());
    QVERIFY(View()->PreviewNotice().isEmpty());
    // On the second line, 162 points from the top; past "Beta".
    for (const QRectF& mark : View()->ChangedMarks()) {
        QVERIFY2(std::abs(mark.center().y() - 162) < 8, qPrintable(QString::number(mark.center().y())));
        QVERIFY(mark.left() > 90);
    }

    // Another page shows its own preview, unmarked: the edit is not on it.
    View()->SetPage(1);
    QVERIFY(!View()->ShowsPreview());
    m_window->OnLayoutPreviewDue();
    WaitForPreview();
    QVERIFY(View()->ChangedMarks().isEmpty());

    TriggerAction(m_window.get(), QStringLiteral("actionViewLayoutPreview"));
    QVERIFY(!Item()->isChecked());
    QVERIFY(!View()->ShowsPreview());
    QVERIFY(!m_window->LayoutPreview());
    QVERIFY(View()->ChangedMarks().isEmpty());
}

// Each keystroke puts the request off; the timer's end sends the text as it is then.
void TestLayoutPreview::theTextGoesOnceTypingPauses()
{
    Open();
    TriggerAction(m_window.get(), QStringLiteral("actionViewLayoutPreview"));
    WaitForPreview();
    const int sent = m_window->LayoutPreview()->RequestsSent();
    QVERIFY(!Timer()->isActive());
    QCOMPARE(Timer()->interval(), 300);
    QVERIFY(Timer()->isSingleShot());
    Editor()->setFocus();
    QTextCursor cursor = Editor()->textCursor();
    cursor.setPosition(Editor()->ToPosition(5));  // after "Alpha"
    Editor()->setTextCursor(cursor);
    QTest::keyClicks(Editor(), QStringLiteral("bet"));
    QVERIFY(Timer()->isActive());
    QCOMPARE(m_window->LayoutPreview()->RequestsSent(), sent);
    Timer()->stop();
    m_window->OnLayoutPreviewDue();
    QCOMPARE(m_window->LayoutPreview()->RequestsSent(), sent + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!View()->ChangedMarks().isEmpty(), 20000);
    QVERIFY(!Timer()->isActive());
    // A page view drawn at another size is asked for again once the resizing pauses.
    m_window->resize(m_window->width() + 40, m_window->height() + 40);
    QTRY_VERIFY(Timer()->isActive());
}

// The first text is in flight when the second is asked for: its answer is dropped and only the
// second's is shown.
void TestLayoutPreview::anAnswerForAnOlderTextIsDropped()
{
    Open();
    TriggerAction(m_window.get(), QStringLiteral("actionViewLayoutPreview"));
    WaitForPreview();
    LayoutPreviewClient* client = m_window->LayoutPreview();
    const int dropped = client->AnswersDropped();
    Replace(QStringLiteral("Alpha line"), QStringLiteral("Alpha words"));
    m_window->OnLayoutPreviewDue();
    QVERIFY(client->InFlight());
    Replace(QStringLiteral("Alpha words"), QStringLiteral("Alpha line"));
    Replace(QStringLiteral("Gamma line"), QStringLiteral("Gamma words"));
    m_window->OnLayoutPreviewDue();
    QVERIFY(client->HasWaiting());
    WaitForPreview();
    QCOMPARE(client->AnswersDropped(), dropped + 1);
    // Only the third line's change is marked: 182 points from the top.
    const QList<double> rows = Rows(View()->ChangedMarks());
    QVERIFY(!rows.isEmpty());
    for (const double row : rows)
        QVERIFY2(std::abs(row - 182) < 8, qPrintable(QString::number(row)));
}

// Typing went on while the process worked: its answer waits for the text as it is once typing
// pauses.
void TestLayoutPreview::anAnswerForATextEditedSinceIsNotShown()
{
    Open();
    TriggerAction(m_window.get(), QStringLiteral("actionViewLayoutPreview"));
    WaitForPreview();
    Replace(QStringLiteral("Alpha line"), QStringLiteral("Alpha words"));
    m_window->OnLayoutPreviewDue();
    Replace(QStringLiteral("Gamma line"), QStringLiteral("Gamma words"));
    QVERIFY(Timer()->isActive());
    Timer()->stop();
    WaitForPreview();
    QVERIFY(View()->ChangedMarks().isEmpty());  // still the unchanged page's
    m_window->OnLayoutPreviewDue();
    WaitForPreview();
    const QList<double> rows = Rows(View()->ChangedMarks());
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](double row) { return std::abs(row - 142) < 8; }));
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](double row) { return std::abs(row - 182) < 8; }));
}

void TestLayoutPreview::aRefusedPageSaysWhy()
{
    Open();
    TriggerAction(m_window.get(), QStringLiteral("actionViewLayoutPreview"));
    WaitForPreview();
    QString many;
    for (int i = 0; i < 100; ++i)
        many += QStringLiteral("\nAdded line %1").arg(i);
    Replace(QStringLiteral("Gamma line"), QStringLiteral("Gamma line") + many);
    // The page beside follows the caret: it goes back to the first page, whose lines would leave it.
    Editor()->moveCursor(QTextCursor::Start);
    QTRY_COMPARE(View()->PageIndex(), 0);
    m_window->OnLayoutPreviewDue();
    QTRY_VERIFY_WITH_TIMEOUT(!View()->PreviewNotice().isEmpty(), 20000);
    QCOMPARE(View()->PreviewNotice(), QStringLiteral("このページは元のレイアウトで保存できません: 文字がページからはみ出す"));
}

// The view draws the file written, at the page and zoom it showed; the window's own drawing of
// the opened file, which the next save edits, stays.
void TestLayoutPreview::afterALayoutSaveTheViewDrawsTheSavedFile()
{
    Open();
    View()->SetZoom(1.5, QPoint());
    Replace(QStringLiteral("Beta line"), QStringLiteral("Beta words"));
    const QString target = m_dir->filePath(QStringLiteral("saved.pdf"));
    m_platform.ExpectSaveDialog(target);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QCOMPARE(m_window->FilePath(), target);
    DrawingClient* shown = View()->Document();
    QVERIFY(shown && shown != m_window->Document());
    QCOMPARE(View()->Zoom(), 1.5);
    PageCharacters characters;
    QVERIFY(shown->ReadCharacters(0, characters));
    QVERIFY2(characters.text.contains(QStringLiteral("Beta words")), qPrintable(characters.text));
    QVERIFY(m_window->Document()->ReadCharacters(0, characters));
    QVERIFY(characters.text.contains(QStringLiteral("Beta line")));
    QTRY_VERIFY(View()->Document()->HasPicture());
    // 文書のプロパティ describes the file written, not the one opened.
    m_platform.ExpectInformation(QStringLiteral("文書のプロパティ"));
    TriggerAction(m_window.get(), QStringLiteral("actionFileProperties"));
    const QString bytes = QLocale(QLocale::Japanese, QLocale::Japan).toString(QFileInfo(target).size());
    QVERIFY2(m_platform.LastRecord().text.contains(QStringLiteral("%1 バイト").arg(bytes)),
             qPrintable(m_platform.LastRecord().text));
    QVERIFY(m_platform.LastRecord().text.contains(QStringLiteral("Korvatelleのテキスト: あり")));

    // A second save draws its own file.
    Replace(QStringLiteral("Gamma line"), QStringLiteral("Gamma words"));
    m_platform.ExpectSaveDialog(target);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY(View()->Document() != shown);
    QVERIFY(View()->Document()->ReadCharacters(0, characters));
    QVERIFY(characters.text.contains(QStringLiteral("Gamma words")));
}

// The next document's page is previewed once shown; a document the save cannot write leaves the
// item on but greyed, and its page as it is.
void TestLayoutPreview::theItemStaysOnForTheNextDocument()
{
    Open();
    TriggerAction(m_window.get(), QStringLiteral("actionViewLayoutPreview"));
    WaitForPreview();
    QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), fixtures::ReportPdf())));
    QVERIFY(Item()->isChecked());
    QVERIFY(Item()->isEnabled());
    QVERIFY(!m_window->LayoutPreview());  // the first document's process has ended
    QTRY_VERIFY_WITH_TIMEOUT(m_window->LayoutPreview(), 20000);
    WaitForPreview();

    QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), QStringLiteral("scan.pdf"), fixtures::ImagePdf())));
    QVERIFY(Item()->isChecked());
    QVERIFY(!Item()->isEnabled());
    QVERIFY(!m_window->LayoutPreview());
    m_window->OnLayoutPreviewDue();
    QVERIFY(!m_window->LayoutPreview());
    QVERIFY(!View()->ShowsPreview());
}

KORVATELLE_GUI_TEST_MAIN(TestLayoutPreview)
#include "tst_layoutpreview.moc"
