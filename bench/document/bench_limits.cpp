// How the reading side grows with the size of its input: every step must stay close to linear
// (Google Benchmark fits the complexity; an N^2 fit is a fault).
#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/extract.h"
#include "document/pageindex.h"
#include "pdfium/library.h"
#include "tests/support/pdfbuilder.h"

#include <QCoreApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// One page of count characters, each on a line of its own, arriving top to bottom as a column of
// vertical writing does (pitch < 0), or bottom to top. The column starts at 0 either way, so at
// the largest size it still ends inside the coordinate limit: no character is clamped onto
// another's line, and every size does the same work per character.
QString ColumnText(int count, double pitch)
{
    PageLineBuilder builder;
    for (int i = 0; i < count; ++i)
        builder.Add(0x3042 + i % 80, 300.0, pitch * i);
    QString text;
    builder.AppendTo(text);
    return text;
}

void LinesOfOneCharacter(benchmark::State& state, double pitch)
{
    const int count = int(state.range(0));
    static_assert(3.0 * 262144 < PageLineBuilder::kCoordinateLimit);
    for (auto _ : state)
        benchmark::DoNotOptimize(ColumnText(count, pitch).size());
    state.SetComplexityN(count);
    // Lines that hold a character: the size itself when no two characters share a line.
    const QStringList lines = ColumnText(count, pitch).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    state.counters["lines"] = double(lines.size());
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
