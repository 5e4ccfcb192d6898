// Saving texts of 1, 41, 4,100 and 41,000 lines of mixed Japanese and Latin, in normal and A4
// layout, through the whole writer: layout, pages, attachment, serialisation, file replacement.
// font:1 is IPA Mincho, cut down to the glyphs of the text; font:0 a copy of it that cannot be
// cut, so the whole font goes in and all pages are built in one document.
// SaveNovel saves a kanji-heavy text: nearly 3,000 kanji, common ones far more often than rare
// ones, so every 100 pages use most of them and a cut font per run would repeat the common glyphs.
// Counters: the file's size, its PDF pages, and the case's own peak resident memory.
//
// BuildPages sets the pages alone, always in the cut font, either in runs of 100 pages
// (one_document:0, as a save does) or all in one document (one_document:1): the one change
// between the two is where the pages are built.
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "writer/textlayout.h"
#include "writer/textpages.h"
#include "writer/writetextpdf.h"
#include "tests/writer/uncuttablefont.h"

#include <QFile>

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <vector>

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

// The first-level kanji of JIS X 0208, decoded from EUC-JP rows 16 to 47.
QString JisLevelOneKanji()
{
    QString kanji;
    iconv_t codec = iconv_open("UTF-16LE", "EUC-JP");
    if (codec == iconv_t(-1))
        return kanji;
    for (int hi = 0xB0; hi < 0xD0; ++hi) {
        for (int lo = 0xA1; lo < 0xFF; ++lo) {
            char in[2] = {char(hi), char(lo)};
            char16_t out[2] = {};
            char* inAt = in;
            char* outAt = reinterpret_cast<char*>(out);
            size_t inLeft = 2;
            size_t outLeft = sizeof out;
            if (iconv(codec, &inAt, &inLeft, &outAt, &outLeft) != size_t(-1) && outLeft == 2)
                kanji.append(QChar(out[0]));
        }
    }
    iconv_close(codec);
    return kanji.left(2965);
}

// Sentences of kanji drawn with Zipf weights from a fixed shuffle, joined by kana.
QString NovelText(int lines)
{
    quint32 state = 12345;
    const auto next = [&state] { return state = (state * 1103515245u + 12345u) & 0x7fffffffu; };
    QString kanji = JisLevelOneKanji();
    for (qsizetype i = kanji.size() - 1; i > 0; --i)
        std::swap(kanji[i], kanji[qsizetype(next() % quint32(i + 1))]);
    std::vector<double> cumulative;
    double sum = 0;
    for (qsizetype rank = 0; rank < kanji.size(); ++rank)
        cumulative.push_back(sum += 1.0 / double(rank + 1));
    const QString hiragana = QStringLiteral("のにはをたがでてとしれさいかなるもからまずよりうすこへや");
    const QString katakana = QStringLiteral("アイウエオカキクケコサシスセソタチツテトナニヌネノ");
    QStringList out;
    for (int l = 0; l < lines && !kanji.isEmpty(); ++l) {
        QString line;
        const qsizetype length = 30 + next() % 12;
        while (line.size() < length) {
            for (quint32 k = 1 + next() % 3; k > 0; --k) {
                const double at = double(next()) / double(0x7fffffff) * sum;
                const auto rank = std::upper_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin();
                line += kanji.at(qMin<qsizetype>(rank, kanji.size() - 1));
            }
            line += hiragana.at(next() % hiragana.size());
            if (next() % 17 == 0) {
                line += katakana.at(next() % katakana.size());
                line += katakana.at(next() % katakana.size());
            }
            if (next() % 9 == 0)
                line += QStringLiteral("、");
        }
        out.append(line + QStringLiteral("。"));
    }
    return out.join(QLatin1Char('\n'));
}

// The peak resident set of one case, measured from its start: the kernel's high-water mark is
// reset to the current resident set (after freed memory has gone back to the system) when the
// case begins, so an earlier, larger case does not show through. Negative when the kernel does
// not let the mark be reset.
class CasePeakMemory {
public:
    CasePeakMemory()
    {
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_start = StatusKiB("VmRSS:");
    }

    // MiB the case added at its peak to what the process held when it began.
    double AboveStartMiB() const { return m_reset ? double(StatusKiB("VmHWM:") - m_start) / 1024.0 : -1.0; }

private:
    static qint64 StatusKiB(const QByteArray& key)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
        }
        return 0;
    }

    bool m_reset = false;
    qint64 m_start = 0;
};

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
    const CasePeakMemory memory;
    for (auto _ : state) {
        if (WriteTextPdf(text, path, a4, 96, font) != WriteResult::Written)
            state.SkipWithError("the write failed");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    ScopedPdfDocument written(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    state.counters["pages"] = written ? FPDF_GetPageCount(written.get()) : 0;
    const double peak = memory.AboveStartMiB();
    if (peak >= 0)
        state.counters["peak_MiB"] = peak;
}

void BuildPages(benchmark::State& state)
{
    static PdfiumLibrary library;
    const QStringList lines = LayoutLines(MixedText(int(state.range(0))), nullptr);
    const int pagesPerRun = state.range(1) != 0 ? INT_MAX : kPagesPerRun;
    QFile file(MinchoFont().path);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the font is missing");
        return;
    }
    const QByteArray font = file.readAll();
    int pages = 0;
    for (auto _ : state) {
        ScopedPdfDocument document(FPDF_CreateNewDocument());
        if (!BuildTextPages(document.get(), font, lines, pagesPerRun))
            state.SkipWithError("the pages could not be built");
        pages = FPDF_GetPageCount(document.get());
    }
    state.counters["pages"] = pages;
}

// The kanji-heavy text in normal layout and the cut font.
void SaveNovel(benchmark::State& state)
{
    static PdfiumLibrary library;
    const QString text = NovelText(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("novel.pdf"));
    const CasePeakMemory memory;
    for (auto _ : state) {
        if (WriteTextPdf(text, path, false, 96, MinchoFont()) != WriteResult::Written)
            state.SkipWithError("the write failed");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    const double peak = memory.AboveStartMiB();
    if (peak >= 0)
        state.counters["peak_MiB"] = peak;
}

}  // namespace

BENCHMARK(SaveNovel)->ArgName("lines")->Arg(4100)->Arg(41000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK(SaveText)
    ->ArgNames({"lines", "a4", "font"})
    ->ArgsProduct({{1, 41, 4100, 41000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK(BuildPages)
    ->ArgNames({"lines", "one_document"})
    ->ArgsProduct({{8200, 41000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
