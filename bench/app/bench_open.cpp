// The window's open, from the call to the text shown, against korvatelle-text extract of the same
// file, whose process start, library set-up and output are part of what it costs. Both in CPU
// time of every process involved (the guarded reading runs in a child either way), side by side;
// wall time as a counter.
#include "app/korvatelledlg.h"
#include "bench/document/longdocument.h"
#include "engine/guardedreader.h"
#include "engine/enginemain.h"
#include "editor/editorcontrol.h"
#include "pdfium/library.h"
#include "tests/support/scriptedplatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_WindowOpen(benchmark::State& state)
{
    const QString path = benchdocument::LongDocumentPath(int(state.range(0)));
    ScriptedPlatform platform;
    CKorvatelleDlg window(platform);
    window.OnInitDialog({});
    window.resize(900, 700);
    window.show();
    QCoreApplication::processEvents();
    double wall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double start = benchdocument::CpuSeconds();
        if (!window.OpenPdf(path))
            state.SkipWithError("the window did not open the document");
        QCoreApplication::processEvents();  // laid out and painted
        state.SetIterationTime(benchdocument::CpuSeconds() - start);
        wall += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowOpen)->Arg(300)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// range(1): 1 reads in the guarded process, 0 with --no-guard.
void BM_ToolExtract(benchmark::State& state)
{
    const QString path = benchdocument::LongDocumentPath(int(state.range(0)));
    QStringList args{QStringLiteral("extract")};
    if (state.range(1) == 0)
        args << QStringLiteral("--no-guard");
    args << path;
    double wall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double start = benchdocument::CpuSeconds();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral(KORVATELLE_TEXT_PATH), args);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            state.SkipWithError("korvatelle-text failed");
        state.SetIterationTime(benchdocument::CpuSeconds() - start);
        wall += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ToolExtract)
    ->Args({300, 1})
    ->Args({300, 0})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

}  // namespace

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
    return 0;
}
