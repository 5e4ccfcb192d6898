// Peak memory of the page view's rendering at zoom 4 on a large window, where every bitmap
// reaches the 12000-pixel cap. Run on its own: the peak is the process's.
#include "bench/imageview/benchpage.h"
#include "render/pagerenderer.h"

#include <QFile>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kCapBitmapBytes = 12000.0 * 12000.0 * 4.0;

// A value of /proc/self/status in bytes (VmHWM: peak resident set, VmRSS: current).
double StatusBytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0;
}

// What a user does at zoom 4 on a 3000 x 3000 view of a square page: zoom in step by step
// (a rendering after each step), turn pages (the paint renders, then the timer), and zoom back.
// The renderer is driven as the view drives it.
void BM_PeakAtZoom4(benchmark::State& state)
{
    bench::LoadedPdf pdf(bench::SquareImagePage());
    double peakAbove = 0;
    double heldAt4 = 0;
    double heldAfterZoomOut = 0;
    for (auto _ : state) {
        const double base = StatusBytes("VmHWM:");
        const QSize area(3000, 3000);
        PageRenderer renderer;
        renderer.SetDocument(pdf.document.get());
        renderer.Render(0, area, 1.0);
        for (double zoom = 1.25; zoom < 4.0; zoom *= 1.25)
            renderer.Render(0, area, zoom);
        renderer.Render(0, area, 4.0);
        for (int page : {1, 0, 1}) {
            renderer.DropBitmap();
            renderer.Render(page, area, 4.0);
            renderer.Render(page, area, 4.0);
        }
        heldAt4 = StatusBytes("VmRSS:");
        renderer.Render(1, area, 1.0);
        renderer.Render(1, area, 1.0);
        heldAfterZoomOut = StatusBytes("VmRSS:");
        peakAbove = StatusBytes("VmHWM:") - base;
        if (renderer.BitmapSize() != area)
            state.SkipWithError("unexpected bitmap size");
    }
    state.counters["peak_above_start_MiB"] = peakAbove / kMiB;
    state.counters["bound_two_cap_bitmaps_MiB"] = 2 * kCapBitmapBytes / kMiB;
    state.counters["rss_at_zoom4_MiB"] = heldAt4 / kMiB;
    state.counters["rss_after_zoom_1_MiB"] = heldAfterZoomOut / kMiB;
}

}  // namespace

BENCHMARK(BM_PeakAtZoom4)->Iterations(1)->Unit(benchmark::kMillisecond);

KORVATELLE_BENCHMARK_MAIN(QCoreApplication);
