/*
 * Checks how the editor's text, caret and scroll position become page numbers, what counts as an
 * edit, and which fonts are used. TextPageAt() and TextPageFromScroll() are tried alone with
 * tables of values; the other tests work on the window that init() builds and read its state back.
 * Page starts are offsets in the window text, where a line break is CR LF, while a text cursor
 * counts a break as one position. A page set by scrolling arrives through the event loop, so tests
 * process events or wait before relying on it.
 */
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "editor/textpage.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QClipboard>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <memory>

namespace {

// Lines "line NN" (7 units, 9 with CR LF): line k starts at window offset 9k.
QString Lines(int count)
{
    QStringList lines;
    // Padding to two digits keeps the lines equally long up to 100 of them. The join puts no break
    // after the last one: Lines(2) has 16 units, not 18.
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0')));
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

class TestEditorHandlers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageFromOffset_data();
    void pageFromOffset();
    void pageFromScroll_data();
    void pageFromScroll();
    void typingMarksModifiedAndRebuildsThePages();
    void openingIsNotAnEdit();
    void onlyCommittedCompositionIsAnEdit();
    void caretPageCountsLineBreaksAsTheIndexDoes_data();
    void caretPageCountsLineBreaksAsTheIndexDoes();
    void selectionStartDecidesThePage();
    void scrollingSetsThePageLater();
    void singlePageTextShowsPageOne();
    void editorFontAndWrapping();
    void charactersBeyondTheMainFontComeFromTheFallback();

private:
    void Type(const QString& text);
    void PutCaret(int position, int anchor = -1);
    QString Title() const { return m_window->windowTitle(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    // References into m_fixture, which must therefore stay declared above them. m_window follows
    // the fixture's pointer, so it shows the new window after each SetUp().
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
    // Belongs to the window; init() fetches it again for each test, as the previous window's
    // editor is gone.
    EditorControl* m_editor = nullptr;
};

void TestEditorHandlers::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(640, 400));
    m_editor = m_window->Editor();
}

void TestEditorHandlers::cleanup()
{
    m_fixture.TearDown();
}

void TestEditorHandlers::Type(const QString& text)
{
    // Pasted rather than typed key by key: long texts arrive as one edit, and still through the
    // editor's own key handling. This replaces what the clipboard held.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
}

void TestEditorHandlers::PutCaret(int position, int anchor)
{
    QTextCursor cursor = m_editor->textCursor();
    // The first move places both ends of the cursor, the second drags just the caret. PutCaret(20,
    // 5) selects 5 to 20 with the caret at 20; without an anchor both moves go to the same place
    // and nothing is selected.
    cursor.setPosition(anchor < 0 ? position : anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

void TestEditorHandlers::pageFromOffset_data()
{
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("page");
    // A start belongs to the page it opens: offset 119 is still page 1, 120 is already page 2.
    // Past the last start the last page holds, however far the offset goes.
    const QList<int> starts{0, 120, 250};
    QTest::newRow("start") << starts << 0 << 1;
    QTest::newRow("just before page 2") << starts << 119 << 1;
    QTest::newRow("first character of page 2") << starts << 120 << 2;
    QTest::newRow("first character of page 3") << starts << 250 << 3;
    QTest::newRow("far past the end") << starts << 5000 << 3;
    // An offset ahead of the first start gives page 1, not 0.
    QTest::newRow("before the first start") << QList<int>{10, 20} << 5 << 1;
}

void TestEditorHandlers::pageFromOffset()
{
    QFETCH(QList<int>, starts);
    QFETCH(int, offset);
    QFETCH(int, page);
    QCOMPARE(TextPageAt(starts, offset), page);
}

void TestEditorHandlers::pageFromScroll_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("page");
    QTest::newRow("top") << 0 << 300 << 3 << 1;
    QTest::newRow("bottom") << 300 << 300 << 3 << 3;
    // The scrolled share is spread over the steps between pages and rounded. With three pages
    // there are two steps: 25 of 100 gives 0.5, rounded up to 1, so page 2; 24 gives 0.48, so page
    // 1; 75 gives 1.5, so page 3.
    QTest::newRow("a quarter rounds up to page 2") << 25 << 100 << 3 << 2;
    QTest::newRow("just under a quarter") << 24 << 100 << 3 << 1;
    QTest::newRow("three quarters") << 75 << 100 << 3 << 3;
    // A range of 0 leaves no share to compute, and the page count of 5 must not matter.
    QTest::newRow("nothing to scroll") << 0 << 0 << 5 << 1;
    // Positions outside the range are held to its ends: 150 of 100 counts as the bottom, -20 as
    // the top.
    QTest::newRow("position past the range") << 150 << 100 << 3 << 3;
    QTest::newRow("negative position") << -20 << 100 << 3 << 1;
    QTest::newRow("one page") << 60 << 100 << 1 << 1;
}

void TestEditorHandlers::pageFromScroll()
{
    QFETCH(int, position);
    QFETCH(int, range);
    QFETCH(int, pageCount);
    QFETCH(int, page);
    QCOMPARE(TextPageFromScroll(position, range, pageCount), page);
}

void TestEditorHandlers::typingMarksModifiedAndRebuildsThePages()
{
    QTest::keyClicks(m_editor, QStringLiteral("a"));
    QVERIFY(m_window->IsModified());
    QCOMPARE(Title(), QStringLiteral("無題 - 1 / 1 ページ - 100% *"));
    Type(QStringLiteral("\r\n") + Lines(41));  // 42 lines in all
    QCOMPARE(m_window->PageStarts(), (QList<int>{0, 3 + 40 * 9}));
    QCOMPARE(m_window->PageCount(), 2);
    QVERIFY(Title().contains(QStringLiteral(" / 2 ページ")));
    // Eight keys, not nine: seven characters and a break that the editor removes in one step,
    // though it is two units in the window text.
    for (int i = 0; i < 8; ++i)  // the last line and its break
        QTest::keyClick(m_editor, Qt::Key_Backspace);
    QCOMPARE(m_window->PageCount(), 1);
    QTRY_VERIFY(Title().startsWith(QStringLiteral("無題 - 1 / 1 ページ")));
}

// The editor is filled while change tracking is suppressed: the PDF's own pages stay in force.
void TestEditorHandlers::openingIsNotAnEdit()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("text.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(path));
    QCoreApplication::processEvents();
    QVERIFY(!m_window->IsModified());
    // Offset 21 can only come from the PDF: by the rule of 41 lines, the breaks before a second
    // page would take 82 units on their own.
    QCOMPARE(m_window->PageStarts(), (QList<int>{0, 21}));
    QCOMPARE(m_window->PageCount(), 2);
}

// An input method shows its pre-edit text inside the line; the text changes only on commit.
void TestEditorHandlers::onlyCommittedCompositionIsAnEdit()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("text.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(path));
    QCoreApplication::processEvents();
    const QString title = Title();
    const QString text = m_editor->WindowText();
    m_editor->setFocus();
    auto send = [this](const QString& preedit, const QString& commit) {
        QList<QInputMethodEvent::Attribute> attributes;
        // The cursor attribute puts the input caret behind the pre-edit text. With both strings
        // empty the event ends the composition without leaving anything.
        if (!preedit.isEmpty())
            attributes.append({QInputMethodEvent::Cursor, int(preedit.size()), 1, {}});
        QInputMethodEvent event(preedit, attributes);
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QCoreApplication::sendEvent(m_editor, &event);
        QCoreApplication::processEvents();
    };
    send(QStringLiteral("か"), {});
    send(QStringLiteral("かな"), {});
    QVERIFY(!m_window->IsModified());
    QCOMPARE(Title(), title);
    send({}, {});  // cancelled
    QVERIFY(!m_window->IsModified());
    QCOMPARE(Title(), title);
    QCOMPARE(m_editor->WindowText(), text);
    // Pre-edit text must not reach the undo history either, or undo would have a step that changes
    // nothing.
    QVERIFY(!m_editor->document()->isUndoAvailable());

    send(QStringLiteral("かな"), {});
    send({}, QStringLiteral("仮名"));
    QVERIFY(m_window->IsModified());
    // The commit lands in front, as the caret has stood at the start since the file was opened.
    QCOMPARE(m_editor->WindowText(), QStringLiteral("仮名") + text);
    QCOMPARE(Title(), QStringLiteral("text.pdf - 1 / 2 ページ - 100% *"));
}

void TestEditorHandlers::caretPageCountsLineBreaksAsTheIndexDoes_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("page");
    QTest::newRow("start of the text") << 0 << 0 << 1;
    QTest::newRow("end of line 40") << 40 << 7 << 1;
    QTest::newRow("start of line 41") << 41 << 0 << 2;
    QTest::newRow("inside line 41") << 41 << 3 << 2;
    QTest::newRow("end of line 81") << 81 << 7 << 2;
    QTest::newRow("start of line 82") << 82 << 0 << 3;
    QTest::newRow("end of the text") << 89 << 7 << 3;
}

void TestEditorHandlers::caretPageCountsLineBreaksAsTheIndexDoes()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, page);
    Type(Lines(90));
    QCOMPARE(m_window->PageStarts(), (QList<int>{0, 41 * 9, 82 * 9}));
    QCoreApplication::processEvents();  // the page from the scroll position comes first
    PutCaret(line == 0 ? 1 : 0);
    PutCaret(m_editor->document()->findBlockByNumber(line).position() + column);
    QCOMPARE(m_window->CurrentPage(), page);
    QVERIFY(Title().startsWith(QStringLiteral("無題 - %1 / 3 ページ").arg(page)));
}

