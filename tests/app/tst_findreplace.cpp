/*
 * Drives the main window's find and replace through its menu actions and the dialog's own widgets,
 * then checks the selection, the text and the messages that result. A typical test sets the editor
 * text, places the caret with Select, then goes through Open, Fill and Click and compares Selected
 * and WindowText. Open has to come first, because Fill, Click and Tick look their widgets up in
 * the open dialog. A message is announced to the scripted platform before the command that raises
 * it. Selections are editor positions, where a line break counts as one, while the window text has
 * "\r\n" there.
 */
#include "app/korvatelledlg.h"
#include "res/resource.h"
#include "editor/editorcontrol.h"
#include "editor/findreplacedialog.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

using Selection = QPair<int, int>;

// QtTest runs init before and cleanup after every test function, and again for each row of a _data
// function, so rows share neither window nor search text.
class TestFindReplace : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findNextWrapsAroundSilently();
    void selectedSingleOccurrenceIsFoundAgain();
    void nothingFound();
    void wrapAroundEndsAtTheCaret();
    void findAcrossLinesSelectsByEditorPositions();
    void findMovesTheCaretPage();
    void replaceAll_data();
    void replaceAll();
    void keptSeparatorsAreSearchedAsThemselves_data();
    void keptSeparatorsAreSearchedAsThemselves();
    void replaceAllIsOneUndoStep();
    void replaceAllFindingNothingChangesNothing();
    void f3FindsTheLastSearchTextAgain();
    void replaceOnlyReplacesAMatchingSelection();
    void matchCase_data();
    void matchCase();
    void wholeWordAndDirectionAreIgnored();
    void replacementsMarkTheTextModified();
    void oneDialogAtATime();
    void fieldsHoldAtMost127Characters();
    void findLeavesImageDisplayMode_data();
    void findLeavesImageDisplayMode();
    void imagePdfIsRefused();
    void notificationsAreIgnoredForAnImagePdf();

