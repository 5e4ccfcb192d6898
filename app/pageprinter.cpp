#include "app/pageprinter.h"

#include "engine/drawingclient.h"
#include "platform/cupsjob.h"

#include <QFile>

#include <QImage>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>

#include <algorithm>

namespace {

constexpr int kMaxPrintDpi = 600;

// The print engine's property for a CUPS queue's job options, which Qt keeps among its private
// keys; the print dialog's own options travel in it.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Draws the page and sets it on the painter's page, centred on the paper.
bool PrintPage(DrawingClient& drawing, int page, QPainter& painter, const QRectF& paper, double scale)
{
    const QSize area(qMax(1, qRound(paper.width() / scale)), qMax(1, qRound(paper.height() / scale)));
    if (drawing.DrawPage(page, area, 1.0) != DrawingClient::Outcome::Drawn)
        return false;
    const DrawingClient::Picture& picture = drawing.CachedPicture();
    // A new image each page: the print engine keys what it has already written by the image.
    const QImage image(picture.pixels, picture.size.width(), picture.size.height(), picture.stride,
                       QImage::Format_RGB32);
    const QSizeF size(picture.size.width() * scale, picture.size.height() * scale);
    const QPointF corner(paper.left() + (paper.width() - size.width()) / 2, paper.top() + (paper.height() - size.height()) / 2);
    painter.drawImage(QRectF(corner, size), image);
    return true;
}

// Ends a job that is not to print: the print engine hands over whatever was painted once the
// painting ends, so a queue's job is held there and then cancelled, and a file is removed.
void Withdraw(QPrinter& printer, QPainter& painter)
{
    QPrintEngine* engine = printer.printEngine();
    const bool queued = printer.outputFileName().isEmpty();
    if (queued) {
        const QStringList options = engine->property(kCupsOptions).toStringList();
        engine->setProperty(kCupsOptions, WithHeldJob(options));
    }
    painter.end();
    if (queued)
        CancelHeldJob(printer.printerName(), printer.docName());
    else
        QFile::remove(printer.outputFileName());
}

}  // namespace

PrintOutcome PrintPages(DrawingClient& drawing, QPrinter& printer, int first, int last, const PrintProgress& progress)
{
    printer.setFullPage(true);
    QPainter painter;
    if (first > last || !painter.begin(&printer))
        return PrintOutcome::Failed;
    const int resolution = qMax(1, printer.resolution());
    const double scale = double(resolution) / std::min(resolution, kMaxPrintDpi);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const int count = last - first + 1;
    for (int page = first; page <= last; ++page) {
        if (progress && !progress(page - first, count)) {
            Withdraw(printer, painter);
            return PrintOutcome::Cancelled;
        }
        if ((page > first && !printer.newPage()) || !PrintPage(drawing, page, painter, paper, scale)) {
            Withdraw(printer, painter);
            return PrintOutcome::Failed;
        }
    }
    if (progress)
        progress(count, count);
    return painter.end() ? PrintOutcome::Printed : PrintOutcome::Failed;
}
