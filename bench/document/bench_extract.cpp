// Extraction of a long text document against the bare PDFium loop it is built on, and the
// line lookup on pages with thousands of lines.
#include "document/extract.h"
#include "pdfium/library.h"
#include "tests/support/pdfbuilder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
    QCoreApplication application(argc, argv);
    PdfiumLibrary library;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