private:
    void Open(FindReplaceDialog::Kind kind);
    // An omitted replacement is an empty string, which in the Replace dialog means deleting the
    // matches.
    void Fill(const QString& what, const QString& with = {});
    void Click(const char* button);
    void Tick(const char* box);
    void Select(int start, int end);
    Selection Selected() const;
    FindReplaceDialog* Dialog() const { return m_window->FindDialog(); }
    EditorControl* Editor() const { return m_window->Editor(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Has to stay above the two references below: members are initialized in declaration order,
    // and both refer into this fixture.
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    // Refers to the fixture's unique_ptr and not to the window, so it follows whichever window the
    // fixture holds at the moment.
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestFindReplace::init()
{
    // Assigning a new directory destroys the previous one, and QTemporaryDir removes its files
    // with it.
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(640, 400));
}

void TestFindReplace::cleanup()
{
    m_fixture.TearDown();
}

// Goes through the menu action, so the checks the window makes before it shows a dialog are part
// of each test. With a dialog already open the action reuses it whatever its kind, so a test that
// needs the other kind has to close the first.
void TestFindReplace::Open(FindReplaceDialog::Kind kind)
{
    TriggerAction(m_window.get(), kind == FindReplaceDialog::Kind::Find ? QStringLiteral("actionEditFind") : QStringLiteral("actionEditReplace"));
    QVERIFY(Dialog());
    QVERIFY(Dialog()->isVisible());
}

void TestFindReplace::Fill(const QString& what, const QString& with)
{
    Dialog()->findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(what);
    // The Find dialog has no such field, and the replacement text is then dropped.
    if (auto* field = Dialog()->findChild<QLineEdit*>(QStringLiteral("replaceWith")))
        field->setText(with);
}

void TestFindReplace::Click(const char* button)
{
    auto* found = Dialog()->findChild<QPushButton*>(QLatin1String(button));
    QVERIFY2(found, button);
    // click() does nothing on a disabled button, so without this check a test could go on as if
    // the command had run.
    QVERIFY2(found->isEnabled(), button);
    found->click();
}

void TestFindReplace::Tick(const char* box)
{
    // Looked up by the common base class, since this serves both check boxes and the direction
    // radio buttons.
    auto* found = Dialog()->findChild<QAbstractButton*>(QLatin1String(box));
    QVERIFY2(found, box);
    // Sets the state instead of clicking, so a box that is already ticked stays ticked.
    found->setChecked(true);
}

void TestFindReplace::Select(int start, int end)
{
    // textCursor() returns a copy; the editor's selection changes only with setTextCursor below.
    // Equal start and end leave a bare caret, as in Select(2, 2).
    QTextCursor cursor = Editor()->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    Editor()->setTextCursor(cursor);
}

// Gives the start before the end whichever way the selection was made, with the end just past the
// last selected character. A bare caret gives the same number twice.
Selection TestFindReplace::Selected() const
{
    const QTextCursor cursor = Editor()->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

// The matches are at 0 to 3 and 10 to 13. Each search starts where the current selection ends, so
// the third one goes from 13 to the end of the text, finds nothing and begins again at 0.
void TestFindReplace::findNextWrapsAroundSilently()
{
    Editor()->SetWindowText(QStringLiteral("abc-------abc-----"));
    Select(0, 0);
    Open(FindReplaceDialog::Kind::Find);
    Fill(QStringLiteral("abc"));
    Click("findNext");
    QCOMPARE(Selected(), Selection(0, 3));
    Click("findNext");
    QCOMPARE(Selected(), Selection(10, 13));
    Click("findNext");
    QCOMPARE(Selected(), Selection(0, 3));
    // Nothing was shown to the user, not even when the search wrapped.
    QVERIFY(m_platform.Records().isEmpty());
    QVERIFY(Dialog()->isVisible());  // the dialog stays open
}

// The search from 9 to the end finds nothing, so the wrapped search has to reach as far as the end
// of the selection. If it stopped at the start, 3, the only match would be reported as missing.
void TestFindReplace::selectedSingleOccurrenceIsFoundAgain()
{
    Editor()->SetWindowText(QStringLiteral("xx needle xx"));
    Select(3, 9);
    Open(FindReplaceDialog::Kind::Find);
    Fill(QStringLiteral("needle"));
    Click("findNext");
    QCOMPARE(Selected(), Selection(3, 9));
}

// A failed search must leave caret and text alone. Replace is tried as well: with nothing selected
// it has nothing to replace and acts as a search, so it gives the same message.
void TestFindReplace::nothingFound()
{
    Editor()->SetWindowText(QStringLiteral("haystack"));
    Select(2, 2);
    Open(FindReplaceDialog::Kind::Replace);
    Fill(QStringLiteral("needle"), QStringLiteral("pin"));
    m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
    Click("findNext");
    m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
    Click("replace");
    QCOMPARE(Selected(), Selection(2, 2));
    QCOMPARE(Editor()->WindowText(), QStringLiteral("haystack"));
}

// "ab" lies at 1 to 3 and the caret at 2. The first search covers "bx" and the wrapped one "xa",
// so the match is not found although the text contains it.
void TestFindReplace::wrapAroundEndsAtTheCaret()
{
    // The only match starts before the caret and ends after it: neither search range holds it.
    Editor()->SetWindowText(QStringLiteral("xabx"));
    Select(2, 2);
    Open(FindReplaceDialog::Kind::Find);
    Fill(QStringLiteral("ab"));
    m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
    Click("findNext");
    QCOMPARE(Selected(), Selection(2, 2));
}

// The second "two" is at editor position 9, after three line breaks of one position each, but at
// window offset 12, where each break is two characters. A search that took window offsets for
// editor positions would select the wrong characters, and further off with every line.
void TestFindReplace::findAcrossLinesSelectsByEditorPositions()
{
    Editor()->SetWindowText(QStringLiteral("one\r\ntwo\r\n\r\ntwo"));
    Select(0, 0);
    Open(FindReplaceDialog::Kind::Find);
    Fill(QStringLiteral("two"));
    Editor()->clearFocus();  // a found match gives the focus back to the editor
    Click("findNext");
    QCOMPARE(Editor()->textCursor().selectedText(), QStringLiteral("two"));
    QCOMPARE(Editor()->ToWindowOffset(Selected().first), 5);
    Click("findNext");
    QCOMPARE(Editor()->textCursor().selectedText(), QStringLiteral("two"));
    QCOMPARE(Editor()->ToWindowOffset(Selected().first), 12);
    QCOMPARE(m_window->focusWidget(), static_cast<QWidget*>(Editor()));
}

// The 60 lines make two pages, and the match in the 51st line is on the second. The current page
// has to follow the selection that the search sets, with no move by the user.
void TestFindReplace::findMovesTheCaretPage()
{
    QStringList lines(60, QStringLiteral("filler"));
    lines[50] = QStringLiteral("the needle");
    Editor()->SetWindowText(lines.join(QStringLiteral("\r\n")));  // an edit: pages are rebuilt
    Select(0, 0);
    QCOMPARE(m_window->PageCount(), 2);
    Open(FindReplaceDialog::Kind::Find);
    Fill(QStringLiteral("needle"));
    Click("findNext");
    QCOMPARE(m_window->CurrentPage(), 2);
}

void TestFindReplace::replaceAll_data()
{
    // The message carries the number of replacements, so each row checks the count as well as the
    // text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("with");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("result");
    // Three matches become six characters. The search has to go on behind each inserted text, or
    // the new "a" would match again without end.
    QTest::newRow("doubling is not searched again") << QStringLiteral("aaa") << QStringLiteral("a") << QStringLiteral("aa")
                                                    << false << QStringLiteral("3 件置き換えました。") << QStringLiteral("aaaaaa");
    QTest::newRow("nothing found reports 0") << QStringLiteral("abc") << QStringLiteral("x") << QStringLiteral("y") << false
                                             << QStringLiteral("0 件置き換えました。") << QStringLiteral("abc");
    QTest::newRow("any case") << QStringLiteral("Foo foo FOO") << QStringLiteral("foo") << QStringLiteral("bar") << false
                              << QStringLiteral("3 件置き換えました。") << QStringLiteral("bar bar bar");
    QTest::newRow("match case") << QStringLiteral("Foo foo FOO") << QStringLiteral("foo") << QStringLiteral("bar") << true
                                << QStringLiteral("1 件置き換えました。") << QStringLiteral("Foo bar FOO");
    QTest::newRow("on every line") << QStringLiteral("ab\r\nab\r\n\r\nab") << QStringLiteral("ab") << QStringLiteral("日本")
                                   << false << QStringLiteral("3 件置き換えました。")
                                   << QStringLiteral("日本\r\n日本\r\n\r\n日本");
    // An empty replacement is allowed and deletes the matches.
    QTest::newRow("by nothing") << QStringLiteral("a-b-c") << QStringLiteral("-") << QString() << false
                                << QStringLiteral("2 件置き換えました。") << QStringLiteral("abc");
    // The editor keeps line and paragraph separators as U+FFFD stand-ins.
    QTest::newRow("U+FFFD spares kept separators")
        << QStringLiteral("a\uFFFDb\u2028c\u2029d\uFFFD") << QStringLiteral("\uFFFD") << QStringLiteral("?") << false
        << QStringLiteral("2 件置き換えました。") << QStringLiteral("a?b\u2028c\u2029d?");
    // The reverse of the row above: both line separators become spaces and the real U+FFFD between
    // them stays.
    QTest::newRow("kept line separators") << QStringLiteral("a\u2028b\uFFFDc\u2028") << QStringLiteral("\u2028")
                                          << QStringLiteral(" ") << false << QStringLiteral("2 件置き換えました。")
                                          << QStringLiteral("a b\uFFFDc ");
    // Only the first candidate matches. In the second the middle character is a real U+FFFD, which
    // must not pass for the separator searched for. The replacement is itself a separator and has
    // to come back from the editor as one.
    QTest::newRow("a kept separator inside a match, any case")
        << QStringLiteral("X\u2029Y x\uFFFDy") << QStringLiteral("x\u2029y") << QStringLiteral("\u2029") << false
        << QStringLiteral("1 件置き換えました。") << QStringLiteral("\u2029 x\uFFFDy");
}

void TestFindReplace::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(QString, with);
    QFETCH(bool, matchCase);
    QFETCH(QString, message);
    QFETCH(QString, result);
    Editor()->SetWindowText(text);
    // The caret is placed behind the first character to show that Replace All works on the whole
    // text: in the first row the "a" before the caret is counted too.
    Select(1, 1);
    Open(FindReplaceDialog::Kind::Replace);
    Fill(what, with);
    if (matchCase)
        Tick("matchCase");
    // Replace All reports its count through the same warning call, also when the count is 0.
    m_platform.ExpectWarning(message);
    Click("replaceAll");
    QCOMPARE(Editor()->WindowText(), result);
}

// Find Next, F3 and Replace see a kept separator as itself, and a real U+FFFD as U+FFFD.
void TestFindReplace::keptSeparatorsAreSearchedAsThemselves_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("command");
    QTest::addColumn<Selection>("from");
    QTest::addColumn<Selection>("selected");
    QTest::addColumn<bool>("notFound");
    QTest::addColumn<QString>("result");
    // The positions used below: U+FFFD at 1 and 7, the line separator at 3, the paragraph
    // separator at 5, and 8 as the end of the text.
    const QString text = QStringLiteral("a\uFFFDb\u2028c\u2029d\uFFFD");
    QTest::newRow("find a line separator") << QStringLiteral("\u2028") << QStringLiteral("findNext") << Selection(0, 0)
                                           << Selection(3, 4) << false << text;
    // From 2 the search passes the separators at 3 and 5, though the editor holds both as U+FFFD,
    // and stops at the real one at 7.
    QTest::newRow("find U+FFFD past kept separators") << QStringLiteral("\uFFFD") << QStringLiteral("findNext")
                                                       << Selection(2, 2) << Selection(7, 8) << false << text;
    // The separator at 5 is before the caret at 6, so it is reached only after wrapping.
    QTest::newRow("find wraps to a paragraph separator") << QStringLiteral("\u2029") << QStringLiteral("findNext")
                                                         << Selection(6, 6) << Selection(5, 6) << false << text;
    // For an F3 row, "from" is what the dialog's first search must select, and "selected" is what
    // F3 selects after it.
    QTest::newRow("F3 after a U+FFFD") << QStringLiteral("\uFFFD") << QStringLiteral("actionFindNext")
                                       << Selection(1, 2) << Selection(7, 8) << false << text;
    QTest::newRow("replace a selected line separator")
        << QStringLiteral("\u2028") << QStringLiteral("replace") << Selection(3, 4) << Selection(4, 4) << true
        << QStringLiteral("a\uFFFDb-c\u2029d\uFFFD");
    // The selected character is a separator, so Replace must not change it and only moves on to
    // the real U+FFFD at 7.
    QTest::newRow("a selected separator is no U+FFFD") << QStringLiteral("\uFFFD") << QStringLiteral("replace")
                                                       << Selection(3, 4) << Selection(7, 8) << false << text;
}

