// The password dialog's line: what is typed, erased and pasted, with no undo to bring back what was
// erased or taken, and no copy of it on the clipboard.
#include "platform/passwordline.h"
#include "tests/support/testmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>

#include <memory>

// Tests send key events to a fresh line and then look at Length, TakeText, the clipboard or the
// event itself. TakeText empties the line, so Length has to be asked first.
class TestPasswordLine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void typedErasedAndPasted_data();
    void typedErasedAndPasted();
    void noUndoBringsBackWhatWasErasedOrTaken();
    void keysOfTheDialogGoOnToIt_data();
    void keysOfTheDialogGoOnToIt();
    void holdsNoMoreThanItsBuffer();

private:
    // A key carrying text: QTest types Latin-1 only.
    void Press(const QString& text, int key = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::unique_ptr<PasswordLine> m_line;
};

void TestPasswordLine::init()
{
    // Qt Test calls this before each data row too, so no row sees text left by the one before.
    m_line = std::make_unique<PasswordLine>();
    m_line->show();
    m_line->setFocus();
}

void TestPasswordLine::cleanup()
{
    m_line.reset();
}

void TestPasswordLine::Press(const QString& text, int key, Qt::KeyboardModifiers modifiers)
{
    // sendEvent delivers before it returns, so the event can live on the stack. No release
    // follows: the press alone carries the text.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(m_line.get(), &press);
}

void TestPasswordLine::typedErasedAndPasted_data()
{
    QTest::addColumn<QStringList>("keys");  // "<BS>": Backspace, "<PASTE>": Ctrl+V of the clipboard
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");
    QTest::newRow("typed") << QStringList{"a", "b", " ", "C"} << QString() << QStringLiteral("ab C");
    QTest::newRow("Japanese") << QStringList{"開", "け", "胡", "麻"} << QString() << QStringLiteral("開け胡麻");
    QTest::newRow("Backspace erases the last character")
        << QStringList{"a", "b", "<BS>", "c"} << QString() << QStringLiteral("ac");
    // U+20BB7 takes two UTF-16 units; erasing one would leave a lone high surrogate and a length
    // of 2 instead of 1.
    QTest::newRow("Backspace erases a pair of surrogates whole")
        << QStringList{"a", "𠮷", "<BS>"} << QString() << QStringLiteral("a");
    QTest::newRow("Backspace on nothing") << QStringList{"<BS>", "x"} << QString() << QStringLiteral("x");
    // The paste goes after what was typed and stops before the line feed.
    QTest::newRow("paste appends its first line")
        << QStringList{"a", "<PASTE>"} << QStringLiteral("pw 秘密\nsecond line") << QStringLiteral("apw 秘密");
    QTest::newRow("paste leaves controls out") << QStringList{"<PASTE>"} << QStringLiteral("p\tw\x01") << QStringLiteral("pw");
}

void TestPasswordLine::typedErasedAndPasted()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, clipboard);
    QFETCH(QString, text);
    // Rows without a clipboard text pass a null string and leave the clipboard alone.
    if (!clipboard.isNull())
        QGuiApplication::clipboard()->setText(clipboard);
    for (const QString& key : keys) {
        if (key == QStringLiteral("<BS>"))
            QTest::keyClick(m_line.get(), Qt::Key_Backspace);
        else if (key == QStringLiteral("<PASTE>"))
            QTest::keyClick(m_line.get(), Qt::Key_V, Qt::ControlModifier);
        else
            Press(key);
    }
    QCOMPARE(m_line->Length(), text.size());
    QCOMPARE(m_line->TakeText(), text);
    QCOMPARE(m_line->Length(), 0);
    // The first take emptied the line, so a second has nothing to give.
    QCOMPARE(m_line->TakeText(), QString());
}

// A line edit brings an erased password back with Ctrl+Z; this one has nothing to bring back, and
// copying or cutting puts nothing on the clipboard.
void TestPasswordLine::noUndoBringsBackWhatWasErasedOrTaken()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClicks(m_line.get(), QStringLiteral("secret"));
    // Takes "ret" off "secret"; the undo and redo keys below must leave "sec", and Ctrl+X must not
    // cut it.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_line.get(), Qt::Key_Backspace);
    QTest::keyClick(m_line.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(m_line.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(m_line.get(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(m_line.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_line.get(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(m_line.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(m_line->TakeText(), QStringLiteral("sec"));
    // Taking the text is no undoable step either.
    QTest::keyClick(m_line.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_line->Length(), 0);
}

void TestPasswordLine::keysOfTheDialogGoOnToIt_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("Enter: OK") << int(Qt::Key_Return) << QStringLiteral("\r");
    QTest::newRow("Escape: キャンセル") << int(Qt::Key_Escape) << QStringLiteral("\x1b");
    QTest::newRow("Tab: the next button") << int(Qt::Key_Tab) << QStringLiteral("\t");
}

void TestPasswordLine::keysOfTheDialogGoOnToIt()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // Starts accepted, so the check below passes only if the key is ignored on its way through the
    // line. Qt offers an ignored key press to the parent widget, which is how a dialog gets to act
    // on it.
    press.setAccepted(true);
    QCoreApplication::sendEvent(m_line.get(), &press);
    QVERIFY(!press.isAccepted());
    // These keys carry a control character as text, which must not end up in the password.
    QCOMPARE(m_line->Length(), 0);
}

void TestPasswordLine::holdsNoMoreThanItsBuffer()
{
    // One unit short of the limit: the pair needs two and is refused whole, b takes the last place
    // and c finds none. Half a pair would have used up the place of b.
    const QString full(PasswordLine::kMaxUnits - 1, QLatin1Char('a'));
    Press(full);
    Press(QStringLiteral("𠮷"));  // a pair that would not fit whole
    Press(QStringLiteral("b"));
    Press(QStringLiteral("c"));
    QCOMPARE(m_line->TakeText(), full + QLatin1Char('b'));
}

KORVATELLE_GUI_TEST_MAIN(TestPasswordLine)
#include "tst_passwordline.moc"
