/*
 * Drives a shown editor through keys, the clipboard, input method and drop events, and judges it
 * mostly by its window text, in which a line break is CR LF. In the document a break is one
 * position, in the window text two units, so several tests check the conversion between the two
 * and the line starts given in window offsets. Each test gets a fresh editor inside a parent that
 * records keys the editor lets through. The clipboard is shared with the whole application and is
 * emptied after each test. A function ending in _data fills the rows for its namesake.
 */
#include "document/pageindex.h"
#include "editor/editorcontrol.h"
#include "tests/support/testmain.h"

#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>

namespace {

// Records the keys that reach the editor's parent, to tell a consumed key from an ignored one.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    // QWidget's own handler would ignore the event; not calling it leaves the key accepted, so it
    // ends here.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

}  // namespace

class TestEditorControl : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowTextHasCrLfBreaks_data();
    void windowTextHasCrLfBreaks();
    void everyLineBreakKeyGivesCrLf_data();
    void everyLineBreakKeyGivesCrLf();
    void separatorsStayCharactersOfTheirLine();
    void copyAndUndoKeepSeparators();
    void newTextForgetsTheOldStandIns();
    void positionsAndWindowOffsets_data();
    void positionsAndWindowOffsets();
    void lineStartsMatchThePageIndex_data();
    void lineStartsMatchThePageIndex();
    void lineStartsMatchOnRandomTexts();
    void lineStartsFollowEdits();
    void pasteCleansAndNormalises_data();
    void pasteCleansAndNormalises();
    void pasteReplacesSelectionInOneUndoStep();
    void pasteIntoReadOnlyIsConsumed();
    void vWithoutCtrlTypes();
    void clipboardWithoutTextIsLeftToTheControl();
    void droppedTextIsCleanedToo();
    void zoomScalesTheTextFont();

private:
    std::unique_ptr<KeyRecorder> m_parent;
    // Owned by m_parent as its Qt child: it dies with the parent in cleanup, and the pointer is
    // good again only after the next init.
    EditorControl* m_editor = nullptr;
};

// Waits until the window is exposed, so that tests reading layout lines or the cursor rectangle
// find the editor shown at its real size.
void TestEditorControl::init()
{
    m_parent = std::make_unique<KeyRecorder>();
    m_parent->resize(400, 300);
    m_editor = new EditorControl(m_parent.get());
    m_editor->setGeometry(0, 0, 400, 300);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
}

void TestEditorControl::cleanup()
{
    // Deletes the editor as well. The clipboard outlives it, so it is cleared apart to keep one
    // test's content from the next.
    m_parent.reset();
    QGuiApplication::clipboard()->clear();
}

void TestEditorControl::windowTextHasCrLfBreaks_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("windowText");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("CR LF kept") << QStringLiteral("ab\r\ncd\r\n") << QStringLiteral("ab\r\ncd\r\n");
    QTest::newRow("lone LF and CR become CR LF") << QStringLiteral("a\nb\rc") << QStringLiteral("a\r\nb\r\nc");
    // QTextDocument's plain text turns a no-break space into a space and U+2028 into a newline, so
    // these rows fail if the window text is taken from it unchanged.
    QTest::newRow("no-break space and line separator stay")
        << QStringLiteral("a\u00A0b\u2028c") << QStringLiteral("a\u00A0b\u2028c");
    QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600\r\nx") << QStringLiteral("\U0001F600\r\nx");
    // QTextDocument uses U+FDD0 and U+FDD1 itself to mark the start and end of frames, and U+2029
    // between paragraphs. Coming from a file they are plain characters and must not split or
    // structure the text.
    QTest::newRow("paragraph separator and frame marks stay")
        << QStringLiteral("a\u2029b\uFDD0c\uFDD1d\u2029") << QStringLiteral("a\u2029b\uFDD0c\uFDD1d\u2029");
    QTest::newRow("separators beside replacement characters and breaks")
        << QStringLiteral("\uFFFD\u2028\uFFFD\r\n\u2029\u2029\n\uFFFD") << QStringLiteral("\uFFFD\u2028\uFFFD\r\n\u2029\u2029\r\n\uFFFD");
}

void TestEditorControl::everyLineBreakKeyGivesCrLf_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // By default Qt's text editor inserts U+2028 for Shift+Enter, not a new paragraph, and that
    // would reach the window text as a separator.
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Shift+keypad Enter") << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier);
}

