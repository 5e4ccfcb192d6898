// Saving texts of 1, 41, 4,100 and 41,000 lines of mixed Japanese and Latin, in normal and A4
// layout, through the whole writer: layout, pages, attachment, serialisation, file replacement.
// font:1 is IPA Mincho, cut down to the glyphs of the text; font:0 a copy of it that cannot be
// cut, so the whole font goes in and all pages are built in one document.
// Counters: the file's size, its PDF pages, and the process's peak resident memory so far.
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "writer/writetextpdf.h"
#include "tests/writer/uncuttablefont.h"

#include <QFile>

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QString MixedText(int lines)
{
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        QString line = QStringLiteral("第%1行 日本語とLatinの混在した文章です。The quick brown fox.").arg(i + 1);
        if (i % 5 == 4)  // every fifth line a paragraph that the A4 layout wraps
            line += QStringLiteral("長い段落は画面の幅を超えて続きます。A long paragraph runs past the line width.").repeated(2);
        out.append(line);
    }
    return out.join(QStringLiteral("\r\n"));
}

double PeakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

WriterFont UncuttableCopy(const QTemporaryDir& dir)
{
    const WriterFont font{dir.filePath(QStringLiteral("uncuttable.ttf")), QStringLiteral("IPA明朝")};
    QFile mincho(MinchoFont().path);
    QFile copy(font.path);
    if (mincho.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
        copy.write(UncuttableFont(mincho.readAll()));
    return font;
}

void SaveText(benchmark::State& state)
{
    static PdfiumLibrary library;
    const int lines = int(state.range(0));
    const bool a4 = state.range(1) != 0;
    const QString text = MixedText(lines);
    QTemporaryDir dir;
    const WriterFont font = state.range(2) != 0 ? MinchoFont() : UncuttableCopy(dir);
    const QString path = dir.filePath(QStringLiteral("bench.pdf"));
    for (auto _ : state) {
        if (WriteTextPdf(text, path, a4, 96, font) != WriteResult::Written)
            state.SkipWithError("the write failed");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    ScopedPdfDocument written(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    state.counters["pages"] = written ? FPDF_GetPageCount(written.get()) : 0;
    state.counters["peak_MiB"] = PeakMemoryMiB();
}

}  // namespace

BENCHMARK(SaveText)
    ->ArgNames({"lines", "a4", "font"})
    ->ArgsProduct({{1, 41, 4100, 41000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
