// Extraction of a long text document against the bare PDFium loop it is built on; the reading of
// an open in one pass against the image scan and extraction one after the other, and in its
// guarded process against the same in this one; the line lookup on pages with thousands of lines.
// The *Cpu cases count CPU time of this process and of the reading process together, side by
// side, for 300 and 1,000 pages: what the guard costs in work, whatever else the machine runs.
#include "bench/document/longdocument.h"
#include "document/extract.h"
#include "document/guardedreader.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "document/readerworker.h"
#include "pdfium/library.h"
#include "tests/support/pdfbuilder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kPages = 300;

QString LongDocumentPath()
{
    return benchdocument::LongDocumentPath(kPages);
}

struct LongDocument {
    ScopedPdfDocument document;
    LongDocument() { document.reset(FPDF_LoadDocument(LongDocumentPath().toUtf8().constData(), nullptr)); }
};

void BM_BarePdfiumLoop(benchmark::State& state)
{
    LongDocument doc;
    if (!doc.document)
        state.SkipWithError("the 300-page document could not be built");
    for (auto _ : state) {
        double sum = 0;
        const int pages = FPDF_GetPageCount(doc.document.get());
        for (int i = 0; i < pages; ++i) {
            ScopedPdfPage page(FPDF_LoadPage(doc.document.get(), i));
            ScopedPdfTextPage text(FPDFText_LoadPage(page.get()));
            const int count = FPDFText_CountChars(text.get());
            for (int j = 0; j < count; ++j) {
                double x = 0;
                double y = 0;
                sum += FPDFText_GetUnicode(text.get(), j);
                FPDFText_GetCharOrigin(text.get(), j, &x, &y);
                sum += x + y;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["pages"] = FPDF_GetPageCount(doc.document.get());
}
BENCHMARK(BM_BarePdfiumLoop)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ExtractPdfText(benchmark::State& state)
{
    LongDocument doc;
    if (!doc.document)
        state.SkipWithError("the 300-page document could not be built");
    for (auto _ : state) {
        QString text;
        QList<int> starts;
        ExtractPdfText(doc.document.get(), text, starts);
        benchmark::DoNotOptimize(text.size());
    }
    state.counters["pages"] = FPDF_GetPageCount(doc.document.get());
}
BENCHMARK(BM_ExtractPdfText)->Unit(benchmark::kMillisecond)->MinTime(3);

// The reading of an open as it was: the image scan loads every page, then extraction again.
void BM_ReadTwoPasses(benchmark::State& state)
{
    LongDocument doc;
    for (auto _ : state) {
        const bool hasImage = DocumentHasImage(doc.document.get());
        const DocumentText content = ReadDocumentText(doc.document.get());
        benchmark::DoNotOptimize(ClassifyDocument(hasImage, content.text));
    }
}
BENCHMARK(BM_ReadTwoPasses)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same in one pass, in this process: what an unguarded open costs.
void BM_ReadOnePass(benchmark::State& state)
{
    for (auto _ : state) {
        PdfFile file;
        file.Open(LongDocumentPath());
        ScopedPdfDocument document = file.LoadDocument();
        benchmark::DoNotOptimize(ReadPdf(document.get()).content.text.size());
    }
}
BENCHMARK(BM_ReadOnePass)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same in the guarded process, result back over the pipe: wall time, as the user waits.
void BM_ReadGuarded(benchmark::State& state)
{
    for (auto _ : state) {
        PdfFile file;
        file.Open(LongDocumentPath());
        GuardedReader reader;
        reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits());
        if (reader.WaitForFinished() != GuardedReader::Outcome::Read)
            state.SkipWithError("the guarded reading failed");
        benchmark::DoNotOptimize(reader.Reading().content.text.size());
    }
}
BENCHMARK(BM_ReadGuarded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The bare PDFium loop (load page, text page, every character's code and origin) in CPU time.
void BM_BareLoopCpu(benchmark::State& state)
{
    const QString path = benchdocument::LongDocumentPath(int(state.range(0)));
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    if (!document)
        state.SkipWithError("the document could not be built");
    for (auto _ : state) {
        const double start = benchdocument::CpuSeconds();
        double sum = 0;
        const int pages = FPDF_GetPageCount(document.get());
        for (int i = 0; i < pages; ++i) {
            ScopedPdfPage page(FPDF_LoadPage(document.get(), i));
            ScopedPdfTextPage text(FPDFText_LoadPage(page.get()));
            const int count = FPDFText_CountChars(text.get());
            for (int j = 0; j < count; ++j) {
                double x = 0;
                double y = 0;
                sum += FPDFText_GetUnicode(text.get(), j);
                FPDFText_GetCharOrigin(text.get(), j, &x, &y);
                sum += x + y;
            }
        }
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(benchdocument::CpuSeconds() - start);
    }
}
BENCHMARK(BM_BareLoopCpu)->Arg(300)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The reading of an open in this process, from the file on: the open without the guard.
void BM_ReadOnePassCpu(benchmark::State& state)
{
    const QString path = benchdocument::LongDocumentPath(int(state.range(0)));
    for (auto _ : state) {
        const double start = benchdocument::CpuSeconds();
        PdfFile file;
        file.Open(path);
        ScopedPdfDocument document = file.LoadDocument();
        if (!document)
            state.SkipWithError("the document could not be loaded");
        benchmark::DoNotOptimize(ReadPdf(document.get()).content.text.size());
        state.SetIterationTime(benchdocument::CpuSeconds() - start);
    }
}
BENCHMARK(BM_ReadOnePassCpu)->Arg(300)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The same in the guarded process, the reading process's CPU time included.
void BM_ReadGuardedCpu(benchmark::State& state)
{
    const QString path = benchdocument::LongDocumentPath(int(state.range(0)));
    for (auto _ : state) {
        const double start = benchdocument::CpuSeconds();
        PdfFile file;
        file.Open(path);
        GuardedReader reader;
        reader.Start(file.Descriptor(), ReadOptions(), GuardedReader::DefaultLimits());
        if (reader.WaitForFinished() != GuardedReader::Outcome::Read)
            state.SkipWithError("the guarded reading failed");
        benchmark::DoNotOptimize(reader.Reading().content.text.size());
        state.SetIterationTime(benchdocument::CpuSeconds() - start);
    }
}
BENCHMARK(BM_ReadGuardedCpu)->Arg(300)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// One page with state.range(0) lines of 20 characters, the characters arriving column by column
// so that every lookup has to search among all lines.
void BM_ManyLines(benchmark::State& state)
{
    const int lines = int(state.range(0));
    for (auto _ : state) {
        PageLineBuilder builder;
        for (int column = 0; column < 20; ++column) {
            for (int line = 0; line < lines; ++line)
                builder.Add('a' + column, column * 6.0, line * 3.0);
        }
        QString text;
        builder.AppendTo(text);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetComplexityN(lines);
}
BENCHMARK(BM_ManyLines)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

int main(int argc, char** argv)
{
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
    QCoreApplication application(argc, argv);
    PdfiumLibrary library;
    if (LongDocumentPath().isEmpty()) {
        std::fputs("bench_extract: the 300-page document could not be built\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