// Names that begin with "action" are menu actions and the others are dialog buttons. A menu row
// first needs a search from the dialog, because F3 repeats the last one; a button row starts from
// the selection in its row.
void TestFindReplace::keptSeparatorsAreSearchedAsThemselves()
{
    QFETCH(QString, what);
    QFETCH(QString, command);
    QFETCH(Selection, from);
    QFETCH(Selection, selected);
    QFETCH(bool, notFound);
    QFETCH(QString, result);
    Editor()->SetWindowText(QStringLiteral("a\uFFFDb\u2028c\u2029d\uFFFD"));
    Open(FindReplaceDialog::Kind::Replace);
    Fill(what, QStringLiteral("-"));
    if (command.startsWith(QLatin1String("action"))) {
        Select(0, 0);
        Click("findNext");  // the dialog's search gives F3 its text
        QCOMPARE(Selected(), from);
    } else {
        Select(from.first, from.second);
    }
    // Announced only now, so that the preparing search above cannot use it up. In the replace row
    // the separator is replaced first, and the message comes from the search for the next one.
    if (notFound)
        m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
    if (command.startsWith(QLatin1String("action")))
        TriggerAction(m_window.get(), command);
    else
        Click(qPrintable(command));
    QCOMPARE(Selected(), selected);
    QCOMPARE(Editor()->WindowText(), result);
}

