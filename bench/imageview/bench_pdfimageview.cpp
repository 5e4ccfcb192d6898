// Painting speed of the page image view from its cached bitmap, in the memory shared with the
// drawing process, beside the same paint from the process's own memory; the rendering itself is
// measured without widgets in bench_pagerenderer and bench_drawingprocess.
#include "bench/imageview/benchpage.h"
#include "engine/readerprocess.h"
#include "imageview/pdfimageview.h"
#include "tests/support/drawnpdf.h"

#include <QApplication>
#include <QPainter>
#include <QWindow>

namespace {

const QSize kViewSize(1200, 900);

// The page held by a drawing process, as the window holds it.
DrawingClient& Document()
{
    static const std::unique_ptr<DrawingClient> drawn = [] {
        UseReaderProgram(QStringLiteral(KORVATELLE_READER_PATH));
        return fixtures::DrawnPdf(bench::JapaneseTextPage(), 1);
    }();
    return *drawn;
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
    view.SetDocument(&Document());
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

// The same paint from a copy of the bitmap in the process's own memory, as the view painted when
// it drew the pages itself: the shared memory must paint as fast.
class HeapPaint : public QWidget {
public:
    QImage image;
    QRect target;

    HeapPaint()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(220, 220, 220));
        painter.drawImage(target, image);
    }
};

void BM_PaintFromOwnMemory(benchmark::State& state, double renderZoom, double shownZoom)
{
    if (!bench::HaveFont())
        return state.SkipWithError("the Mincho font is missing");
    CPdfImageView view;
    view.resize(kViewSize);
    const QPoint centre(kViewSize.width() / 2, kViewSize.height() / 2);
    view.SetDocument(&Document());
    view.SetZoom(renderZoom, centre);
    view.RenderPage();
    view.SetZoom(shownZoom, centre);
    const DrawingClient::Picture& picture = Document().CachedPicture();
    HeapPaint paint;
    paint.image = QImage(picture.pixels, picture.size.width(), picture.size.height(), picture.stride,
                         QImage::Format_RGB32)
                      .copy();
    paint.target = view.PageRect();
    paint.resize(kViewSize);
    paint.show();
    while (!paint.windowHandle() || !paint.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    for (auto _ : state)
        paint.repaint();
}

}  // namespace

BENCHMARK_CAPTURE(BM_PaintFromOwnMemory, fit, 1.0, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromOwnMemory, zoom4, 4.0, 4.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromCache, fit, 1.0, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromCache, fitStretchedOneStep, 1.0, 1.25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromCache, zoom4, 4.0, 4.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintFromCache, zoom4ShrunkOneStep, 4.0, 3.2)->Unit(benchmark::kMillisecond);

KORVATELLE_BENCHMARK_MAIN(QApplication);
