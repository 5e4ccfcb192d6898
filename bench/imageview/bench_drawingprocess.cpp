// The page view's drawing in its drawing process against the same drawing in the program's own
// process (PageRenderer used directly), side by side: a page turn at fit, a re-rendering at zoom 4
// on a 3000 x 3000 view, and the memory of the window's process after opening a long document.
// Both draw in wall-clock time: the drawing process's work is not the caller's CPU time.
//     bench_drawingprocess --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// The memory cases are meant to run one at a time (--benchmark_filter=Memory/inProcess, then
// Memory/drawingProcess): each reports the resident memory of the whole process.
#include "bench/document/longdocument.h"
#include "bench/imageview/benchpage.h"
#include "engine/drawingclient.h"
#include "document/pdffile.h"
#include "engine/readerprocess.h"
#include "render/pagerenderer.h"
#include "tests/support/drawnpdf.h"

#include <QFile>

#include <memory>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
const QSize kViewSize(1200, 900);
const QSize kLargeView(3000, 3000);

QByteArray TwoTextPages()
{
    const QString line = QStringLiteral("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い");
    PdfBuilder pdf;
    for (int p = 0; p < 2; ++p) {
        const int page = pdf.AddPage();
        for (int i = 0; i < 41; ++i)
            pdf.AddText(page, line, 56.7, 800.0 - i * 18.5, 12.0, true);
    }
    return pdf.Bytes();
}

std::unique_ptr<DrawingClient> Drawn(const QByteArray& bytes, int pages)
{
    UseReaderProgram(QStringLiteral(KORVATELLE_READER_PATH));
    return fixtures::DrawnPdf(bytes, pages);
}

// Resident memory of a process, from its status file.
double ResidentBytes(const QString& pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0;
}

// A page turn as the view makes it: the cached bitmap dropped, the next page drawn at fit.
void BM_PageTurnAtFit_inProcess(benchmark::State& state)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    bench::LoadedPdf pdf(TwoTextPages());
    PageRenderer renderer;
    renderer.SetDocument(pdf.document.get());
    int page = 0;
    for (auto _ : state) {
        renderer.DropBitmap();
        if (renderer.Render(page, kViewSize, 1.0) != PageRenderer::Outcome::Rendered)
            return state.SkipWithError("the page did not render");
        page = 1 - page;
    }
}

void BM_PageTurnAtFit_drawingProcess(benchmark::State& state)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    const auto client = Drawn(TwoTextPages(), 2);
    if (!client)
        return state.SkipWithError("no drawing process");
    int page = 0;
    for (auto _ : state) {
        client->DropPicture();
        if (client->DrawPage(page, kViewSize, 1.0) != DrawingClient::Outcome::Drawn)
            return state.SkipWithError("the page did not draw");
        page = 1 - page;
    }
}

// The timer's re-rendering at zoom 4 on a 3000 x 3000 view of a square page: 12000 x 12000
// pixels, the cap, each drawn while the one before stays cached.
void BM_Zoom4LargeView_inProcess(benchmark::State& state)
{
    bench::LoadedPdf pdf(bench::SquareImagePage());
    PageRenderer renderer;
    renderer.SetDocument(pdf.document.get());
    for (auto _ : state) {
        if (renderer.Render(0, kLargeView, 4.0) != PageRenderer::Outcome::Rendered)
            return state.SkipWithError("the page did not render");
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(renderer.BitmapSize().width()).arg(renderer.BitmapSize().height()).toStdString());
}

void BM_Zoom4LargeView_drawingProcess(benchmark::State& state)
{
    const auto client = Drawn(bench::SquareImagePage(), 2);
    if (!client)
        return state.SkipWithError("no drawing process");
    for (auto _ : state) {
        if (client->DrawPage(0, kLargeView, 4.0) != DrawingClient::Outcome::Drawn)
            return state.SkipWithError("the page did not draw");
    }
    const QSize size = client->CachedPicture().size;
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
}

// What opening a 300-page document costs the window's process once its first page is shown:
// today's loading of the document beside the window, against the drawing process holding it.
void BM_Memory_inProcess(benchmark::State& state)
{
    const QString path = benchdocument::LongDocumentPath(300);
    const double before = ResidentBytes();
    PdfFile file;
    ScopedPdfDocument document;
    PageRenderer renderer;
    for (auto _ : state) {
        if (!file.Open(path) || !(document = file.LoadDocument()) || FPDF_GetPageCount(document.get()) != 300)
            return state.SkipWithError("the document did not load");
        renderer.SetDocument(document.get());
        renderer.Render(0, kViewSize, 1.0);
    }
    state.counters["window_MiB"] = ResidentBytes() / kMiB;
    state.counters["window_added_MiB"] = (ResidentBytes() - before) / kMiB;
}

void BM_Memory_drawingProcess(benchmark::State& state)
{
    const QString path = benchdocument::LongDocumentPath(300);
    UseReaderProgram(QStringLiteral(KORVATELLE_READER_PATH));
    const double before = ResidentBytes();
    PdfFile file;
    DrawingClient client;
    for (auto _ : state) {
        if (!file.Open(path) || !client.Start(file.Descriptor(), 300, DrawingClient::Limits())
            || client.DrawPage(0, kViewSize, 1.0) != DrawingClient::Outcome::Drawn)
            return state.SkipWithError("the document did not draw");
        // The paint reads the picture where it was drawn: its pages count for this process too.
        const DrawingClient::Picture& picture = client.CachedPicture();
        std::uint64_t sum = 0;
        for (int y = 0; y < picture.size.height(); ++y)
            sum += picture.pixels[std::size_t(y) * std::size_t(picture.stride)];
        for (std::size_t i = 0; i < std::size_t(picture.stride) * std::size_t(picture.size.height()); i += 4096)
            sum += picture.pixels[i];
        benchmark::DoNotOptimize(sum);
    }
    state.counters["window_MiB"] = ResidentBytes() / kMiB;
    state.counters["window_added_MiB"] = (ResidentBytes() - before) / kMiB;
    state.counters["drawing_process_MiB"] = ResidentBytes(QString::number(client.ProcessId())) / kMiB;
}

}  // namespace

BENCHMARK(BM_PageTurnAtFit_inProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageTurnAtFit_drawingProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zoom4LargeView_inProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Zoom4LargeView_drawingProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Memory_inProcess)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_drawingProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

KORVATELLE_BENCHMARK_MAIN(QCoreApplication);