void TestEditorHandlers::selectionStartDecidesThePage()
{
    Type(Lines(90));
    const QTextDocument* document = m_editor->document();
    PutCaret(document->findBlockByNumber(85).position(), document->findBlockByNumber(40).position());
    QCOMPARE(m_window->CurrentPage(), 1);
    PutCaret(document->findBlockByNumber(40).position(), document->findBlockByNumber(85).position());
    QCOMPARE(m_window->CurrentPage(), 1);
}

void TestEditorHandlers::scrollingSetsThePageLater()
{
    Type(Lines(90));
    QScrollBar* bar = m_editor->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // Pasting leaves the caret at the end of the text; the test needs to begin on page 1.
    PutCaret(0);
    QTRY_COMPARE(m_window->CurrentPage(), 1);
    bar->setValue(bar->maximum());
    QCOMPARE(m_window->CurrentPage(), 1);  // posted: not yet
    QTRY_COMPARE(m_window->CurrentPage(), 3);
    QVERIFY(Title().startsWith(QStringLiteral("無題 - 3 / 3 ページ")));
    bar->setValue(0);
    QTRY_COMPARE(m_window->CurrentPage(), 1);
    // The next caret movement takes over again.
    PutCaret(m_editor->document()->findBlockByNumber(50).position());
    QCOMPARE(m_window->CurrentPage(), 2);
}

