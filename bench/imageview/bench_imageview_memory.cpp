// Peak memory of the page image view at zoom 4 on a large window, where every bitmap reaches the
// 12000-pixel cap. Run on its own: the peak is the process's.
#include "bench/imageview/benchpage.h"
#include "imageview/pdfimageview.h"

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
void BM_PeakAtZoom4(benchmark::State& state)
{
    bench::LoadedPdf pdf(bench::SquareImagePage());
    double peakAbove = 0;
    double heldAt4 = 0;
    double heldAfterZoomOut = 0;
    for (auto _ : state) {
        const double base = StatusBytes("VmHWM:");
        CPdfImageView view;
        view.resize(3000, 3000);
        view.SetDocument(pdf.document.get());
        const QPoint centre(1500, 1500);
        view.RenderPage();
        for (double zoom = 1.25; zoom < 4.0; zoom *= 1.25) {
            view.SetZoom(zoom, centre);
            view.RenderPage();
        }
        view.SetZoom(4.0, centre);
        view.RenderPage();
        for (int page : {1, 0, 1}) {
            view.SetPage(page);
            view.RenderPage();
            view.RenderPage();
        }
        heldAt4 = StatusBytes("VmRSS:");
        view.ResetZoom();
        view.RenderPage();
        view.RenderPage();
        heldAfterZoomOut = StatusBytes("VmRSS:");
        peakAbove = StatusBytes("VmHWM:") - base;
        if (view.BitmapSize() != QSize(3000, 3000))
            state.SkipWithError("unexpected bitmap size");
    }
    state.counters["peak_above_start_MiB"] = peakAbove / kMiB;
    state.counters["bound_two_cap_bitmaps_MiB"] = 2 * kCapBitmapBytes / kMiB;
    state.counters["rss_at_zoom4_MiB"] = heldAt4 / kMiB;
    state.counters["rss_after_zoom_1_MiB"] = heldAfterZoomOut / kMiB;
}

}  // namespace

BENCHMARK(BM_PeakAtZoom4)->Iterations(1)->Unit(benchmark::kMillisecond);

KORVATELLE_BENCHMARK_MAIN();
