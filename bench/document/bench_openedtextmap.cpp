// Finding the places of an edited text's characters on its pages again once typing pauses: the
// line alignment of the whole text against the text the PDF was read with, after a one-character
// change in the middle, for 300 and 3,000 pages of 41 lines of 40 characters.
#include "document/openedtextmap.h"

#include <QList>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLinesPerPage = 41;
constexpr int kLineLength = 40;

void ReadText(int pages, QString& text, QList<int>& starts)
{
    for (int p = 0; p < pages; ++p) {
        starts.append(int(text.size()));
        for (int k = 0; k < kLinesPerPage; ++k) {
            if (k > 0)
                text += QStringLiteral("\r\n");
            for (int c = 0; c < kLineLength; ++c)
                text += QChar(0x4E00 + (p * 7 + k * 13 + c) % 2000);
        }
        if (p + 1 < pages)
            text += QStringLiteral("\r\n\r\n");
    }
}

void BM_FindPlacesAfterAnEdit(benchmark::State& state)
{
    QString text;
    QList<int> starts;
    ReadText(int(state.range(0)), text, starts);
    OpenedTextMap map;
    map.SetOpened(text, starts);
    QString edited = text;
    edited[edited.size() / 2] = QChar(u'X');
    for (auto _ : state) {
        map.SetCurrent(edited);
        benchmark::DoNotOptimize(map.PageAt(int(edited.size() / 2)));
    }
}
BENCHMARK(BM_FindPlacesAfterAnEdit)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
