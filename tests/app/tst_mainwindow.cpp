/*
 * Runs the main window against a scripted platform and checks its first appearance, menus,
 * shortcuts, stored placement, command line and ways of closing. Each test makes its own window
 * through Start(), which takes in the arguments and the stored placement, so placement bytes and
 * expected warnings have to be set on the platform beforehand. Closing a window writes a placement
 * record back to the same platform, where the test decodes it or hands it to the next window.
 * Expected dialogs are queued just before the step that raises them, and cleanup() fails the test
 * if the platform has anything to report.
 */
#include "app/korvatelledlg.h"
#include "res/resource.h"
#include "app/placement.h"
#include "editor/editorcontrol.h"
#include "editor/findreplacedialog.h"
#include "imageview/pdfimageview.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QClipboard>
#include <QMenuBar>
#include <QTemporaryDir>

#include <memory>

namespace {

// Builds a stored record for a normal rectangle. Right and bottom lie one past the last pixel, so
// they are computed from the width and height; QRect::right() would be one less. For (120, 80) and
// 700 x 500 they are 820 and 580.
QByteArray Placement(qint32 showCmd, QRect normal)
{
    WindowPlacement placement;
    placement.showCmd = showCmd;
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return EncodePlacement(placement);
}

WindowPlacement Stored(const ScriptedPlatform& platform)
{
    WindowPlacement placement;
    // The result of DecodePlacement() is not looked at here, so showCmd starts at -1, which cannot
    // pass for the kShowNormal that the callers compare with.
    placement.showCmd = -1;
    DecodePlacement(platform.placement, placement);
    return placement;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStart();
    void menuTable();
    void keysTakeTheMenuPath();
    void editMenuActsOnTheEditor();
    void editMenuWithoutAnEditor();
    void placementRestored_data();
    void placementRestored();
    void placementStoredOnClose();
    void placementRecordBytes();
    void minimisedWindowStoresNormal();
    void commandLineOpensFirstArgumentOnly();
    void commandLineFileThatCannotBeOpened();
    void closingRequests_data();
    void closingRequests();
    void changesDuringSetUpAreNotEdits();

private:
    // Brings a window up in the order the tests depend on: OnInitDialog() handles the arguments
    // before ShowAsPlaced() shows the window. A file that cannot be opened raises its warning in
    // here, so the expectation must already be queued. The caller owns the window, and it is gone
    // before cleanup() runs.
    std::unique_ptr<CKorvatelleDlg> Start(const QStringList& args = {})
    {
        auto window = std::make_unique<CKorvatelleDlg>(m_platform);
        window->OnInitDialog(args);
        window->ShowAsPlaced();
        return window;
    }

    // One directory serves the whole class, so a later test that writes the same name, such as
    // scan.pdf, meets the earlier test's file. The platform is a member because a window uses it
    // until it closes, and because two windows in one test share the placement through it.
    QTemporaryDir m_dir;
    ScriptedPlatform m_platform;
};

void TestMainWindow::init()
{
    m_platform.Reset();
    // Closing a window stores its placement here. Tests that expect the default geometry need this
    // empty, or Start() would restore an earlier test's rectangle.
    m_platform.placement.clear();
}

void TestMainWindow::cleanup()
{
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
}

void TestMainWindow::firstStart()
{
    // With no arguments and no stored placement the window is untitled, on page 1 of 1 at 100%,
    // and carries no mark of a change in its title.
    auto window = Start();
    QCOMPARE(window->windowTitle(), QStringLiteral("無題 - 1 / 1 ページ - 100%"));
    // Two thirds of the 800 x 800 offscreen screen each way, centred on it.
    QCOMPARE(window->geometry(), QRect(133, 133, 533, 533));
    QVERIFY(!window->IsModified());
    // The count is exact: a second call during start-up fails the test just as a missing one does.
    QCOMPARE(m_platform.openWithCalls, 1);
    // Nothing refreshes the image item before the first open or close.
    QVERIFY(window->MenuAction(ID_VIEW_IMAGE_MODE)->isEnabled());
    QVERIFY(!window->MenuAction(ID_VIEW_IMAGE_MODE)->isChecked());
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    // The editor is the widget the window focuses, and holds the focus once the window is active.
    QCOMPARE(window->focusWidget(), static_cast<QWidget*>(window->Editor()));
    // focusWidget() already names the editor in a window that is not active, but hasFocus() is
    // true only in the active one, hence the wait between the two checks.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(window->Editor()->hasFocus());
}

// Flattens the menu bar into one list of strings, so that a changed id, text, shortcut or position
// shows up as a difference at one index. Each menu's title is followed by its items.
void TestMainWindow::menuTable()
{
    auto window = Start();
    QStringList texts;
    for (QAction* menu : window->menuBar()->actions()) {
        texts.append(menu->text());
        // An item becomes "id text shortcuts", with several shortcuts joined by "; ". Without a
        // shortcut the string would end in a space, which trimmed() removes. An item that carries
        // no number in its data reads as 0, as the recent files submenu does. PortableText keeps
        // the key names the same whatever the language.
        for (QAction* item : menu->menu()->actions())
            texts.append(item->isSeparator() ? QStringLiteral("-")
                                             : QStringLiteral("%1 %2 %3")
                                                   .arg(item->data().toInt())
                                                   .arg(item->text(),
                                                        QKeySequence::listToString(item->shortcuts(), QKeySequence::PortableText))
                                                   .trimmed());
    }
    const QStringList expected = {
        QStringLiteral("ファイル(&F)"), QStringLiteral("40001 新規作成(&N) Ctrl+N"),
        QStringLiteral("40002 PDFを開く(&O)... Ctrl+O"), QStringLiteral("0 最近使ったファイル(&R)"),
        QStringLiteral("40003 上書き保存(&S) Ctrl+S"),
        QStringLiteral("40004 名前を付けて保存(&A)... Ctrl+Shift+S"), QStringLiteral("-"),
        QStringLiteral("32780 A4で保存"), QStringLiteral("40006 元のレイアウトで保存(&L)..."),
        QStringLiteral("40007 閉じる(&C) Ctrl+W"), QStringLiteral("-"),
        QStringLiteral("40008 文書のプロパティ(&I)..."), QStringLiteral("-"),
        QStringLiteral("57607 印刷(&P)... Ctrl+P"), QStringLiteral("40005 終了(&X) Ctrl+Q"),
        QStringLiteral("編集(&E)"), QStringLiteral("57643 元に戻す(&U) Ctrl+Z"),
        QStringLiteral("57644 やり直し(&Y) Ctrl+Y; Ctrl+Shift+Z"), QStringLiteral("-"),
        QStringLiteral("57635 切り取り(&T) Ctrl+X"), QStringLiteral("57634 コピー(&C) Ctrl+C"),
        QStringLiteral("57637 貼り付け(&P) Ctrl+V"), QStringLiteral("57642 すべて選択(&A) Ctrl+A"), QStringLiteral("-"),
        QStringLiteral("40105 検索(&F)... Ctrl+F"), QStringLiteral("40106 置き換え(&R)... Ctrl+H"),
        QStringLiteral("40108 文字認識(&O)"),
        QStringLiteral("表示(&V)"), QStringLiteral("40107 画像表示(&M)"),
        QStringLiteral("40109 段組み・縦書きを読み順で読む(&T)"), QStringLiteral("40110 フォームの入力値と注釈も読む(&L)"),
        QStringLiteral("40115 ページを並べて表示(&B)"), QStringLiteral("40116 保存後のページを表示(&S) Ctrl+Shift+P"),
        QStringLiteral("-"),
        QStringLiteral("40101 拡大(&I) Ctrl++; Ctrl+="), QStringLiteral("40102 縮小(&O) Ctrl+-"),
        QStringLiteral("40103 100%(&1) Ctrl+0"), QStringLiteral("-"),
        QStringLiteral("40131 次のページ(&N) PgDown"), QStringLiteral("40132 前のページ(&P) PgUp"),
        QStringLiteral("40134 最初のページ(&F) Home"), QStringLiteral("40135 最後のページ(&E) End"),
        QStringLiteral("40133 ページ指定(&G)... Ctrl+G"), QStringLiteral("-"),
        QStringLiteral("40136 ページ全体(&W) Ctrl+1"), QStringLiteral("40137 幅に合わせる(&D) Ctrl+2"),
        QStringLiteral("ヘルプ(&H)"), QStringLiteral("40201 Korvatelleについて(&A)..."),
    };
    QCOMPARE(texts, expected);
    // Within a menu a letter picks one item only: a shared one would merely move the highlight.
    for (QAction* menu : window->menuBar()->actions()) {
        // The list starts afresh for each menu, since the same letter may serve in two menus: &O
        // is in both the file and the edit menu.
        QStringList letters;
        for (QAction* item : menu->menu()->actions()) {
            const qsizetype amp = item->text().indexOf(QLatin1Char('&'));
            // Separators and items without a letter, such as the A4 one, have no ampersand and are
            // passed over. The letter is compared in upper case because the keyboard makes no
            // difference between &s and &S.
            if (amp < 0 || amp + 1 >= item->text().size())
                continue;
            const QString letter = item->text().mid(amp + 1, 1).toUpper();
            QVERIFY2(!letters.contains(letter), qPrintable(item->text()));
            letters.append(letter);
        }
    }
}

// Each shortcut triggers its menu item; the editor's own keys keep working beside them.
void TestMainWindow::keysTakeTheMenuPath()
{
    auto window = Start();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    EditorControl* editor = window->Editor();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QVERIFY(window->IsModified());

    // An empty path answers the dialog as if it had been cancelled. Nothing is saved, so the text
    // stays modified for the title check and the closing questions further down.
    m_platform.ExpectSaveDialog(QString());  // untitled: Save goes to the dialog
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    m_platform.ExpectSaveDialog(QString());
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // An untitled text is offered under a name taken from its own words: "abc" becomes abc.pdf.
    QCOMPARE(m_platform.LastRecord().text, QStringLiteral("abc.pdf"));
    m_platform.ExpectOpenDialog(QString());
    QTest::keyClick(editor, Qt::Key_O, Qt::ControlModifier);

    QTest::keyClick(editor, Qt::Key_Plus, Qt::ControlModifier);
    // Each step multiplies or divides by 1.25: 1.0, 1.25, 1.5625 and back to 1.25. Ctrl+0 returns
    // to 1.0 from there.
    QCOMPARE(window->TextZoom(), 1.25);
    QTest::keyClick(editor, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(window->TextZoom(), 1.5625);
    QTest::keyClick(editor, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(window->TextZoom(), 1.25);
    QTest::keyClick(editor, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(window->TextZoom(), 1.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("無題 - 1 / 1 ページ - 100% *"));

    // The copy is followed by a cut of the same selection, so the clipboard holds "abc" and the
    // editor is empty before the two pastes. Shift+Insert is in no menu item; it is the editor's
    // own key for pasting.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(editor->WindowText(), QString());
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(editor->WindowText(), QStringLiteral("abcabc"));
    // Each paste is an undo step of its own, so one undo takes away only the second "abc".
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->WindowText(), QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(editor->WindowText(), QStringLiteral("abcabc"));

    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(window->FindDialog());
    QCOMPARE(window->FindDialog()->DialogKind(), FindReplaceDialog::Kind::Find);
    window->FindDialog()->close();
    // The dialog pointer is cleared some time after close(), so the test waits for it. The main
    // window must then be made active again before it gets the next shortcut.
    QTRY_VERIFY(!window->FindDialog());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(window->FindDialog());
    QCOMPARE(window->FindDialog()->DialogKind(), FindReplaceDialog::Kind::Replace);
    window->FindDialog()->close();
    QTRY_VERIFY(!window->FindDialog());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // Cancel keeps both the text and the window, for Ctrl+N as for Ctrl+Q. Only the last answer,
    // No, lets the window close with the edit dropped.
    m_platform.ExpectQuestion(QStringLiteral("変更があります。保存しますか？"), Platform::Answer::Cancel);
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(editor->WindowText(), QStringLiteral("abcabc"));
    m_platform.ExpectQuestion(QStringLiteral("変更があります。保存しますか？"), Platform::Answer::Cancel);
    QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(window->isVisible());
    m_platform.ExpectQuestion(QStringLiteral("変更があります。保存しますか？"), Platform::Answer::No);
    QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
}

// The editing items act on the editor and are enabled as what they need comes and goes.
void TestMainWindow::editMenuActsOnTheEditor()
{
    auto window = Start();
    EditorControl* editor = window->Editor();
    QGuiApplication::clipboard()->clear();
    // Gives the state of the six items as digits in the order undo, redo, cut, copy, paste, select
    // all. "101101" means that all but redo and paste are enabled.
    const auto enabled = [&window] {
        QString on;
        for (const char* name : {"Undo", "Redo", "Cut", "Copy", "Paste", "SelectAll"})
            on += window->findChild<QAction*>(QStringLiteral("actionEdit") + QLatin1String(name))->isEnabled() ? u'1' : u'0';
        return on;
    };
    // An empty editor and an empty clipboard leave nothing to do, which is why the clipboard is
    // cleared first: text from elsewhere would enable pasting.
    QCOMPARE(enabled(), QStringLiteral("000000"));
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QCOMPARE(enabled(), QStringLiteral("100001"));
    TriggerAction(window.get(), QStringLiteral("actionEditSelectAll"));
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("abc"));
    QCOMPARE(enabled(), QStringLiteral("101101"));
    TriggerAction(window.get(), QStringLiteral("actionEditCopy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    QCOMPARE(enabled(), QStringLiteral("101111"));
    TriggerAction(window.get(), QStringLiteral("actionEditCut"));
    QCOMPARE(editor->WindowText(), QString());
    // After the cut there is no text to select or copy, but the typing and the cut can be undone
    // and the clipboard can be pasted.
    QCOMPARE(enabled(), QStringLiteral("100010"));
    TriggerAction(window.get(), QStringLiteral("actionEditPaste"));
    TriggerAction(window.get(), QStringLiteral("actionEditPaste"));
    QCOMPARE(editor->WindowText(), QStringLiteral("abcabc"));
    TriggerAction(window.get(), QStringLiteral("actionEditUndo"));
    QCOMPARE(editor->WindowText(), QStringLiteral("abc"));
    // Only the second paste was undone, so redo becomes available while undo stays enabled for the
    // steps before it. Nothing is selected, hence no cut or copy.
    QCOMPARE(enabled(), QStringLiteral("110011"));
    TriggerAction(window.get(), QStringLiteral("actionEditRedo"));
    QCOMPARE(editor->WindowText(), QStringLiteral("abcabc"));
    QVERIFY(window->IsModified());
    // Redo's second key, with the focus away from the editor so that the window's item takes it.
    TriggerAction(window.get(), QStringLiteral("actionEditUndo"));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    editor->clearFocus();
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor->WindowText(), QStringLiteral("abcabc"));
    QGuiApplication::clipboard()->clear();
}

// A scan shows its page view and no editor: nothing to edit, copy or select.
void TestMainWindow::editMenuWithoutAnEditor()
{
    auto window = Start();
    // With text on the clipboard pasting would be possible in an editor, so the greyed item shows
    // that the missing editor decides. Once the scan is closed, the same clipboard enables it
    // again.
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QVERIFY(window->OpenPdf(fixtures::Write(m_dir.path(), QStringLiteral("scan.pdf"), fixtures::ImagePdf())));
    QVERIFY(window->IsImageOnly());
    for (const char* name : {"Undo", "Redo", "Cut", "Copy", "Paste", "SelectAll"})
        QVERIFY2(!window->findChild<QAction*>(QStringLiteral("actionEdit") + QLatin1String(name))->isEnabled(), name);
    window->ClosePdf();
    QVERIFY(window->findChild<QAction*>(QStringLiteral("actionEditPaste"))->isEnabled());
    QGuiApplication::clipboard()->clear();
}

// A record counts only at exactly 44 bytes: one cut to 40 or padded to 48 is ignored and the
// window opens as at a first start. Applied records differ in the window state alone, and a
// minimised one must not bring the window up minimised.
void TestMainWindow::placementRestored_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("maximised");
    const QRect normal(120, 80, 700, 500);
    QTest::newRow("normal") << Placement(WindowPlacement::kShowNormal, normal) << true << false;
    QTest::newRow("minimised comes back normal") << Placement(WindowPlacement::kShowMinimized, normal) << true << false;
    QTest::newRow("maximised") << Placement(WindowPlacement::kShowMaximized, normal) << true << true;
    QTest::newRow("40 bytes ignored") << Placement(1, normal).left(40) << false << false;
    QTest::newRow("48 bytes ignored") << Placement(1, normal) + QByteArray(4, '\0') << false << false;
}

void TestMainWindow::placementRestored()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, applied);
    QFETCH(bool, maximised);
    m_platform.placement = stored;
    auto window = Start();
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowState(), maximised ? Qt::WindowMaximized : Qt::WindowNoState);
    if (applied)
        QCOMPARE(window->normalGeometry().size(), QSize(700, 500));
    else
        QCOMPARE(window->geometry(), QRect(133, 133, 533, 533));  // as at the first start
}

