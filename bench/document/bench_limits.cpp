// How the reading side grows with the size of its input: every step must stay close to linear
// (Google Benchmark fits the complexity; an N^2 fit is a fault).
#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/extract.h"
#include "document/pageindex.h"
#include "pdfium/library.h"
#include "tests/support/pdfbuilder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// One page whose state.range(0) characters each stand on a line of their own, arriving top to
// bottom as a column of vertical writing does, or bottom to top.
void LinesOfOneCharacter(benchmark::State& state, double pitch)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        PageLineBuilder builder;
        for (int i = 0; i < count; ++i)
            builder.Add(0x3042 + i % 80, 300.0, 5.0e5 + pitch * i);
        QString text;
        builder.AppendTo(text);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetComplexityN(count);
}

void BM_LinesTopDown(benchmark::State& state)
{
    LinesOfOneCharacter(state, -3.0);
}
BENCHMARK(BM_LinesTopDown)->RangeMultiplier(4)->Range(1024, 262144)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LinesBottomUp(benchmark::State& state)
{
    LinesOfOneCharacter(state, 3.0);
}
BENCHMARK(BM_LinesBottomUp)->RangeMultiplier(4)->Range(1024, 262144)->Unit(benchmark::kMillisecond)->Complexity();

// A page of state.range(0) characters in lines of 100, in reading order.
void BM_DensePage(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        PageLineBuilder builder;
        for (int i = 0; i < count; ++i)
            builder.Add('a' + i % 26, (i % 100) * 5.0, 800.0 - (i / 100) * 14.0);
        QString text;
        builder.AppendTo(text);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_DensePage)->RangeMultiplier(4)->Range(1024, 262144)->Unit(benchmark::kMillisecond)->Complexity();

QString LinesOfText(int lines)
{
    QString text;
    const QString line = QStringLiteral(u"吾輩は猫である。名前はまだ無い。\u200B\r\n");
    text.reserve(qsizetype(lines) * line.size());
    for (int i = 0; i < lines; ++i)
        text += line;
    return text;
}

void BM_TextRules(benchmark::State& state)
{
    const QString text = LinesOfText(int(state.range(0)));
    for (auto _ : state) {
        QString cleaned = text;
        CleanText(cleaned);
        const QString shown = NormalizeLineBreaks(cleaned);
        const QList<int> starts = TextPageStarts(shown);
        benchmark::DoNotOptimize(starts.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextRules)->RangeMultiplier(8)->Range(1024, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

// The attachment of a written document, read back from the saved bytes.
void BM_AttachmentRoundTrip(benchmark::State& state)
{
    const QString text = LinesOfText(int(state.range(0)));
    for (auto _ : state) {
        PdfBuilder pdf;
        pdf.AddPage();
        WriteEditTextAttachment(pdf.Document(), text);
        const QByteArray bytes = pdf.Bytes();
        ScopedPdfDocument document(FPDF_LoadMemDocument64(bytes.constData(), size_t(bytes.size()), nullptr));
        QString read;
        ReadEditTextAttachment(document.get(), read);
        benchmark::DoNotOptimize(read.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AttachmentRoundTrip)->RangeMultiplier(8)->Range(1024, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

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
