// Rendering speed of the page view's renderer, without widgets: against bare PDFium renders of
// the same page at the same pixel size, and against pdftoppm.
#include "bench/imageview/benchpage.h"
#include "render/pagerenderer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The page area of a 1200 x 900 view.
const QSize kViewSize(1200, 900);

bench::LoadedPdf& Document()
{
    static bench::LoadedPdf pdf(bench::JapaneseTextPage());
    return pdf;
}

// The bitmap size the renderer makes at this zoom for the view.
QSize RenderedSize(double zoom)
{
    PageRenderer renderer;
    renderer.SetDocument(Document().document.get());
    renderer.Render(0, kViewSize, zoom);
    return renderer.BitmapSize();
}

QString SizeLabel(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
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
    const QSize size = RenderedSize(zoom);
    for (auto _ : state) {
        ScopedPdfBitmap bitmap(FPDFBitmap_Create(size.width(), size.height(), 0));
        RenderInto(bitmap.get(), Document().document.get(), size);
        benchmark::DoNotOptimize(FPDFBitmap_GetBuffer(bitmap.get()));
    }
    state.SetLabel(SizeLabel(size).toStdString());
}

// The same into one bitmap whose memory is already touched.
void BM_BarePdfiumTouchedBitmap(benchmark::State& state, double zoom)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    const QSize size = RenderedSize(zoom);
    ScopedPdfBitmap bitmap(FPDFBitmap_Create(size.width(), size.height(), 0));
    RenderInto(bitmap.get(), Document().document.get(), size);
    for (auto _ : state) {
        RenderInto(bitmap.get(), Document().document.get(), size);
        benchmark::DoNotOptimize(FPDFBitmap_GetBuffer(bitmap.get()));
    }
    state.SetLabel(SizeLabel(size).toStdString());
}

// The renderer: progressive drawing under the time limit, into its kept pixel memory.
void BM_RenderPage(benchmark::State& state, double zoom)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    PageRenderer renderer;
    renderer.SetDocument(Document().document.get());
    // Two renderings touch both pixel blocks, as the bare touched case does its one.
    renderer.Render(0, kViewSize, zoom);
    renderer.Render(0, kViewSize, zoom);
    for (auto _ : state) {
        if (renderer.Render(0, kViewSize, zoom) != PageRenderer::Outcome::Rendered)
            return state.SkipWithError("the page did not render");
    }
    state.SetLabel(SizeLabel(renderer.BitmapSize()).toStdString());
}

// Zooming between 4 and 3.2 and rendering after each step: the smaller rendering fits the
// larger one's memory, so neither takes fresh pages.
void BM_RenderPageAfterZoomStep(benchmark::State& state)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    PageRenderer renderer;
    renderer.SetDocument(Document().document.get());
    double zoom = 4.0;
    for (int i = 0; i < 2; ++i)
        renderer.Render(0, kViewSize, zoom);
    for (auto _ : state) {
        zoom = zoom == 4.0 ? 3.2 : 4.0;
        renderer.Render(0, kViewSize, zoom);
    }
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
    const QSize size = RenderedSize(1.0);
    const QStringList args = {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                              QStringLiteral("-scale-to-x"), QString::number(size.width()),
                              QStringLiteral("-scale-to-y"), QString::number(size.height()),
                              QStringLiteral("-singlefile"), input, dir.filePath(QStringLiteral("out"))};
    for (auto _ : state) {
        if (QProcess::execute(program, args) != 0)
            return state.SkipWithError("pdftoppm failed");
    }
    state.SetLabel((SizeLabel(size) + QStringLiteral(", process included")).toStdString());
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

KORVATELLE_BENCHMARK_MAIN(QCoreApplication);
