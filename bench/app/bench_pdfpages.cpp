// A keystroke in the text of a long PDF, whose page numbers count the PDF's pages through the
// edit (each page's start is a mark that moves with the text), against the same keystroke in the
// same text untitled, whose pages of 41 lines are counted from the editor's lines.
// range(0): pages of 50 lines; range(1): 1 with the PDF open, 0 untitled.
#include "app/korvatelledlg.h"
#include "bench/document/longdocument.h"
#include "engine/guardedreader.h"
#include "engine/enginemain.h"
#include "editor/editorcontrol.h"
#include "pdfium/library.h"
#include "tests/support/scriptedplatform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <map>
#include <memory>

namespace {

struct Window {
    ScriptedPlatform platform;
    std::unique_ptr<CKorvatelleDlg> dialog;
};

// Made once for each case, and closed before the application goes.
std::map<std::pair<int, bool>, Window> windows;

CKorvatelleDlg* WindowWith(int pages, bool pdf)
{
    Window& window = windows[{pages, pdf}];
    if (!window.dialog) {
        window.dialog = std::make_unique<CKorvatelleDlg>(window.platform);
        window.dialog->OnInitDialog({});
        window.dialog->resize(900, 700);
        window.dialog->show();
        if (!window.dialog->OpenPdf(benchdocument::LongDocumentPath(pages)))
            return nullptr;
        EditorControl* editor = window.dialog->Editor();
        if (!pdf) {
            const QString text = editor->WindowText();
            window.platform.ExpectQuestion(QStringLiteral("変更があります。保存しますか？"), Platform::Answer::No);
            window.dialog->OnFileNew();
            editor->SetWindowText(text);  // an edit: the page index of 41 lines is built
        }
        editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(editor->document()->blockCount() / 2)));
        editor->setFocus();
        QCoreApplication::processEvents();
    }
    return window.dialog.get();
}

void Keystroke(benchmark::State& state, Qt::Key key)
{
    CKorvatelleDlg* window = WindowWith(int(state.range(0)), state.range(1) != 0);
    if (!window) {
        state.SkipWithError("the document did not open");
        return;
    }
    EditorControl* editor = window->Editor();
    QTextDocument* document = editor->document();
    const int pages = window->PageCount();
    const int length = document->characterCount();
    for (auto _ : state) {
        QTest::keyClick(editor, key);
        QCoreApplication::processEvents();
        state.PauseTiming();
        editor->undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (document->characterCount() != length || window->PageCount() != pages)
        state.SkipWithError("the keys did not reach the editor, or the page count changed");
    state.counters["pages"] = pages;
}

void BM_TypeLetter(benchmark::State& state)
{
    Keystroke(state, Qt::Key_A);
}

void BM_TypeLineBreak(benchmark::State& state)
{
    Keystroke(state, Qt::Key_Return);
}

}  // namespace

BENCHMARK(BM_TypeLetter)->Args({300, 1})->Args({300, 0})->Args({3000, 1})->Args({3000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeLineBreak)->Args({300, 1})->Args({300, 0})->Args({3000, 1})->Args({3000, 0})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    GuardedReader::UseReaderProgram(QStringLiteral(KORVATELLE_READER_PATH));
    PdfiumLibrary library;  // the documents are built before any window exists
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    windows.clear();
    return 0;
}