// Two replacements were made, yet a single undo must bring the whole text back.
void TestFindReplace::replaceAllIsOneUndoStep()
{
    Editor()->SetWindowText(QStringLiteral("a.b.c"));
    Open(FindReplaceDialog::Kind::Replace);
    Fill(QStringLiteral("."), QStringLiteral(", "));
    m_platform.ExpectWarning(QStringLiteral("2 件置き換えました。"));
    Click("replaceAll");
    QCOMPARE(Editor()->WindowText(), QStringLiteral("a, b, c"));
    QCOMPARE(Selected(), Selection(6, 6));  // after the last replacement
    Editor()->undo();
    QCOMPARE(Editor()->WindowText(), QStringLiteral("a.b.c"));
}

// An extracted text keeps the PDF's page numbers in the title until its first edit.
void TestFindReplace::replaceAllFindingNothingChangesNothing()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("text.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(path));
    QCoreApplication::processEvents();
    const QString title = m_window->windowTitle();
    QCOMPARE(title, QStringLiteral("text.pdf - 1 / 2 ページ - 100%"));
    Open(FindReplaceDialog::Kind::Replace);
    Fill(QStringLiteral("absent"), QStringLiteral("x"));
    m_platform.ExpectWarning(QStringLiteral("0 件置き換えました。"));
    Click("replaceAll");
    QCoreApplication::processEvents();
    // Counting no matches must not pass for an edit: the modified mark, the title and the undo
    // history all have to stay as they were after opening.
    QVERIFY(!m_window->IsModified());
    QCOMPARE(m_window->windowTitle(), title);
    QVERIFY(!Editor()->document()->isUndoAvailable());
    TriggerAction(m_window.get(), QStringLiteral("actionFileExit"));  // nothing to ask about
    QVERIFY(!m_window->isVisible());
}

