// Character recognition of scans made by code: the error rate against the text the pages were set
// from, next to the engine's own command-line program on the same page images as the yardstick;
// and the speed of the worker pool against one engine reading the pages one after another.
//
//   bench_recognition --benchmark_filter=Accuracy   error rates (one pass, several minutes of CPU)
//   bench_recognition --benchmark_filter=TenPages   speed, render share and peak memory
#include "ocr/documentrecognizer.h"
#include "ocr/pagerecognizer.h"
#include "ocr/tessdata.h"
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "tests/support/scans.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

#include <sys/resource.h>

namespace {

struct ScanSet {
    QByteArray pdf;
    QString reference;
    const char* model;  // the yardstick's model
};

enum class SetKind { Clean, Scanner, Vertical, VerticalScanner };

ScanSet MakeSet(SetKind kind)
{
    QList<scans::TextPage> pages;
    const double sizes[] = {10.5, 11.0, 12.0};
    const bool vertical = kind == SetKind::Vertical || kind == SetKind::VerticalScanner;
    for (int i = 0; i < 3; ++i) {
        if (vertical)
            pages.append({scans::VerticalText(i), sizes[i], true});
        else
            pages.append({scans::HorizontalText(i * 3), sizes[i]});
    }
    QStringList reference;
    for (const scans::TextPage& page : pages)
        reference.append(page.text);
    const bool scanner = kind == SetKind::Scanner || kind == SetKind::VerticalScanner;
    return {scans::Scan(pages, scanner), reference.join(QLatin1Char('\n')), vertical ? "jpn_vert" : "jpn"};
}

const ScanSet& Set(SetKind kind)
{
    static std::map<SetKind, ScanSet> sets;
    auto found = sets.find(kind);
    if (found == sets.end())
        found = sets.emplace(kind, MakeSet(kind)).first;
    return found->second;
}

ScopedPdfDocument Load(const QByteArray& pdf)
{
    return ScopedPdfDocument(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
}

double PeakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QString RecogniseWithProgram(const ScanSet& set)
{
    QString text;
    ScopedPdfDocument document = Load(set.pdf);
    QTemporaryDir folder;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    for (int i = 0; i < FPDF_GetPageCount(document.get()); ++i) {
        GreyPage page;
        if (!RenderGreyPage(document.get(), i, page))
            continue;
        // A PGM carries no resolution, so the program estimates it from the text as it does for
        // most scans; resolution300 adds the --dpi the page was rendered at.
        const QString image = folder.filePath(QStringLiteral("page.pgm"));
        QFile file(image);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("P5\n%1 %2\n255\n").arg(page.width).arg(page.height).toLatin1());
        file.write(reinterpret_cast<const char*>(page.pixels.data()), qint64(page.pixels.size()));
        file.close();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        QStringList args = {image, QStringLiteral("stdout"), QStringLiteral("-l"), QString::fromLatin1(set.model)};
        if (qEnvironmentVariableIsSet("KORVATELLE_YARDSTICK_DPI"))
            args << QStringLiteral("--dpi") << QString::number(page.dpi);
        process.start(program, args);
        process.waitForFinished(-1);
        text += QString::fromUtf8(process.readAllStandardOutput()) + QLatin1Char('\n');
    }
    return text;
}

QString RecogniseWithLibrary(const ScanSet& set)
{
    ScopedPdfDocument document = Load(set.pdf);
    DocumentRecognizer recognizer(document.get());
    if (!recognizer.Start(FindTessdataFolder()) || recognizer.Run() != DocumentRecognizer::Status::Finished)
        return {};
    QList<int> starts;
    return recognizer.Text(starts);
}

void BM_Accuracy(benchmark::State& state, SetKind kind, bool program)
{
    if (program && QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty()) {
        state.SkipWithError("the tesseract program (package tesseract-ocr) is not installed");
        return;
    }
    const ScanSet& set = Set(kind);
    double rate = 0;
    for (auto _ : state) {
        const QString text = program ? RecogniseWithProgram(set) : RecogniseWithLibrary(set);
        rate = scans::CharacterErrorRate(set.reference, text);
    }
    state.counters["cer_percent"] = rate * 100.0;
}

// Ten scanner-like A4 pages.
const QByteArray& TenPages()
{
    static const QByteArray pdf = [] {
        QList<scans::TextPage> pages;
        const double sizes[] = {10.5, 11.0, 12.0};
        for (int i = 0; i < 10; ++i)
            pages.append({scans::HorizontalText(i), sizes[i % 3]});
        return scans::Scan(pages, true);
    }();
    return pdf;
}

// Ten A4 pages filled with text as an office page is, about 1,800 characters each: the
// rendering costs the same as for a sparse page, the reading about four times as much.
const QByteArray& TenFullPages()
{
    static const QByteArray pdf = [] {
        QList<scans::TextPage> pages;
        for (int i = 0; i < 10; ++i) {
            QStringList paragraphs;
            for (int k = 0; k < 4; ++k)
                paragraphs.append(scans::HorizontalText(i + k));
            pages.append({paragraphs.join(QLatin1Char('\n')), 10.5});
        }
        return scans::Scan(pages, true);
    }();
    return pdf;
}

// Reads the ten pages with the given number of workers, one engine each.
void RunTenPages(benchmark::State& state, int workers, const QByteArray& pdf = TenPages())
{
    ScopedPdfDocument document = Load(pdf);
    DocumentRecognizer::Stats stats;
    for (auto _ : state) {
        DocumentRecognizer recognizer(document.get(), workers);
        recognizer.Start(FindTessdataFolder());
        recognizer.Run();
        stats = recognizer.Statistics();
    }
    state.counters["render_cpu_s"] = stats.renderSeconds;
    state.counters["recognize_cpu_s"] = stats.recognizeSeconds;
    state.counters["render_percent"] = 100.0 * stats.renderSeconds / stats.recognizeSeconds;
    state.counters["peak_mb"] = PeakMegabytes();
}

// One engine doing the pages one after another, with the same settings as the pool's engines.
void BM_TenPagesOneEngine(benchmark::State& state)
{
    RunTenPages(state, 1);
}

// The worker pool, one engine for each core.
void BM_TenPagesPool(benchmark::State& state)
{
    RunTenPages(state, 0);
}

// The worker pool on full pages: what rendering adds to the reading of a real office scan.
void BM_TenFullPagesPool(benchmark::State& state)
{
    RunTenPages(state, 0, TenFullPages());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    PdfiumLibrary library;
    const std::pair<const char*, SetKind> sets[] = {{"clean", SetKind::Clean},
                                                    {"scanner", SetKind::Scanner},
                                                    {"vertical", SetKind::Vertical},
                                                    {"vertical_scanner", SetKind::VerticalScanner}};
    for (const auto& [name, kind] : sets) {
        for (const bool program : {false, true}) {
            const std::string title = std::string("BM_Accuracy/") + name + (program ? "/program" : "/library");
            benchmark::RegisterBenchmark(title.c_str(), BM_Accuracy, kind, program)
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("BM_TenPagesOneEngine", BM_TenPagesOneEngine)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_TenPagesPool", BM_TenPagesPool)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_TenFullPagesPool", BM_TenFullPagesPool)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
