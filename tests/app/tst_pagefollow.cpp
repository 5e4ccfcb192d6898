// The page beside the text follows the editor: the caret's page and line, what was found, a click
// on the page's text, and the places of unchanged lines after an edit.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

namespace {

// Two pages of short lines, 20 points apart:
//   Alpha line / Beta line / Gamma line  and  (more lines) / Delta line / Epsilon
QByteArray LinesPdf(int moreLines = 0)
{
    PdfBuilder pdf;
    const int first = pdf.AddPage();
    pdf.AddText(first, QStringLiteral("Alpha line"), 72, 700);
    pdf.AddText(first, QStringLiteral("Beta line"), 72, 680);
    pdf.AddText(first, QStringLiteral("Gamma line"), 72, 660);
    const int second = pdf.AddPage();
    for (int k = 0; k < moreLines; ++k)
        pdf.AddText(second, QStringLiteral("More %1").arg(k), 72, 700 + 20 * (moreLines - k));
    pdf.AddText(second, QStringLiteral("Delta line"), 72, 700);
    pdf.AddText(second, QStringLiteral("Epsilon"), 72, 680);
    return pdf.Bytes();
}

const QString kText = QStringLiteral("Alpha line\r\nBeta line\r\nGamma line\r\n\r\nDelta line\r\nEpsilon");

// The row of a mark, in points from the page's top.
double Row(const QRectF& mark)
{
    return mark.center().y();
}

}  // namespace

class TestPageFollow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void caretTurnsThePageAndMarksItsLine();
    void foundTextIsMarked();
    void scrollingTurnsToThePageOfTheTopLine();
    void clickOnTheTextOfThePagePutsTheCaretThere();
    void unchangedLinesKeepTheirPlacesAfterAnEdit();
    void withoutThePageBesideNothingFollows();

private:
    void Open(bool pageBeside = true, int moreLines = 0);
    void PutCaret(int windowOffset);
    void ClickOnPage(QPointF pagePoint);
    int Caret() const { return Editor()->ToWindowOffset(Editor()->textCursor().position()); }
    EditorControl* Editor() const { return m_window->Editor(); }
    CPdfImageView* View() const { return m_window->ImageView(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestPageFollow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestPageFollow::cleanup()
{
    m_fixture.TearDown();
}

void TestPageFollow::Open(bool pageBeside, int moreLines)
{
    m_fixture.SetUp(QSize(800, 700), [&](CKorvatelleDlg&) { m_platform.pageBeside = pageBeside; });
    QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), QStringLiteral("lines.pdf"), LinesPdf(moreLines))));
    if (moreLines == 0)
        QCOMPARE(Editor()->WindowText(), kText);
}

void TestPageFollow::PutCaret(int windowOffset)
{
    QTextCursor cursor = Editor()->textCursor();
    cursor.setPosition(Editor()->ToPosition(windowOffset));
    Editor()->setTextCursor(cursor);
}

void TestPageFollow::ClickOnPage(QPointF pagePoint)
{
    QTRY_VERIFY(!View()->PageRect().isEmpty());
    const QRect page = View()->PageRect();
    const double scale = page.width() / View()->Document()->CachedPicture().pageWidth;
    QTest::mouseClick(View(), Qt::LeftButton, {}, page.topLeft() + (pagePoint * scale).toPoint());
}