void TestEditorControl::everyLineBreakKeyGivesCrLf()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    m_editor->SetWindowText(QStringLiteral("abcd"));
    QTextCursor cursor = m_editor->textCursor();
    // Between b and c, so the break splits the text into two lines of two letters.
    cursor.setPosition(2);
    m_editor->setTextCursor(cursor);
    QTest::keyClick(m_editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_editor->WindowText(), QStringLiteral("ab\r\ncd"));
    // In window offsets a is 0, b 1, CR 2 and LF 3, so the second line starts at 4.
    QCOMPARE(m_editor->LineStartsEvery(1), (QList<int>{0, 4}));
    // A separator that an input method commits breaks the line the same way.
    QInputMethodEvent commit;
    // The cursor is at the start of the second line after the key, so x, a break and y go in
    // before "cd".
    commit.setCommitString(QStringLiteral("x\u2028y"));
    QCoreApplication::sendEvent(m_editor, &commit);
    QCOMPARE(m_editor->WindowText(), QStringLiteral("ab\r\nx\r\nycd"));
}

// A separator or frame mark from a file is one character of its line: the page index, the title
// and the saved PDF see the line the editor shows.
void TestEditorControl::separatorsStayCharactersOfTheirLine()
{
    m_editor->SetWindowText(QStringLiteral("a\u2028b\u2029c\uFDD0d\uFDD1e\r\nf"));
    // Only the CR LF makes a new block; the four special characters stay inside the first one.
    QCOMPARE(m_editor->document()->blockCount(), 2);
    const QTextBlock first = m_editor->document()->firstBlock();
    QCOMPARE(first.text().size(), 9);
    // A real U+2028 would make QTextLayout begin a new line here, so one line shows that the
    // layout does not see it as a separator.
    QCOMPARE(first.layout()->lineCount(), 1);
    // Nine characters and the two units of CR LF put the second line at 11.
    QCOMPARE(m_editor->LineStartsEvery(1), (QList<int>{0, 11}));
    QCOMPARE(TextPageStarts(m_editor->WindowText()), QList<int>{0});
    // Typing next to a separator types the letter, not another separator.
    QTextCursor cursor = m_editor->textCursor();
    // Right behind the U+2028, where typed text could be mistaken for part of the separator before
    // it.
    cursor.setPosition(2);
    m_editor->setTextCursor(cursor);
    QTest::sendKeyEvent(QTest::Click, m_editor, Qt::Key_unknown, QStringLiteral("\uFFFD"), Qt::NoModifier);
    QTest::keyClick(m_editor, Qt::Key_Z);
    QCOMPARE(m_editor->WindowText(), QStringLiteral("a\u2028\uFFFDzb\u2029c\uFDD0d\uFDD1e\r\nf"));
}

void TestEditorControl::copyAndUndoKeepSeparators()
{
    m_editor->SetWindowText(QStringLiteral("[]"));
    QTextCursor cursor = m_editor->textCursor();
    // Between the brackets, so that text lost or added at either end of the paste would show.
    cursor.setPosition(1);
    m_editor->setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(QStringLiteral("p\u2029q\r\nr\u2028"));
    QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_editor->WindowText(), QStringLiteral("[p\u2029q\r\nr\u2028]"));
    m_editor->selectAll();
    m_editor->copy();
    // The clipboard gets a bare LF for a line break, unlike the window text, while U+2029 and
    // U+2028 go out as themselves.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("[p\u2029q\nr\u2028]"));
    m_editor->undo();
    QCOMPARE(m_editor->WindowText(), QStringLiteral("[]"));
    m_editor->redo();
    QCOMPARE(m_editor->WindowText(), QStringLiteral("[p\u2029q\r\nr\u2028]"));
}

void TestEditorControl::newTextForgetsTheOldStandIns()
{
    // The cursor rests on the stand-in of the old text's U+2028; the new text's U+FFFD is itself.
    m_editor->SetWindowText(QStringLiteral("\u2028x"));
    m_editor->SetWindowText(QStringLiteral("a\uFFFDb\r\n\uFFFD"));
    QCOMPARE(m_editor->WindowText(), QStringLiteral("a\uFFFDb\r\n\uFFFD"));
}

void TestEditorControl::windowTextHasCrLfBreaks()
{
    QFETCH(QString, given);
    QFETCH(QString, windowText);
    m_editor->SetWindowText(given);
    QCOMPARE(m_editor->WindowText(), windowText);
    // The length counts breaks as two units: "a\nb\rc" is 5 units as given and 7 as window text.
    QCOMPARE(m_editor->WindowTextLength(), int(windowText.size()));
}

