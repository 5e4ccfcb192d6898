// One keystroke in a large text: the keystroke as the user makes it, control included; the change
// handling (page index, title) when the index is built anew; the same with the whole text read
// back and indexed.
// Sizes up to 64 are mebi-characters of window text (UTF-16 units): lines of 40 Japanese and
// Latin characters and a CR LF. Larger sizes count lines of 8 characters and a CR LF, the shape
// that the limit on lines bounds.
#include "app/korvatelledlg.h"
#include "document/pageindex.h"
#include "editor/editorcontrol.h"
#include "tests/support/scriptedplatform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <map>
#include <memory>

namespace {

QString SampleText(qsizetype units)
{
    const QString line = QStringLiteral("日本語の文章とLatin words が混在する 0123456789 テキスト") + QStringLiteral("\r\n");
    Q_ASSERT(line.size() == 42);
    QString text;
    text.reserve(units + line.size());
    while (text.size() < units)
        text += line;
    return text;
}

QString ShortLines(int lines)
{
    return QStringLiteral("短い行 ab\r\n").repeated(lines);
}

QString Sample(int size)
{
    return size <= 64 ? SampleText(qsizetype(size) << 20) : ShortLines(size);
}

struct Window {
    ScriptedPlatform platform;
    std::unique_ptr<CKorvatelleDlg> dialog;
};

// One window per size, kept for the whole run: filling the editor is the expensive part.
CKorvatelleDlg* WindowWithText(int size)
{
    static std::map<int, Window> windows;
    Window& window = windows[size];
    if (!window.dialog) {
        window.dialog = std::make_unique<CKorvatelleDlg>(window.platform);
        window.dialog->OnInitDialog({});
        window.dialog->resize(900, 700);
        window.dialog->show();
        window.dialog->Editor()->SetWindowText(Sample(size));
        // The caret in the middle of the text, where every page start after it moves.
        EditorControl* editor = window.dialog->Editor();
        QTextCursor cursor(editor->document()->findBlockByNumber(editor->document()->blockCount() / 2));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
        editor->setTextCursor(cursor);
        editor->setFocus();
        QCoreApplication::processEvents();
    }
    return window.dialog.get();
}

// The change handling when the page index has to be built anew, as after a line break.
void BM_ChangeHandler(benchmark::State& state)
{
    CKorvatelleDlg* window = WindowWithText(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window->Editor()->LineStartsEvery(kLinesPerPage + 1);  // drops the kept index
        state.ResumeTiming();
        window->OnEditorChange();
        benchmark::DoNotOptimize(window->PageStarts().data());
    }
    state.counters["pages"] = window->PageCount();
}

// The same with the whole text read back and indexed.
void BM_ChangeHandlerReadingTheText(benchmark::State& state)
{
    CKorvatelleDlg* window = WindowWithText(int(state.range(0)));
    for (auto _ : state) {
        const QList<int> starts = TextPageStarts(window->GetEditorText());
        benchmark::DoNotOptimize(starts.data());
    }
}

// A key as the user presses it: the control's edit and relayout, the change and caret handlers,
// the posted page message and the repaint. Undo restores the text, untimed.
void Keystroke(benchmark::State& state, Qt::Key key)
{
    CKorvatelleDlg* window = WindowWithText(int(state.range(0)));
    EditorControl* editor = window->Editor();
    QTextDocument* document = editor->document();
    const int pages = window->PageCount();
    const int length = document->characterCount();
    bool arrived = true;
    for (auto _ : state) {
        QTest::keyClick(editor, key);
        QCoreApplication::processEvents();
        state.PauseTiming();
        // Every key measured adds or removes one character; one that changed nothing never
        // reached the text.
        arrived = arrived && document->characterCount() != length;
        editor->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!arrived || document->characterCount() != length || window->PageCount() != pages)
        state.SkipWithError("the keys did not reach the editor");
}

void BM_TypeLetter(benchmark::State& state)
{
    Keystroke(state, Qt::Key_A);
}

void BM_DeleteLetter(benchmark::State& state)
{
    Keystroke(state, Qt::Key_Delete);
}

void BM_TypeLineBreak(benchmark::State& state)
{
    Keystroke(state, Qt::Key_Return);
}

// A letter typed in the middle of one line of state.range(0) characters: the line is laid out
// anew at every keystroke, which is what bounds the longest line the editor takes.
void BM_TypeLetterInLongLine(benchmark::State& state)
{
    static std::map<int, Window> windows;
    const int length = int(state.range(0));
    Window& window = windows[length];
    if (!window.dialog) {
        window.dialog = std::make_unique<CKorvatelleDlg>(window.platform);
        window.dialog->OnInitDialog({});
        window.dialog->resize(900, 700);
        window.dialog->show();
        window.dialog->Editor()->SetWindowText(QStringLiteral("日本語の文章とLatin words ").repeated(length / 21 + 1).left(length));
        QTextCursor cursor(window.dialog->Editor()->document());
        cursor.setPosition(length / 2);
        window.dialog->Editor()->setTextCursor(cursor);
        window.dialog->Editor()->setFocus();
        QCoreApplication::processEvents();
    }
    EditorControl* editor = window.dialog->Editor();
    for (auto _ : state) {
        QTest::keyClick(editor, Qt::Key_A);
        QCoreApplication::processEvents();
        state.PauseTiming();
        editor->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Filling the editor with one line of state.range(0) characters and showing it.
void BM_ShowLongLine(benchmark::State& state)
{
    const int length = int(state.range(0));
    const QString text = QStringLiteral("日本語の文章とLatin words ").repeated(length / 21 + 1).left(length);
    ScriptedPlatform platform;
    CKorvatelleDlg window(platform);
    window.OnInitDialog({});
    window.resize(900, 700);
    window.show();
    for (auto _ : state) {
        window.Editor()->SetWindowText(text);
        QCoreApplication::processEvents();
        state.PauseTiming();
        window.Editor()->SetWindowText(QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Filling the editor with a text as an open does and showing it: the editor's share of the open.
void BM_ShowText(benchmark::State& state)
{
    const QString text = Sample(int(state.range(0)));
    ScriptedPlatform platform;
    CKorvatelleDlg window(platform);
    window.OnInitDialog({});
    window.resize(900, 700);
    window.show();
    for (auto _ : state) {
        window.Editor()->SetWindowText(text);
        QCoreApplication::processEvents();
        state.PauseTiming();
        window.Editor()->SetWindowText(QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_ShowText)->Arg(5)->Arg(20)->Arg(40)->Arg(500000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeLetterInLongLine)->Arg(10000)->Arg(15000)->Arg(20000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLongLine)->Arg(10000)->Arg(15000)->Arg(20000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeLetter)->Arg(1)->Arg(5)->Arg(20)->Arg(40)->Arg(500000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteLetter)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeLineBreak)->Arg(1)->Arg(5)->Arg(20)->Arg(40)->Arg(500000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeHandler)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeHandlerReadingTheText)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