void TestMainWindow::placementStoredOnClose()
{
    auto window = Start();
    window->setGeometry(50, 60, 640, 420);
    QVERIFY(window->close());
    const WindowPlacement stored = Stored(m_platform);
    QCOMPARE(m_platform.placement.size(), 44);
    QCOMPARE(stored.length, 44);
    QCOMPARE(stored.showCmd, WindowPlacement::kShowNormal);
    // The record's right and bottom lie one past the edge, while a QRect made from two points
    // includes the second point, so one is taken off each. A left of 50 with a width of 640 is
    // stored as 690 and gives a corner at 689.
    QCOMPARE(QRect(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1)), window->normalGeometry());

    // The first window is closed but not destroyed, so its normal rectangle can still be compared
    // with the new window's.
    auto next = Start();  // the next start takes the same normal rectangle
    QCOMPARE(next->normalGeometry(), window->normalGeometry());
}

void TestMainWindow::placementRecordBytes()
{
    // Eleven little-endian 32-bit fields: length 44, flags 2, showCmd 3, the minimised position
    // (-32000, -32000), the maximised position (-8, -31), the normal rectangle (120, 80)-(820, 580).
    const QByteArray bytes = QByteArray::fromHex("2c000000" "02000000" "03000000" "0083ffff" "0083ffff" "f8ffffff"
                                                 "e1ffffff" "78000000" "50000000" "34030000" "44020000");
    // The length is not set here, as it is not in Placement(), yet the encoded record has to begin
    // with 44.
    WindowPlacement placement;
    placement.flags = 2;
    placement.showCmd = WindowPlacement::kShowMaximized;
    placement.minPosition = QPoint(-32000, -32000);
    placement.maxPosition = QPoint(-8, -31);
    placement.left = 120;
    placement.top = 80;
    placement.right = 820;
    placement.bottom = 580;
    QCOMPARE(EncodePlacement(placement), bytes);

    WindowPlacement decoded;
    QVERIFY(DecodePlacement(bytes, decoded));
    QCOMPARE(decoded.length, 44);
    QCOMPARE(decoded.flags, 2);
    QCOMPARE(decoded.showCmd, WindowPlacement::kShowMaximized);
    QCOMPARE(decoded.minPosition, QPoint(-32000, -32000));
    QCOMPARE(decoded.maxPosition, QPoint(-8, -31));
    // Here the stored numbers are compared as they are, with no one taken off, because both
    // rectangles are built from the same kind of corner.
    QCOMPARE(QRect(QPoint(decoded.left, decoded.top), QPoint(decoded.right, decoded.bottom)),
             QRect(QPoint(120, 80), QPoint(820, 580)));

    // The window reads and writes the same layout: a normal window at (50, 60), 700 x 500, on
    // the test screen of 800 x 600, stores what it was given.
    const QByteArray normal = QByteArray::fromHex("2c000000" "00000000" "01000000" "ffffffff" "ffffffff" "ffffffff"
                                                  "ffffffff" "32000000" "3c000000" "ee020000" "30020000");
    // The right and bottom in these bytes are 750 and 560, from 50 + 700 and 60 + 500. All four
    // numbers of the minimised and maximised positions are -1, and they must come back as -1 too.
    m_platform.placement = normal;
    auto window = Start();
    QCOMPARE(window->normalGeometry(), QRect(50, 60, 700, 500));
    QVERIFY(window->close());
    // Hex text is compared so that a failure shows which field differs.
    QCOMPARE(m_platform.placement.toHex(' '), normal.toHex(' '));
}