// The last search text has to outlive the dialog it was typed in. Without one F3 opens the Find
// dialog; with one it searches directly, and a failure then gives the message and no dialog.
void TestFindReplace::f3FindsTheLastSearchTextAgain()
{
    Editor()->SetWindowText(QStringLiteral("one two one"));
    m_window->activateWindow();
    // Qt delivers shortcuts only in the active window, so F3 would be lost before the window is
    // activated. The same wait is needed again after the dialog closes.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(Editor(), Qt::Key_F3);  // nothing searched yet: the Find command
    QVERIFY(Dialog());
    QCOMPARE(Dialog()->DialogKind(), FindReplaceDialog::Kind::Find);
    // Typed in capitals and found as "one", because case is ignored unless the box is ticked.
    Fill(QStringLiteral("ONE"));
    Click("findNext");
    QCOMPARE(Selected(), Selection(0, 3));
    Dialog()->close();
    QTRY_VERIFY(!Dialog());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(Editor(), Qt::Key_F3);
    QCOMPARE(Selected(), Selection(8, 11));
    QTest::keyClick(Editor(), Qt::Key_F3);
    QCOMPARE(Selected(), Selection(0, 3));  // wrapped, without a word
    Editor()->SetWindowText(QStringLiteral("nothing here"));
    m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
    QTest::keyClick(Editor(), Qt::Key_F3);
    QVERIFY(!Dialog());
}

// Replace changes the text only if the selection is a match, and then searches on. The first click
// just moves from "two" to 8 to 11, the second replaces that and wraps to 0 to 3, and the third
// replaces the last match and reports that none is left.
void TestFindReplace::replaceOnlyReplacesAMatchingSelection()
{
    Editor()->SetWindowText(QStringLiteral("one two one"));
    Select(4, 7);  // "two"
    Open(FindReplaceDialog::Kind::Replace);
    Fill(QStringLiteral("one"), QStringLiteral("1"));
    Click("replace");
    QCOMPARE(Editor()->WindowText(), QStringLiteral("one two one"));
    QCOMPARE(Selected(), Selection(8, 11));
    Click("replace");
    QCOMPARE(Editor()->WindowText(), QStringLiteral("one two 1"));
    QCOMPARE(Selected(), Selection(0, 3));  // wrapped to the next one
    m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
    Click("replace");
    QCOMPARE(Editor()->WindowText(), QStringLiteral("1 two 1"));
}

void TestFindReplace::matchCase_data()
{
    QTest::addColumn<bool>("matchCase");
    QTest::newRow("match case off") << false;
    QTest::newRow("match case on") << true;
}

