// The editor under arbitrary sequences of replacing its text, pasting over selections, editing
// and undoing: its window text (CR LF breaks), length, offset mapping and page starts must always
// agree with a plain model of the text.
#include "document/cleantext.h"
#include "document/pageindex.h"
#include "editor/editorcontrol.h"
#include "fuzz/check.h"

#include <QApplication>
#include <QMimeData>
#include <QTextCursor>

namespace {

// Pasting is reached the way the control reaches it.
class Editor : public EditorControl {
public:
    using EditorControl::insertFromMimeData;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // A length byte and that many units, each from one byte: the characters that matter to line
    // breaks and clean-up, ASCII, or kana.
    QString Text()
    {
        static const char16_t kSpecial[16] = {u'\n', u'\r', 0x2029, 0x2028, u'\t', 0, 0x07, 0x200B,
                                              0xFEFF, 0xFE0F, 0xD842, 0xDF9F, 0xD800, 0x00A0, 0xFDD0, 0xFFFD};
        QString text;
        for (int n = Byte(); n > 0; --n) {
            const uint8_t b = Byte();
            text += QChar(b < 16 ? kSpecial[b] : b < 0x80 ? char16_t(b) : char16_t(0x3000 + b));
        }
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// What the document makes of a text: CR LF, lone CR and LF each become one line break, shown as
// CR LF; every other unit, separators included, comes back as it went in.
QString AsWindowText(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (c == u'\r' || c == u'\n')
            out += u"\r\n";
        else
            out += c;
    }
    return out;
}

void Check(const Editor& editor, const QString& model)
{
    FUZZ_CHECK_EQUAL_TEXT(editor.WindowText(), model);
    FUZZ_CHECK(editor.WindowTextLength() == model.size());
    FUZZ_CHECK(editor.LineStartsEvery(kLinesPerPage) == TextPageStarts(model));
    const int positions = editor.document()->characterCount();
    for (int p = 0; p < positions; p += std::max(1, positions / 64))
        FUZZ_CHECK(editor.ToPosition(editor.ToWindowOffset(p)) == p);
}

// Selects window offsets [from, to), as a mouse selection would land on them.
void Select(Editor& editor, int from, int to)
{
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.ToPosition(from));
    cursor.setPosition(editor.ToPosition(to), QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_editor";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    Editor editor;
    editor.resize(300, 200);
    QString model;
    int operations = 0;
    while (!in.AtEnd() && ++operations <= 40) {
        const uint8_t op = in.Byte() % 4;
        if (op == 0) {
            const QString text = in.Text();
            editor.SetWindowText(text);
            model = AsWindowText(text);
            Check(editor, model);
            continue;
        }
        // A selection in window offsets, snapped as the control snaps it.
        const int length = int(model.size());
        const int a = length ? in.Byte() * 257 % (length + 1) : 0;
        const int b = length ? in.Byte() * 257 % (length + 1) : 0;
        Select(editor, std::min(a, b), std::max(a, b));
        const int from = editor.ToWindowOffset(editor.textCursor().selectionStart());
        const int to = editor.ToWindowOffset(editor.textCursor().selectionEnd());
        const QString before = model;
        if (op == 1) {  // paste
            QMimeData mime;
            const QString pasted = in.Text();
            mime.setText(pasted);
            editor.insertFromMimeData(&mime);
            QString inserted = pasted;
            CleanText(inserted);
            model = model.left(from) + AsWindowText(NormalizeLineBreaks(inserted)) + model.mid(to);
        } else if (op == 2) {  // the selection replaced, as find and replace does
            const QString text = in.Text();
            editor.ReplaceSelection(text);
            model = model.left(from) + AsWindowText(text) + model.mid(to);
        } else {  // a key typed over the selection
            QTextCursor cursor = editor.textCursor();
            cursor.insertText(QStringLiteral("k"));
            model = model.left(from) + QStringLiteral("k") + model.mid(to);
        }
        Check(editor, model);
        // A paste or a replacement is one undo step: undo takes back exactly it. (Typed keys are
        // not checked: the control merges a run of them into one step, as editors do.)
        if (op != 3 && model != before && in.Byte() % 2) {
            editor.undo();
            Check(editor, before);
            editor.redo();
            Check(editor, model);
        }
    }
    return 0;
}