void TestEditorControl::positionsAndWindowOffsets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("windowOffset");
    QTest::addColumn<int>("backToPosition");
    // "ab|cd||ef": positions a0 b1 |2 c3 d4 |5 |6 e7 f8, window offsets a0 b1 CR2 LF3 c4 d5 CR6 LF7
    // CR8 LF9 e10 f11.
    const QString text = QStringLiteral("ab\r\ncd\r\n\r\nef");
    QTest::newRow("start") << text << 0 << 0 << 0;
    QTest::newRow("line break of line 0") << text << 2 << 2 << 2;
    QTest::newRow("start of line 1") << text << 3 << 4 << 3;
    QTest::newRow("empty line 2") << text << 6 << 8 << 6;
    QTest::newRow("start of line 3") << text << 7 << 10 << 7;
    QTest::newRow("end of text") << text << 9 << 12 << 9;
    // The position is pulled back to 9, the end of the text, which is window offset 12.
    QTest::newRow("past the end clamps") << text << 50 << 12 << 9;
    QTest::newRow("before the start clamps") << text << -3 << 0 << 0;
    // The emoji takes positions 0 and 1 and the break position 2, so x is at position 3 and,
    // behind CR and LF, at offset 4.
    QTest::newRow("surrogate pair counts two") << QStringLiteral("\U0001F600\r\nx") << 3 << 4 << 3;
}

void TestEditorControl::positionsAndWindowOffsets()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, windowOffset);
    QFETCH(int, backToPosition);
    m_editor->SetWindowText(text);
    QCOMPARE(m_editor->ToWindowOffset(position), windowOffset);
    // The way back starts from the expected offset, not from the given position; that is why the
    // clamped rows return 9 and 0 and not 50 and -3.
    QCOMPARE(m_editor->ToPosition(windowOffset), backToPosition);
}

void TestEditorControl::lineStartsMatchThePageIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("starts");
    auto lines = [](int count, bool finalBreak) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(QStringLiteral("%1行目").arg(i, 2, 10, QLatin1Char('0')));
        return list.join(QStringLiteral("\r\n")) + (finalBreak ? QStringLiteral("\r\n") : QString());
    };
    // Each line "NN行目" is 4 units, 6 with its CR LF: line k starts at 6k.
    QTest::newRow("empty") << QString() << QList<int>{0};
    QTest::newRow("41 lines") << lines(41, false) << QList<int>{0};
    // The 42nd line is the first of the second page: 41 lines of 6 units put it at 246.
    QTest::newRow("42 lines") << lines(42, false) << QList<int>{0, 246};
    // The break at the end opens an empty 42nd line, and that line starts a page as well.
    QTest::newRow("41 breaks, the last at the end") << lines(41, true) << QList<int>{0, 246};
    // The third page begins with the last line, number 82 counted from 0: 82 times 6 is 492.
    QTest::newRow("83 lines") << lines(83, false) << QList<int>{0, 246, 492};
}

void TestEditorControl::lineStartsMatchThePageIndex()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, starts);
    m_editor->SetWindowText(text);
    QCOMPARE(m_editor->LineStartsEvery(kLinesPerPage), starts);
    // The same starts are asked of the page index, which works from the window text alone, so the
    // two cannot drift apart unnoticed.
    QCOMPARE(TextPageStarts(m_editor->WindowText()), starts);
}

// The editor's own index must agree with the page index of its window text on any text.
void TestEditorControl::lineStartsMatchOnRandomTexts()
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(20240605);
    // CR and LF are also separate pieces. When they happen to follow each other they join into a
    // single break, which tests the normalising as well.
    const QString pieces[] = {QStringLiteral("日本語"), QStringLiteral("Latin "), QStringLiteral("\r\n"),
                              QStringLiteral("\n"),    QStringLiteral("\r"),     QStringLiteral("\U0001F600"),
                              QStringLiteral("\u00A0"), QStringLiteral("\u2028"), QStringLiteral("\t")};
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int count = random.bounded(400);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        m_editor->SetWindowText(text);
        const QString window = m_editor->WindowText();
        for (int every : {1, 3, kLinesPerPage})
            QCOMPARE(m_editor->LineStartsEvery(every), [&] {
                QList<int> starts{0};
                // Each break in the window text ends in LF, so counting LF is enough. In
                // "ab\r\ncd" with every = 1 the LF is at 3 and the next line starts at 4; the step
                // past the LF keeps it from being found twice.
                for (int at = 0, line = 0; (at = int(window.indexOf(u'\n', at))) >= 0; ++at) {
                    if (++line % every == 0)
                        starts.append(at + 1);
                }
                return starts;
            }());
        QCOMPARE(m_editor->LineStartsEvery(kLinesPerPage), TextPageStarts(window));
        // characterCount includes the closing paragraph mark, so one less is the last position a
        // cursor can have; an empty text gives 0.
        const int last = m_editor->document()->characterCount() - 1;
        // Going to the window offset and back must give the same position, at both ends and in
        // between.
        for (int position : {0, last / 3, last / 2, last})
            QCOMPARE(m_editor->ToPosition(m_editor->ToWindowOffset(position)), position);
    }
}

