// The layout-keeping save of one changed word on page 500 of a 1,000-page document against the
// opening of that document, both through the reading program as the window runs them, and the
// save as it runs without the opened text (every page read again). Peak memory is the largest
// resident size of the reading processes (RUSAGE_CHILDREN).
#include "bench/document/longdocument.h"
#include "engine/guardedreader.h"
#include "engine/layoutsaveworker.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "engine/enginemain.h"
#include "pdfium/library.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kPages = 1000;
// Counted from 1, while pageStarts is indexed from 0, so page 500 is looked up as entry 499.
constexpr int kChangedPage = 500;

QString DocumentPath()
{
    return benchdocument::LongDocumentPath(kPages);
}

// The kernel counts only children that have ended and been waited for, and keeps the largest of
// them, not their sum. The figure never falls during the run, so the save benchmark also reports
// the opening's peak if that was higher. Linux gives it in kilobytes.
long PeakChildKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

double ChildCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The reading processes' CPU time per iteration since before, and their peak memory so far (run
// one benchmark a process for a peak of its own).
void CountChildren(benchmark::State& state, double cpuBefore)
{
    state.counters["child_cpu_ms"] = (ChildCpuMilliseconds() - cpuBefore) / double(state.iterations());
    state.counters["peak_child_MB"] = double(PeakChildKilobytes()) / 1024;
}

void BM_OpenGuarded(benchmark::State& state)
{
    const double cpuBefore = ChildCpuMilliseconds();
    PdfFile file;
    file.Open(DocumentPath());
    for (auto _ : state) {
        GuardedReader reader;
        reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits());
        if (reader.WaitForFinished() != GuardedReader::Outcome::Read)
            state.SkipWithError("the reading failed");
    }
    CountChildren(state, cpuBefore);
}
BENCHMARK(BM_OpenGuarded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The text the window reads, with the start of each page, and the same with one word of page 500
// changed.
struct WindowTexts {
    QString opened;
    QList<int> pageStarts;
    QString edited;
};

WindowTexts ReadWindowTexts()
{
    PdfFile file;
    file.Open(DocumentPath());
    ScopedPdfDocument document = file.LoadDocument();
    const PdfReading reading = ReadPdf(document.get());
    WindowTexts texts{reading.content.text, reading.content.pageStarts, reading.content.text};
    const qsizetype at = texts.edited.indexOf(QStringLiteral("quick"), reading.content.pageStarts.at(kChangedPage - 1));
    texts.edited.replace(at, 5, QStringLiteral("quack"));
    return texts;
}

// handOpenedText: as the window saves, with the text it opened; else as without one (every page
// read again, as korvatelle-text patch does).
void LayoutSaveOneWord(benchmark::State& state, bool handOpenedText)
{
    PdfFile file;
    file.Open(DocumentPath());
    const WindowTexts texts = ReadWindowTexts();
    LayoutSaveRequest request;
    request.pdfDescriptor = file.Descriptor();
    request.editedText = texts.edited;
    if (handOpenedText) {
        request.openedText = texts.opened;
        request.openedPageStarts = texts.pageStarts;
    }
    const double cpuBefore = ChildCpuMilliseconds();
    for (auto _ : state) {
        QByteArray pdf;
        const LayoutSaveResult result = RunLayoutSave(request, pdf);
        if (result.status != LayoutSaveStatus::Saved || result.changedPages != 1)
            state.SkipWithError("the save failed");
        benchmark::DoNotOptimize(pdf);
    }
    CountChildren(state, cpuBefore);
}

void BM_LayoutSaveOneWord(benchmark::State& state)
{
    LayoutSaveOneWord(state, true);
}
BENCHMARK(BM_LayoutSaveOneWord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_LayoutSaveOneWordReadingEveryPage(benchmark::State& state)
{
    LayoutSaveOneWord(state, false);
}
BENCHMARK(BM_LayoutSaveOneWordReadingEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv)
{
    // Comes first so that a process started as a reading worker does only that work and never runs
    // the benchmarks.
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
    QCoreApplication application(argc, argv);
    GuardedReader::UseReaderProgram(QStringLiteral(KORVATELLE_READER_PATH));
    // Must live until the benchmarks end, as EditedText uses PDFium in this process.
    PdfiumLibrary library;
    if (DocumentPath().isEmpty()) {
        std::fputs("bench_layoutsave: the 1,000-page document could not be built\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
