// The preview of a one-word change on page 150 of a 300-page document, from the request to the
// drawn page in the window's process, through the preview's own process as the window runs it:
// with the process already holding the document (each request after the first), and from the
// process's start; for a text read from the pages (the opened text handed) and one from the
// attachment (every page read once).
#include "bench/document/longdocument.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "engine/enginemain.h"
#include "engine/guardedreader.h"
#include "engine/layoutpreviewclient.h"
#include "engine/readerworker.h"
#include "pdfium/library.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kPages = 300;
constexpr int kChangedPage = 150;
const QSize kArea(800, 600);  // the page view of a window beside its text

struct Texts {
    QString opened;
    QList<int> pageStarts;
    QString edited[2];  // two one-word changes of the page, asked for in turn
};

Texts ReadTexts()
{
    PdfFile file;
    file.Open(benchdocument::LongDocumentPath(kPages));
    ScopedPdfDocument document = file.LoadDocument();
    const PdfReading reading = ReadPdf(document.get());
    Texts texts{reading.content.text, reading.content.pageStarts, {}};
    const qsizetype at = texts.opened.indexOf(QStringLiteral("quick"), texts.pageStarts.at(kChangedPage - 1));
    texts.edited[0] = QString(texts.opened).replace(at, 5, QStringLiteral("quack"));
    texts.edited[1] = QString(texts.opened).replace(at, 5, QStringLiteral("quirk"));
    return texts;
}

// Waits for the answer; false when it is not a drawn, changed page.
bool Preview(LayoutPreviewClient& client, const QString& text)
{
    QEventLoop loop;
    bool good = false;
    const auto done = QObject::connect(&client, &LayoutPreviewClient::previewed, &loop,
                                       [&](const LayoutPreviewClient::Result& result) {
                                           good = result.status == LayoutSaveStatus::Saved && result.changed
                                               && !result.pixels.isEmpty() && !result.changedBoxes.isEmpty();
                                           loop.quit();
                                       });
    const auto failed = QObject::connect(&client, &LayoutPreviewClient::failed, &loop, &QEventLoop::quit);
    client.Request(text, kChangedPage - 1, kArea, 1.0);
    loop.exec();
    QObject::disconnect(done);
    QObject::disconnect(failed);
    return good;
}

// handOpenedText: as the window previews a text read from the pages; else as for a text from the
// attachment, every page read once, when the first preview is asked for.
LayoutSaveRequest Setup(const PdfFile& file, const Texts& texts, bool handOpenedText = true)
{
    LayoutSaveRequest setup;
    setup.pdfDescriptor = file.Descriptor();
    if (handOpenedText) {
        setup.openedText = texts.opened;
        setup.openedPageStarts = texts.pageStarts;
    }
    return setup;
}

void PreviewOneWord(benchmark::State& state, bool handOpenedText)
{
    PdfFile file;
    file.Open(benchdocument::LongDocumentPath(kPages));
    const Texts texts = ReadTexts();
    LayoutPreviewClient client;
    if (!client.Start(Setup(file, texts, handOpenedText)) || !Preview(client, texts.edited[1])) {
        state.SkipWithError("the preview failed");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        if (!Preview(client, texts.edited[turn++ % 2]))
            state.SkipWithError("the preview failed");
    }
}

void BM_PreviewOneWord(benchmark::State& state)
{
    PreviewOneWord(state, true);
}
BENCHMARK(BM_PreviewOneWord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PreviewOneWordOfATextFromTheAttachment(benchmark::State& state)
{
    PreviewOneWord(state, false);
}
BENCHMARK(BM_PreviewOneWordOfATextFromTheAttachment)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void PreviewFromTheProcessStart(benchmark::State& state, bool handOpenedText)
{
    PdfFile file;
    file.Open(benchdocument::LongDocumentPath(kPages));
    const Texts texts = ReadTexts();
    for (auto _ : state) {
        LayoutPreviewClient client;
        if (!client.Start(Setup(file, texts, handOpenedText)) || !Preview(client, texts.edited[0]))
            state.SkipWithError("the preview failed");
    }
}

void BM_PreviewFromTheProcessStart(benchmark::State& state)
{
    PreviewFromTheProcessStart(state, true);
}
BENCHMARK(BM_PreviewFromTheProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PreviewFromTheProcessStartOfATextFromTheAttachment(benchmark::State& state)
{
    PreviewFromTheProcessStart(state, false);
}
BENCHMARK(BM_PreviewFromTheProcessStartOfATextFromTheAttachment)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace

int main(int argc, char** argv)
{
    if (IsReaderWorker(argc, argv))
        return ReaderWorkerMain(argc, argv);
    QCoreApplication application(argc, argv);
    GuardedReader::UseReaderProgram(QStringLiteral(KORVATELLE_READER_PATH));
    PdfiumLibrary library;
    if (benchdocument::LongDocumentPath(kPages).isEmpty()) {
        std::fputs("bench_layoutpreview: the 300-page document could not be built\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