void TestPageFollow::caretTurnsThePageAndMarksItsLine()
{
    Open();
    QCOMPARE(View()->PageIndex(), 0);
    // "Alpha line": a mark a character, left to right along one row near the page's top.
    const QList<QRectF> alpha = View()->LineMarks();
    QCOMPARE(alpha.size(), 10);
    QVERIFY(View()->FoundMarks().isEmpty());
    for (qsizetype i = 1; i < alpha.size(); ++i) {
        QVERIFY(alpha.at(i).left() >= alpha.at(i - 1).left());
        QCOMPARE(Row(alpha.at(i)), Row(alpha.at(0)));
    }
    // 842 points high, the baseline 700 up: the row lies about 142 points from the top.
    QVERIFY(qAbs(Row(alpha.at(0)) - 142) < 8);
    QVERIFY(qAbs(alpha.at(0).left() - 72) < 1);

    PutCaret(int(kText.indexOf(QStringLiteral("Gamma"))) + 2);
    QCOMPARE(View()->LineMarks().size(), 10);
    QVERIFY(qAbs(Row(View()->LineMarks().at(0)) - Row(alpha.at(0)) - 40) < 1);

    // Ctrl+End: the last line, on the second page.
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(View()->PageIndex(), 1);
    QCOMPARE(View()->LineMarks().size(), 7);
    QVERIFY(qAbs(Row(View()->LineMarks().at(0)) - Row(alpha.at(0)) - 20) < 1);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("lines.pdf - 2 / 2 ページ - 100%"));

    // The empty line between the pages belongs to the first and marks nothing.
    PutCaret(int(kText.indexOf(QStringLiteral("\r\n\r\n"))) + 2);
    QCOMPARE(View()->PageIndex(), 0);
    QVERIFY(View()->LineMarks().isEmpty());
}

void TestPageFollow::foundTextIsMarked()
{
    Open();
    TriggerAction(m_window.get(), QStringLiteral("actionEditFind"));
    QVERIFY(m_window->FindDialog());
    m_window->FindDialog()->findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(QStringLiteral("lta li"));
    m_window->FindDialog()->findChild<QPushButton*>(QStringLiteral("findNext"))->click();
    QCOMPARE(Editor()->textCursor().selectedText(), QStringLiteral("lta li"));
    QCOMPARE(View()->PageIndex(), 1);
    const QList<QRectF> found = View()->FoundMarks();
    QCOMPARE(found.size(), 6);
    QCOMPARE(View()->LineMarks().size(), 10);  // "Delta line"
    // The marks begin at the third character of the line: past "De".
    QCOMPARE(found.at(0), View()->LineMarks().at(2));
    QCOMPARE(found.at(5), View()->LineMarks().at(7));

    // While the dialog is open, every match on the page shown is marked: "line" three times on
    // the first page, the caret's match among them.
    m_window->FindDialog()->findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(QStringLiteral("line"));
    m_window->FindDialog()->findChild<QPushButton*>(QStringLiteral("findNext"))->click();  // wraps to Alpha
    QCOMPARE(Editor()->textCursor().selectionStart(), 6);
    QCOMPARE(View()->PageIndex(), 0);
    QCOMPARE(View()->FoundMarks().size(), 12);
    // Closed, the dialog's matches go; the selection stays marked.
    m_window->FindDialog()->close();
    QTRY_COMPARE(View()->FoundMarks().size(), 4);
}

void TestPageFollow::scrollingTurnsToThePageOfTheTopLine()
{
    Open(true, 6);
    // An editor two lines high: scrolling to its end takes the caret's line out of view.
    m_window->resize(800, 300);
    QTRY_VERIFY(Editor()->verticalScrollBar()->maximum() > 0);
    QCOMPARE(Caret(), 0);
    Editor()->verticalScrollBar()->setValue(Editor()->verticalScrollBar()->maximum());
    QTRY_COMPARE(View()->PageIndex(), 1);
    QCOMPARE(Caret(), 0);
    QVERIFY(View()->LineMarks().isEmpty());  // the caret's line is on the other page
    Editor()->verticalScrollBar()->setValue(0);
    QTRY_COMPARE(View()->PageIndex(), 0);
    QCOMPARE(View()->LineMarks().size(), 10);
}