void TestMainWindow::minimisedWindowStoresNormal()
{
    auto window = Start();
    window->showMinimized();
    QVERIFY(window->close());
    // The minimised state is not stored: the record says normal although the window was closed
    // while minimised.
    QCOMPARE(Stored(m_platform).showCmd, WindowPlacement::kShowNormal);
}

// The second file is a scan, so opening it by mistake would show in IsImageOnly() as well as in
// the path and title.
void TestMainWindow::commandLineOpensFirstArgumentOnly()
{
    const QString first = fixtures::Write(m_dir.path(), QStringLiteral("first.pdf"), fixtures::TextPdf());
    const QString second = fixtures::Write(m_dir.path(), QStringLiteral("second.pdf"), fixtures::ImagePdf());
    auto window = Start({first, second});
    QCOMPARE(window->FilePath(), first);
    QVERIFY(!window->IsImageOnly());
    QCOMPARE(window->windowTitle(), QStringLiteral("first.pdf - 1 / 2 ページ - 100%"));
}

// After the warning the window must be the same as one started without arguments: no path, no
// text, no edit and the untitled title.
void TestMainWindow::commandLineFileThatCannotBeOpened()
{
    m_platform.ExpectWarning(QStringLiteral("PDFを開けませんでした。\nファイルが見つかりません。"));
    auto window = Start({QDir(m_dir.path()).filePath(QStringLiteral("nothing here.pdf"))});
    QVERIFY(window->FilePath().isEmpty());
    QVERIFY(window->Editor()->WindowText().isEmpty());
    QVERIFY(!window->IsModified());
    QCOMPARE(window->windowTitle(), QStringLiteral("無題 - 1 / 1 ページ - 100%"));
}

