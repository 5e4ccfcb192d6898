// Rendering and painting speed of the page image view, against bare PDFium renders of the same
// page at the same pixel size, and against pdftoppm.
#include "bench/imageview/benchpage.h"
#include "imageview/pdfimageview.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

namespace {

const QSize kViewSize(1200, 900);

bench::LoadedPdf& Document()
{
    static bench::LoadedPdf pdf(bench::JapaneseTextPage());
    return pdf;
}

// The bitmap size the view renders at this zoom for a 1200 x 900 view.
QSize ViewBitmapSize(double zoom)
{
    CPdfImageView view;
    view.resize(kViewSize);
    view.SetDocument(Document().document.get());
    view.SetZoom(zoom, QPoint(kViewSize.width() / 2, kViewSize.height() / 2));
    view.RenderPage();
    return view.BitmapSize();
}

void RenderInto(FPDF_BITMAP bitmap, FPDF_DOCUMENT document, QSize size)
{
    ScopedPdfPage page(FPDF_LoadPage(document, 0));
    FPDFBitmap_FillRect(bitmap, 0, 0, size.width(), size.height(), 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, page.get(), 0, 0, size.width(), size.height(), 0, FPDF_ANNOT);
}

// A program of its own: load the page, make a bitmap, render, free it all.
void BM_BarePdfiumFreshBitmap(benchmark::State& state, double zoom)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    const QSize size = ViewBitmapSize(zoom);
    for (auto _ : state) {
        ScopedPdfBitmap bitmap(FPDFBitmap_Create(size.width(), size.height(), 0));
        RenderInto(bitmap.get(), Document().document.get(), size);
        benchmark::DoNotOptimize(FPDFBitmap_GetBuffer(bitmap.get()));
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
}

// The same into one bitmap whose memory is already touched.
void BM_BarePdfiumTouchedBitmap(benchmark::State& state, double zoom)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    const QSize size = ViewBitmapSize(zoom);
    ScopedPdfBitmap bitmap(FPDFBitmap_Create(size.width(), size.height(), 0));
    RenderInto(bitmap.get(), Document().document.get(), size);
    for (auto _ : state) {
        RenderInto(bitmap.get(), Document().document.get(), size);
        benchmark::DoNotOptimize(FPDFBitmap_GetBuffer(bitmap.get()));
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
}

void BM_RenderPage(benchmark::State& state, double zoom)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    CPdfImageView view;
    view.resize(kViewSize);
    view.SetDocument(Document().document.get());
    view.SetZoom(zoom, QPoint(kViewSize.width() / 2, kViewSize.height() / 2));
    // Two renderings touch both of the view's pixel blocks, as the bare touched case does its one.
    view.RenderPage();
    view.RenderPage();
    for (auto _ : state)
        view.RenderPage();
    state.SetLabel(QStringLiteral("%1x%2").arg(view.BitmapSize().width()).arg(view.BitmapSize().height()).toStdString());
}

// Zooming between 4 and 3.2 and rendering after each step: the smaller rendering fits the
// larger one's memory, so neither takes fresh pages.
void BM_RenderPageAfterZoomStep(benchmark::State& state)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    CPdfImageView view;
    view.resize(kViewSize);
    view.SetDocument(Document().document.get());
    const QPoint centre(kViewSize.width() / 2, kViewSize.height() / 2);
    double zoom = 4.0;
    for (int i = 0; i < 2; ++i) {
        view.SetZoom(zoom, centre);
        view.RenderPage();
    }
    for (auto _ : state) {
        zoom = zoom == 4.0 ? 3.2 : 4.0;
        view.SetZoom(zoom, centre);
        view.RenderPage();
    }
}

// A repaint of the shown view from its cache: the bitmap rendered at renderZoom, shown at
// shownZoom (stretched when the two differ, as after a zoom step before the timer fires).
void BM_PaintFromCache(benchmark::State& state, double renderZoom, double shownZoom)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    CPdfImageView view;
    view.resize(kViewSize);
    view.show();
    while (!view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    const QPoint centre(kViewSize.width() / 2, kViewSize.height() / 2);
    view.SetDocument(Document().document.get());
    view.SetZoom(renderZoom, centre);
    view.RenderPage();
    view.SetZoom(shownZoom, centre);
    const QSize rendered = view.BitmapSize();
    for (auto _ : state)
        view.repaint();
    if (view.BitmapSize() != rendered)
        state.SkipWithError("the paint rendered");
    state.SetLabel(QStringLiteral("%1x%2 shown as %3x%4")
                       .arg(rendered.width())
                       .arg(rendered.height())
                       .arg(view.PageRect().width())
                       .arg(view.PageRect().height())
                       .toStdString());
}

// pdftoppm on the same page at the view's fit size, as a separate process.
void BM_Pdftoppm(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (program.isEmpty() || !bench::HaveFont())
        return state.SkipWithError("pdftoppm or the Mincho font is missing");
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("page.pdf"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(Document().bytes) != Document().bytes.size())
        return state.SkipWithError("cannot write the page");
    file.close();
    const QSize size = ViewBitmapSize(1.0);
    const QStringList args = {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                              QStringLiteral("-scale-to-x"), QString::number(size.width()),
                              QStringLiteral("-scale-to-y"), QString::number(size.height()),
                              QStringLiteral("-singlefile"), input, dir.filePath(QStringLiteral("out"))};
    for (auto _ : state) {
        if (QProcess::execute(program, args) != 0)
            return state.SkipWithError("pdftoppm failed");
    }
    state.SetLabel(QStringLiteral("%1x%2, process included").arg(size.width()).arg(size.height()).toStdString());
}

}  // namespace

BENCHMARK_CAPTURE(BM_BarePdfiumFreshBitmap, fit, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BarePdfiumTouchedBitmap, fit, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderPage, fit, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdftoppm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BarePdfiumFreshBitmap, zoom4, 4.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BarePdfiumTouchedBitmap, zoom4, 4.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderPage, zoom4, 4.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPageAfterZoomStep)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromCache, fit, 1.0, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromCache, fitStretchedOneStep, 1.0, 1.25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromCache, zoom4, 4.0, 4.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromCache, zoom4ShrunkOneStep, 4.0, 3.2)->Unit(benchmark::kMillisecond);

KORVATELLE_BENCHMARK_MAIN();