void TestPageFollow::clickOnTheTextOfThePagePutsTheCaretThere()
{
    Open();
    const QRectF a = View()->LineMarks().at(0);
    const QRectF h = View()->LineMarks().at(3);  // "Alp|ha"
    ClickOnPage(h.center());
    QCOMPARE(Caret(), 3);
    QVERIFY(Editor()->hasFocus());
    // Just past the end of the line: its last character.
    ClickOnPage(QPointF(View()->LineMarks().at(9).right() + 3, Row(a)));
    QCOMPARE(Caret(), 9);
    // On "Beta", a line lower.
    ClickOnPage(QPointF(a.center().x(), Row(a) + 20));
    QCOMPARE(Caret(), int(kText.indexOf(QStringLiteral("Beta"))));
    // Off the text: the caret stays.
    ClickOnPage(QPointF(300, 500));
    QCOMPARE(Caret(), int(kText.indexOf(QStringLiteral("Beta"))));
    // On the second page.
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(View()->PageIndex(), 1);
    ClickOnPage(View()->LineMarks().at(1).center());
    QCOMPARE(Caret(), int(kText.indexOf(QStringLiteral("Epsilon"))) + 1);
}

void TestPageFollow::unchangedLinesKeepTheirPlacesAfterAnEdit()
{
    Open();
    const int beta = int(kText.indexOf(QStringLiteral("Beta")));
    PutCaret(beta);
    const QList<QRectF> betaMarks = View()->LineMarks();
    QCOMPARE(betaMarks.size(), 9);

    // A new first line and a changed third one.
    PutCaret(0);
    QTest::keyClicks(Editor(), QStringLiteral("New"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    PutCaret(int(QStringLiteral("New\r\n").size() + kText.indexOf(QStringLiteral("Gamma line"))) + 9);
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    QTest::keyClicks(Editor(), QStringLiteral("m"));
    QVERIFY(m_window->IsModified());
    const int shift = 5;  // "New" and its line break

    // The places are found again once typing pauses; the changed line keeps its page alone.
    QTRY_COMPARE(View()->PageIndex(), 0);
    PutCaret(shift + beta + 1);
    QTRY_COMPARE(View()->LineMarks(), betaMarks);
    PutCaret(shift + int(kText.indexOf(QStringLiteral("Gamma"))));
    QCOMPARE(View()->PageIndex(), 0);
    QVERIFY(View()->LineMarks().isEmpty());
    PutCaret(1);  // the new line
    QCOMPARE(View()->PageIndex(), 0);
    QVERIFY(View()->LineMarks().isEmpty());

    // A click on Beta's "t" finds it where the edit moved it; one on the changed line finds nothing.
    ClickOnPage(betaMarks.at(2).center());
    QCOMPARE(Caret(), shift + beta + 2);
    ClickOnPage(QPointF(betaMarks.at(0).center().x(), Row(betaMarks.at(0)) + 20));
    QCOMPARE(Caret(), shift + beta + 2);
    // The second page's lines kept theirs.
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(View()->PageIndex(), 1);
    QCOMPARE(View()->LineMarks().size(), 7);

    // Undone, every line has its place again.
    for (int i = 0; i < 10 && m_window->IsModified() && Editor()->document()->isUndoAvailable(); ++i)
        Editor()->undo();
    QCOMPARE(Editor()->WindowText(), kText);
    PutCaret(int(kText.indexOf(QStringLiteral("Gamma"))));
    QTRY_COMPARE(View()->LineMarks().size(), 10);
}

void TestPageFollow::withoutThePageBesideNothingFollows()
{
    Open(false);
    QVERIFY(!View()->isVisible());
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(View()->PageIndex(), 0);
    QVERIFY(View()->LineMarks().isEmpty());
    // Switched on, the page shows where the caret is.
    TriggerAction(m_window.get(), QStringLiteral("actionViewPageBeside"));
    QCOMPARE(View()->PageIndex(), 1);
    QCOMPARE(View()->LineMarks().size(), 7);
}

KORVATELLE_GUI_TEST_MAIN(TestPageFollow)
#include "tst_pagefollow.moc"