// The index kept up to date through edits agrees with one built from the text after each edit.
void TestEditorControl::lineStartsFollowEdits()
{
    QRandomGenerator random(77);
    // The first two have no line break and serve as plain typing. The empty one makes a
    // replacement into a pure deletion.
    const QString inserts[] = {QStringLiteral("x"), QStringLiteral("日本"), QStringLiteral("\r\n"),
                               QStringLiteral("a\nb"), QStringLiteral(""), QStringLiteral("\U0001F600")};
    // Builds the starts anew by counting LF in the window text, as a measure that owes nothing to
    // the editor's own index.
    auto windowStarts = [](const QString& window, int every) {
        QList<int> starts{0};
        for (int at = 0, line = 0; (at = int(window.indexOf(u'\n', at))) >= 0; ++at) {
            if (++line % every == 0)
                starts.append(at + 1);
        }
        return starts;
    };
    // The spacing stays the same through a whole run of edits, so the index asked for after each
    // step is the one that had to follow the edits before it.
    for (int every : {3, kLinesPerPage}) {
        QStringList lines;
        // Lines have 0 to 11 characters, so some are empty, and 150 of them fill more than three
        // pages.
        for (int i = 0; i < 150; ++i)
            lines.append(QString(random.bounded(12), QChar(u'あ' + i % 40)));
        m_editor->SetWindowText(lines.join(QStringLiteral("\r\n")));
        QCOMPARE(m_editor->LineStartsEvery(every), windowStarts(m_editor->WindowText(), every));
        for (int step = 0; step < 400; ++step) {
            const int length = m_editor->document()->characterCount() - 1;
            // A cursor on the document changes the text without going through the editor's keys,
            // so the index has to follow changes in the document itself.
            QTextCursor cursor(m_editor->document());
            // The upper bound is exclusive; adding one lets the edit fall at the very end too.
            cursor.setPosition(random.bounded(length + 1));
            // Mostly typing and deleting inside a line, now and then a change across lines.
            const int kind = random.bounded(10);
            if (kind < 5) {
                cursor.insertText(inserts[random.bounded(2)]);
            } else if (kind < 8) {
                // Deleting at the end of a block would join it with the next line, which this kind
                // of edit is not meant to do.
                if (!cursor.atBlockEnd()) {
                    cursor.deleteChar();
                }
            } else if (kind == 8) {
                // Selects up to 29 positions, cut off at the end of the text. The selection may
                // span several breaks, so one replacement can remove lines and add one at once.
                cursor.setPosition(std::min(length, cursor.position() + random.bounded(30)), QTextCursor::KeepAnchor);
                cursor.insertText(inserts[random.bounded(int(std::size(inserts)))]);
            } else {
                m_editor->undo();
            }
            // Checked after each step and not just at the end, so a failure comes at the edit that
            // caused it.
            QCOMPARE(m_editor->LineStartsEvery(every), windowStarts(m_editor->WindowText(), every));
        }
    }
}

void TestEditorControl::pasteCleansAndNormalises_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("byKey");
    const QString breaks = QStringLiteral("a\rb\nc\r\nd");
    const QString breaksNormalised = QStringLiteral("a\r\nb\r\nc\r\nd");
    // Expected to go: U+0007, U+000C, U+200B, U+FEFF and U+FE0F. Expected to stay: the tab, U+200C
    // and U+007F.
    const QString mixed = QStringLiteral("x\tA\u0007\u000C\u200B\uFEFF\uFE0F\u200C\u007Fy");
    const QString mixedCleaned = QStringLiteral("x\tA\u200C\u007Fy");
    QTest::newRow("CR, LF, CR LF by Ctrl+V") << breaks << breaksNormalised << true;
    QTest::newRow("CR, LF, CR LF by the paste action") << breaks << breaksNormalised << false;
    QTest::newRow("removed and kept characters by Ctrl+V") << mixed << mixedCleaned << true;
    QTest::newRow("removed and kept characters by the paste action") << mixed << mixedCleaned << false;
    // Read as CR, CR LF and LF, so three breaks. Treating the characters one by one would give
    // four.
    QTest::newRow("CR CR LF LF") << QStringLiteral("1\r\r\n\n2") << QStringLiteral("1\r\n\r\n\r\n2") << true;
}