void TestMainWindow::closingRequests_data()
{
    // The number picks the case in the switch of closingRequests(); a new row needs a new case
    // there.
    QTest::addColumn<int>("request");
    QTest::newRow("exit command") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("escape") << 2;
    QTest::newRow("enter on the page view") << 3;
}

void TestMainWindow::closingRequests()
{
    QFETCH(int, request);
    const QString scan = fixtures::Write(m_dir.path(), QStringLiteral("scan.pdf"), fixtures::ImagePdf());
    // A scan that has not been edited raises no question on closing, so none is queued. It also
    // gives the page view that the Enter row sends its key to.
    auto window = Start({scan});
    QVERIFY(window->Document());
    switch (request) {
    case 0: TriggerAction(window.get(), QStringLiteral("actionFileExit")); break;
    case 1: window->close(); break;
    case 2: QTest::keyClick(window.get(), Qt::Key_Escape); break;
    case 3: QTest::keyClick(window->ImageView(), Qt::Key_Return); break;
    }
    QVERIFY(!window->isVisible());
    // Every way out has to do the same work: hide the window, let go of the document and store a
    // full placement record.
    QVERIFY(!window->Document());
    QCOMPARE(m_platform.placement.size(), 44);
}

void TestMainWindow::changesDuringSetUpAreNotEdits()
{
    const QString path = fixtures::Write(m_dir.path(), QStringLiteral("text.pdf"), fixtures::TextPdf());
    auto window = Start({path});
    // Events queued while the file was opened are handled first, so that a change signalled late
    // is caught as well.
    QCoreApplication::processEvents();
    QVERIFY(!window->IsModified());
    QVERIFY(!window->windowTitle().endsWith(QStringLiteral(" *")));
}

KORVATELLE_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