void TestEditorHandlers::singlePageTextShowsPageOne()
{
    Type(Lines(30));
    QScrollBar* bar = m_editor->verticalScrollBar();
    bar->setValue(bar->maximum());
    // characterCount() includes the closing paragraph separator, so the last place for a caret is
    // one less.
    PutCaret(m_editor->document()->characterCount() - 1);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->PageCount(), 1);
    QCOMPARE(m_window->CurrentPage(), 1);
    QVERIFY(Title().startsWith(QStringLiteral("無題 - 1 / 1 ページ")));
}

void TestEditorHandlers::editorFontAndWrapping()
{
    if (!QFile::exists(QStringLiteral("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf")))
        QSKIP("the IPA Mincho font package is not installed");
    QCOMPARE(m_editor->font().family(), QStringLiteral("IPAMincho"));
    QCOMPARE(m_editor->font().pointSize(), 12);
    // Drawn as designed at every zoom: the font's own hinting breaks glyphs at screen sizes.
    for (const int zoom : {100, 156}) {
        // Checked after zooming, since a zoom that sets the font anew could lose the hinting
        // preference.
        m_editor->SetZoomRatio(zoom, 100);
        QCOMPARE(m_editor->font().hintingPreference(), QFont::PreferNoHinting);
        QVERIFY(m_editor->font().styleStrategy() & QFont::PreferAntialias);
    }
    // Back to 100% before the margin is measured in pixels. It is taken from the contents
    // rectangle, so a frame's width does not enter into it.
    m_editor->SetZoomRatio(100, 100);
    QCOMPARE(m_editor->viewport()->geometry().left() - m_editor->contentsRect().left(), 15);
    QCOMPARE(m_editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A run without spaces wraps at the width like Japanese text does; nothing scrolls sideways.
    Type(QString(300, QLatin1Char('x')) + QStringLiteral("\r\n") + QString(100, QChar(0x3042)));
    QCoreApplication::processEvents();
    // Block 0 is the run of x, block 1 the run of あ; more than one laid-out line means that the
    // block was wrapped.
    QVERIFY(m_editor->document()->findBlockByNumber(0).layout()->lineCount() > 1);
    QVERIFY(m_editor->document()->findBlockByNumber(1).layout()->lineCount() > 1);
    QCOMPARE(m_editor->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!m_editor->horizontalScrollBar()->isVisible());

    // Setting the font again is not an edit.
    m_platform.ExpectQuestion(QStringLiteral("変更があります。保存しますか？"), Platform::Answer::No);
    // 新規 with いいえ empties the window and clears the modified mark, without which the check below
    // would prove nothing.
    TriggerAction(m_window.get(), QStringLiteral("actionFileNew"));
    m_window->ApplyEditorFont();
    QVERIFY(!m_window->IsModified());
}

// 𠮷 and Ĩ are not in IPA Mincho: the editor draws them from IPAmj Mincho, as the saved page
// does, rather than from whatever face the desktop would pick; what IPA Mincho has comes from it.
void TestEditorHandlers::charactersBeyondTheMainFontComeFromTheFallback()
{
    if (!QFile::exists(QStringLiteral("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"))
        || !QFile::exists(QStringLiteral("/usr/share/fonts/truetype/ipamj/ipamjm.ttf")))
        QSKIP("the IPA Mincho and IPAmj Mincho font packages are not installed");
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("吉"), QStringLiteral("IPAMincho")},
        {QStringLiteral("A"), QStringLiteral("IPAMincho")},
        {QString::fromUcs4(U"\U00020BB7"), QStringLiteral("IPAmjMincho")},
        {QStringLiteral("Ĩ"), QStringLiteral("IPAmjMincho")},
    };
    for (const auto& [character, face] : expected) {
        // Laid out in the editor's font, as the editor lays out its lines.
        QTextLayout layout(character, m_editor->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // One character must give one run from one face; the face is then read from the raw font
        // that really draws it, not from the family asked for.
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().rawFont().familyName(), face);
        QVERIFY(!runs.first().glyphIndexes().contains(0));  // not the missing-glyph box
    }
}

KORVATELLE_GUI_TEST_MAIN(TestEditorHandlers)
#include "tst_editorhandlers.moc"
