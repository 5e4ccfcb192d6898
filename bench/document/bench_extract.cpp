// Extraction of a long text document against the bare PDFium loop it is built on; the reading of
// an open in one pass against the image scan and extraction one after the other, and in its
// guarded process against the same in this one; the line lookup on pages with thousands of lines.
// Column reading: on against off for the horizontal document, and a vertical Japanese document
// and one set in two columns against a horizontal one of the same size and font, all read with it
// on.
// The *Cpu cases count CPU time of this process and of the reading process together, side by
// side, for 300 and 1,000 pages: what the guard costs in work, whatever else the machine runs.
#include "bench/document/longdocument.h"
#include "document/extract.h"
#include "engine/guardedreader.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "engine/enginemain.h"
#include "pdfium/library.h"
#include "tests/support/japanesepdf.h"
#include "tests/support/pdfbuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kPages = 300;

QString LongDocumentPath()
{
    return benchdocument::LongDocumentPath(kPages);
}

// 2,000 characters a page every way: 50 columns of 40 characters, 40 lines of 50, or two columns
// of 40 lines of 25.
constexpr int kColumns = 50;
constexpr int kColumnLength = 40;

enum class Setting { Horizontal, Vertical, TwoColumns };

// The 300-page Japanese document; empty when it could not be built.
QString JapaneseDocumentPath(Setting setting)
{
    static const QTemporaryDir dir;
    const bool vertical = setting == Setting::Vertical;
    const QString path = dir.filePath(QStringLiteral("japanese%1.pdf").arg(int(setting)));
    if (QFile::exists(path))
        return path;
    const QString text = QStringLiteral("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い所で泣い"
                                        "ていた事だけは記憶している。");
    QList<japanesepdf::Page> pages;
    for (int p = 0; p < kPages; ++p) {
        japanesepdf::Page page;
        for (int k = 0; k < (vertical ? kColumns : kColumnLength); ++k) {
            const QString run = text.mid(k % 10, vertical ? kColumnLength : kColumns);
            if (vertical) {
                page.runs.append({run, 560 - 10.5 * k, 800, 9, japanesepdf::Direction::Vertical});
            } else if (setting == Setting::TwoColumns) {
                for (int half = 0; half < 2; ++half)
                    page.runs.append({run.mid(half * kColumns / 2, kColumns / 2), 40 + 270.0 * half, 800 - 15.0 * k, 10,
                                      japanesepdf::Direction::Horizontal});
            } else {
                page.runs.append({run, 40, 800 - 15.0 * k, 10, japanesepdf::Direction::Horizontal});
            }
        }
        pages.append(page);
    }
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(japanesepdf::Build(pages)) < 0)
        return QString();
    return path;
}

struct LongDocument {
    ScopedPdfDocument document;
    LongDocument() { document.reset(FPDF_LoadDocument(LongDocumentPath().toUtf8().constData(), nullptr)); }
    explicit LongDocument(Setting setting)
    {
        document.reset(FPDF_LoadDocument(JapaneseDocumentPath(setting).toUtf8().constData(), nullptr));
    }
};

void Extract(benchmark::State& state, const LongDocument& doc, bool verticalColumns)
{
    if (!doc.document)
        state.SkipWithError("the document could not be built");
    for (auto _ : state) {
        QString text;
        QList<int> starts;
        ExtractPdfText(doc.document.get(), text, starts, verticalColumns);
        benchmark::DoNotOptimize(text.size());
    }
    state.counters["pages"] = FPDF_GetPageCount(doc.document.get());
}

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

// Arg: column reading off (0) or on (1). The document is horizontal.
void BM_ExtractPdfText(benchmark::State& state)
{
    Extract(state, LongDocument(), state.range(0) != 0);
}
BENCHMARK(BM_ExtractPdfText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// Arg: the Japanese document set horizontally (0), vertically (1) or in two columns (2), read
// with column reading on.
void BM_ExtractJapanese(benchmark::State& state)
{
    Extract(state, LongDocument(Setting(state.range(0))), true);
}
BENCHMARK(BM_ExtractJapanese)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3);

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
    GuardedReader::UseReaderProgram(QStringLiteral(KORVATELLE_READER_PATH));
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