// The option has to reach both the search and Replace's test of the selection. With the box
// ticked, "word" at 2 to 6 is neither found nor, when selected by hand, replaced.
void TestFindReplace::matchCase()
{
    QFETCH(bool, matchCase);
    Editor()->SetWindowText(QStringLiteral("a word here"));
    Select(0, 0);
    Open(FindReplaceDialog::Kind::Replace);
    Fill(QStringLiteral("WORD"), QStringLiteral("term"));
    if (matchCase) {
        Tick("matchCase");
        m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
        Click("findNext");
        QCOMPARE(Selected(), Selection(0, 0));
        Select(2, 6);
        m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
        Click("replace");
        QCOMPARE(Editor()->WindowText(), QStringLiteral("a word here"));
    } else {
        Click("findNext");
        QCOMPARE(Selected(), Selection(2, 6));
        // The replacement succeeds; the message is about the search after it, since "a term here"
        // has no further match.
        m_platform.ExpectWarning(QStringLiteral("検索文字列が見つかりません。"));
        Click("replace");
        QCOMPARE(Editor()->WindowText(), QStringLiteral("a term here"));
    }
}

// Both options can be set but have no effect. From 3 the search still goes forward and stops
// inside "concatenate" at 7 to 10; a whole-word search would go on to 16, and an upward one would
// select 0 to 3.
void TestFindReplace::wholeWordAndDirectionAreIgnored()
{
    Editor()->SetWindowText(QStringLiteral("cat concatenate cat"));
    Select(3, 3);
    Open(FindReplaceDialog::Kind::Find);
    Fill(QStringLiteral("cat"));
    Tick("wholeWord");
    Tick("directionUp");
    Click("findNext");
    QCOMPARE(Selected(), Selection(7, 10));  // inside a word, toward the end
    Click("findNext");
    QCOMPARE(Selected(), Selection(16, 19));
    Click("findNext");
    QCOMPARE(Selected(), Selection(0, 3));
}

// Finding only moves the selection and must not count as an edit. The first replacement does, and
// the title then ends in an asterisk.
void TestFindReplace::replacementsMarkTheTextModified()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("saved.pdf"),
                                         fixtures::AttachmentPdf(QStringLiteral("red, red, red")));
    QVERIFY(m_window->OpenPdf(path));
    QCoreApplication::processEvents();
    QVERIFY(!m_window->IsModified());
    Open(FindReplaceDialog::Kind::Replace);
    Fill(QStringLiteral("red"), QStringLiteral("blue"));
    Click("findNext");
    QVERIFY(!m_window->IsModified());
    Click("replace");
    QVERIFY(m_window->IsModified());
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" *")));
}

// The window has one dialog for both commands, and its kind is fixed when it is created. Asking
// for Replace while Find is open therefore keeps the Find dialog, and only closing it lets the
// other kind open.
void TestFindReplace::oneDialogAtATime()
{
    Open(FindReplaceDialog::Kind::Find);
    FindReplaceDialog* find = Dialog();
    QCOMPARE(find->DialogKind(), FindReplaceDialog::Kind::Find);
    QVERIFY(!find->findChild<QLineEdit*>(QStringLiteral("replaceWith")));
    QVERIFY(!find->findChild<QPushButton*>(QStringLiteral("replace")));
    QVERIFY(!find->findChild<QPushButton*>(QStringLiteral("replaceAll")));
    QVERIFY(!find->findChild<QPushButton*>(QStringLiteral("findNext"))->isEnabled());  // nothing to search yet
    QVERIFY(find->findChild<QRadioButton*>(QStringLiteral("directionDown"))->isChecked());

    TriggerAction(m_window.get(), QStringLiteral("actionEditReplace"));  // the open dialog is reused as it is
    QCOMPARE(Dialog(), find);
    QCOMPARE(find->DialogKind(), FindReplaceDialog::Kind::Find);

    // QPointer turns null when the object is destroyed, which tells a freed dialog from one that
    // is merely hidden.
    QPointer<FindReplaceDialog> closed = find;
    Click("cancel");
    // The window gives up its pointer at once, while the object itself may be deleted later from
    // the event loop; hence the retrying check that follows.
    QVERIFY(!Dialog());
    QTRY_VERIFY(!closed);  // freed once

    Open(FindReplaceDialog::Kind::Replace);
    QCOMPARE(Dialog()->DialogKind(), FindReplaceDialog::Kind::Replace);
    QVERIFY(Dialog()->findChild<QLineEdit*>(QStringLiteral("replaceWith")));
    closed = Dialog();
    // Escape has to take the same way out as the cancel button, with the pointer cleared and the
    // dialog freed.
    QTest::keyClick(Dialog(), Qt::Key_Escape);
    QVERIFY(!Dialog());
    QTRY_VERIFY(!closed);
}

