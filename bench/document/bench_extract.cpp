// Extraction of a long text document against the bare PDFium loop it is built on; the reading of
// an open in one pass against the image scan and extraction one after the other, and in its
// guarded process against the same in this one; the line lookup on pages with thousands of lines.
#include "document/extract.h"
#include "document/guardedreader.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "document/readerworker.h"
#include "pdfium/library.h"
#include "tests/support/pdfbuilder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kPages = 300;
constexpr int kLinesPerPage = 50;  // 40 characters each: 2,000 a page

// Built afresh by every run, in a folder of the run's own, so that no file of an earlier
// version of this generator is ever measured.
QString LongDocumentPath()
{
    static const QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("300-pages.pdf"));
        const QString latin = QStringLiteral("The quick brown fox jumps over the dog. ");
        const QString japanese = QStringLiteral("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い所で泣");
        PdfBuilder pdf;
        for (int p = 0; p < kPages; ++p) {
            const int page = pdf.AddPage();
            for (int line = 0; line < kLinesPerPage; ++line) {
                const bool jp = line % 2 == 1;
                pdf.AddText(page, (jp ? japanese : latin).left(40), 40, 800 - 15.5 * line, 11, jp);
            }
        }
        return dir.isValid() && pdf.Save(file) ? file : QString();
    }();
    return path;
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