void TestEditorControl::pasteCleansAndNormalises()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, inserted);
    QFETCH(bool, byKey);
    m_editor->SetWindowText(QStringLiteral("<>"));
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(1);
    m_editor->setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(clipboard);
    // The key and the paste action enter the editor by different ways and must give the same text.
    if (byKey)
        QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
    else
        m_editor->paste();
    QCOMPARE(m_editor->WindowText(), QLatin1Char('<') + inserted + QLatin1Char('>'));
    // The cursor ends behind the pasted text, one unit for "<" further on. The length is that of
    // the cleaned text, not of the clipboard.
    QCOMPARE(m_editor->ToWindowOffset(m_editor->textCursor().position()), 1 + int(inserted.size()));
    QVERIFY(!m_parent->keys.contains(Qt::Key_V));
}

void TestEditorControl::pasteReplacesSelectionInOneUndoStep()
{
    m_editor->SetWindowText(QStringLiteral("keep SELECTED keep"));
    QTextCursor cursor = m_editor->textCursor();
    // Positions 5 to 13 cover exactly the word SELECTED.
    cursor.setPosition(5);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo\nthree"));
    QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_editor->WindowText(), QStringLiteral("keep one\r\ntwo\r\nthree keep"));
    // A single undo must both remove the three pasted lines and bring the selected word back.
    m_editor->undo();
    QCOMPARE(m_editor->WindowText(), QStringLiteral("keep SELECTED keep"));
}

void TestEditorControl::pasteIntoReadOnlyIsConsumed()
{
    m_editor->SetWindowText(QStringLiteral("fixed"));
    m_editor->setReadOnly(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
    // The direct call has to respect the read-only state as well, not just the key.
    m_editor->paste();
    QCOMPARE(m_editor->WindowText(), QStringLiteral("fixed"));
    QVERIFY(!m_parent->keys.contains(Qt::Key_V));  // Ctrl+V did not travel on to the window
}

void TestEditorControl::vWithoutCtrlTypes()
{
    // The clipboard is filled so that a V wrongly taken for a paste would put in other text.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClicks(m_editor, QStringLiteral("vV"));
    QCOMPARE(m_editor->WindowText(), QStringLiteral("vV"));
}

void TestEditorControl::clipboardWithoutTextIsLeftToTheControl()
{
    m_editor->SetWindowText(QStringLiteral("text"));
    // Made with new because the clipboard takes ownership of it in setMimeData.
    auto* data = new QMimeData;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data);
    QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_editor->WindowText(), QStringLiteral("text"));
    // An edit that inserted nothing would leave the text the same but still add an undo step. This
    // also relies on SetWindowText leaving nothing to undo.
    QVERIFY(!m_editor->document()->isUndoAvailable());
}

// Text dragged in from elsewhere enters the same way as pasted text.
void TestEditorControl::droppedTextIsCleanedToo()
{
    m_editor->SetWindowText(QStringLiteral("ab"));
    QMimeData data;
    data.setText(QStringLiteral("x\u200By\rz"));
    // The cursor is still at the start of the text, so the drop goes in before "ab". The rectangle
    // is in viewport coordinates, which is why both events are sent to the viewport.
    const QPoint at = m_editor->cursorRect(m_editor->textCursor()).center();
    // A drag enters before it drops, and the editor has to accept this first event for text from
    // outside.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_editor->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_editor->viewport(), &drop);
    QCOMPARE(m_editor->WindowText(), QStringLiteral("xy\r\nzab"));
}

void TestEditorControl::zoomScalesTheTextFont()
{
    QFont font(QStringLiteral("IPAMincho"));
    font.setPointSize(12);
    m_editor->SetTextFont(font);
    m_editor->SetZoomRatio(156, 100);
    // 12 points times 156/100 is 18.72.
    QCOMPARE(m_editor->font().pointSizeF(), 12 * 1.56);
    m_editor->SetTextFont(font);  // a new base font keeps the zoom
    // The given font counts as the size before zoom: 12 gives 18.72 again, and the ratio is not
    // applied on top of the size already scaled.
    QCOMPARE(m_editor->font().pointSizeF(), 12 * 1.56);
    // A ratio of 0 to 0 stands for no zoom. The size goes back to 12 and the numerator reads as
    // 100, not as the 0 passed in.
    m_editor->SetZoomRatio(0, 0);
    QCOMPARE(m_editor->font().pointSizeF(), 12.0);
    QCOMPARE(m_editor->ZoomNumerator(), 100);
}

KORVATELLE_GUI_TEST_MAIN(TestEditorControl)
#include "tst_editorcontrol.moc"