// Both fields cut a text of 200 characters down to its first 127, also when it is set by code and
// not typed.
void TestFindReplace::fieldsHoldAtMost127Characters()
{
    Open(FindReplaceDialog::Kind::Replace);
    Fill(QString(200, QLatin1Char('a')), QString(200, QLatin1Char('b')));
    QCOMPARE(Dialog()->FindWhat().size(), 127);
    QCOMPARE(Dialog()->ReplaceWith().size(), 127);
}

void TestFindReplace::findLeavesImageDisplayMode_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("find") << QStringLiteral("actionEditFind");
    QTest::newRow("replace") << QStringLiteral("actionEditReplace");
}

// The editor is hidden in image mode, so a match could not be seen there. Either command has to
// switch back to the text before showing the dialog, and must leave the menu item enabled so that
// the user can return.
void TestFindReplace::findLeavesImageDisplayMode()
{
    QFETCH(QString, command);
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("split.pdf"), fixtures::SplitPdf());
    QVERIFY(m_window->OpenPdf(path));
    TriggerAction(m_window.get(), QStringLiteral("actionViewImageMode"));
    QVERIFY(m_window->IsImageMode());
    QVERIFY(!Editor()->isVisible());
    TriggerAction(m_window.get(), command);
    QVERIFY(!m_window->IsImageMode());
    QVERIFY(Editor()->isVisible());
    QVERIFY(m_window->MenuAction(ID_VIEW_IMAGE_MODE)->isEnabled());
    QVERIFY(!m_window->MenuAction(ID_VIEW_IMAGE_MODE)->isChecked());
    QVERIFY(Dialog() && Dialog()->isVisible());
}

// Here the window must stay in image mode, unlike for a PDF with text. Each command has its own
// message, and no dialog is created.
void TestFindReplace::imagePdfIsRefused()
{
    const QString scan = fixtures::Write(m_dir->path(), QStringLiteral("scan.pdf"), fixtures::ImagePdf());
    QVERIFY(m_window->OpenPdf(scan));
    m_platform.ExpectWarning(QStringLiteral("画像PDFは検索できません。"));
    TriggerAction(m_window.get(), QStringLiteral("actionEditFind"));
    m_platform.ExpectWarning(QStringLiteral("画像PDFは置き換えできません。"));
    TriggerAction(m_window.get(), QStringLiteral("actionEditReplace"));
    QVERIFY(!Dialog());
    QVERIFY(m_window->IsImageMode());
}

// The dialog is opened for a text and is still there when an image PDF replaces the document, so
// its buttons can be clicked with nothing to search. They must do nothing: no message is announced
// here, and the editor's old text stays.
void TestFindReplace::notificationsAreIgnoredForAnImagePdf()
{
    Editor()->SetWindowText(QStringLiteral("x x x"));
    Open(FindReplaceDialog::Kind::Replace);
    Fill(QStringLiteral("x"), QStringLiteral("y"));
    const QString scan = fixtures::Write(m_dir->path(), QStringLiteral("scan.pdf"), fixtures::ImagePdf());
    // Setting the editor text counted as an edit, so opening another document asks about saving
    // first.
    m_platform.ExpectQuestion(QStringLiteral("変更があります。保存しますか？"), Platform::Answer::No);
    QVERIFY(m_window->OpenPdf(scan));
    QVERIFY(Dialog());  // opening a document leaves the dialog open
    Click("replaceAll");
    Click("findNext");
    QCOMPARE(Editor()->WindowText(), QStringLiteral("x x x"));
    Click("cancel");
    QVERIFY(!Dialog());
}

// The test class is declared in a source file, so the output of moc has to be included after it.
KORVATELLE_GUI_TEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
