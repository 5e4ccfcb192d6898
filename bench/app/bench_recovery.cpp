// The recovery copy at the editor's limits: the snapshot the window's thread takes (the editor's
// window text, and handing it to the store), the write the store's thread does (encoding,
// checksum, writing, syncing, renaming), and a keystroke typed while that write runs.
// Sizes are units of window text in lines of 40 characters and a CR LF, as the keystroke
// benchmark's, up to the editor's limit of 20,000,000 units. A "with stand-in" run has one U+2028
// in its first line, which makes the snapshot read the formats of every block. A protected
// document's copy is sealed: the store's thread derives the key once for the document, then seals
// each copy; the restore derives it again from the password typed and opens the text.
#include "app/korvatelledlg.h"
#include "document/documentpassword.h"
#include "recovery/recoverykey.h"
#include "recovery/recoverystore.h"
#include "editor/editorcontrol.h"
#include "tests/support/scriptedplatform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <map>
#include <memory>

namespace {

QString SampleText(qsizetype units, bool standIn)
{
    const QString line = QStringLiteral("日本語の文章とLatin words が混在する 0123456789 テキスト\r\n");
    QString text;
    text.reserve(units + line.size());
    while (text.size() < units)
        text += line;
    text.truncate(units);
    if (standIn)
        text[3] = QChar::LineSeparator;
    return text;
}

struct Window {
    ScriptedPlatform platform;
    std::unique_ptr<CKorvatelleDlg> dialog;
};

CKorvatelleDlg* WindowWithText(int units, bool standIn)
{
    static std::map<std::pair<int, bool>, Window> windows;
    Window& window = windows[{units, standIn}];
    if (!window.dialog) {
        window.dialog = std::make_unique<CKorvatelleDlg>(window.platform);
        window.dialog->OnInitDialog({});
        window.dialog->resize(900, 700);
        window.dialog->show();
        EditorControl* editor = window.dialog->Editor();
        editor->SetWindowText(SampleText(units, standIn));
        QTextCursor cursor(editor->document()->findBlockByNumber(editor->document()->blockCount() / 2));
        editor->setTextCursor(cursor);
        editor->setFocus();
        QCoreApplication::processEvents();
    }
    return window.dialog.get();
}

RecoveryStore& Store()
{
    static QTemporaryDir folder;
    static RecoveryStore store;
    if (!store.IsOpen())
        store.Open(folder.path());
    return store;
}

const DocumentPassword& Password()
{
    static const DocumentPassword password(QStringLiteral("開け胡麻"));
    return password;
}

RecoveryCopy Snapshot(CKorvatelleDlg* window)
{
    RecoveryCopy copy;
    copy.text = window->Editor()->WindowText();
    copy.filePath = "/home/user/documents/文書.pdf";
    copy.fileStamp = {123456, 1700000000000000000};
    return copy;
}

// What the window's thread does when the delay has passed.
void BM_SnapshotOnWindowThread(benchmark::State& state)
{
    CKorvatelleDlg* window = WindowWithText(int(state.range(0)), state.range(1) != 0);
    RecoveryStore& store = Store();
    for (auto _ : state) {
        store.Write(Snapshot(window));
        state.PauseTiming();
        store.WaitForWrites();
        state.ResumeTiming();
    }
    state.counters["units"] = window->Editor()->WindowTextLength();
}

// What the store's thread does with it.
void BM_WriteOnStoreThread(benchmark::State& state)
{
    const RecoveryCopy copy = Snapshot(WindowWithText(int(state.range(0)), false));
    RecoveryStore& store = Store();
    for (auto _ : state) {
        store.Write(copy);
        store.WaitForWrites();
    }
    state.counters["bytes"] = double(EncodeRecoveryCopy(copy).size());
}

// The same with the text sealed, the key already derived for the document.
void BM_SealedWriteOnStoreThread(benchmark::State& state)
{
    const RecoveryCopy copy = Snapshot(WindowWithText(int(state.range(0)), false));
    RecoveryStore& store = Store();
    store.SetPassword(Password());
    store.Write(copy);  // derives the key
    store.WaitForWrites();
    for (auto _ : state) {
        store.Write(copy);
        store.WaitForWrites();
    }
    store.SetPassword({});
}

// The first copy of a newly opened protected document: the key's derivation, then the write.
void BM_FirstSealedWriteOnStoreThread(benchmark::State& state)
{
    const RecoveryCopy copy = Snapshot(WindowWithText(int(state.range(0)), false));
    RecoveryStore& store = Store();
    int opened = 0;
    for (auto _ : state) {
        store.SetPassword(DocumentPassword(QStringLiteral("文書%1").arg(++opened)));
        store.Write(copy);
        store.WaitForWrites();
    }
    store.SetPassword({});
}

// The key alone, as the store's thread derives it once a document and the restore once a password.
void BM_DeriveKey(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RecoveryKey::DeriveNew(Password()));
}

// What the start does with a copy once the password is typed: read, check, derive the key, open
// the text; against a copy in the clear, which needs no key.
void BM_RestoreCopy(benchmark::State& state)
{
    const bool sealed = state.range(1) != 0;
    const RecoveryCopy copy = Snapshot(WindowWithText(int(state.range(0)), false));
    const std::unique_ptr<RecoveryKey> key = RecoveryKey::DeriveNew(Password());
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/copy.recovery");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(EncodeRecoveryCopy(copy, sealed ? key.get() : nullptr));
    }
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        RecoveryCopy restored;
        if (!DecodeRecoveryCopy(file.readAll(), restored) || !UnsealRecoveryCopy(restored, Password())
            || restored.text.size() != copy.text.size())
            state.SkipWithError("the copy did not come back");
    }
}

// A letter typed while the store writes the text's copy, against the same key with no write.
void BM_KeystrokeWhileWriting(benchmark::State& state)
{
    CKorvatelleDlg* window = WindowWithText(int(state.range(0)), false);
    const bool writing = state.range(1) != 0;
    const RecoveryCopy copy = Snapshot(window);
    RecoveryStore& store = Store();
    EditorControl* editor = window->Editor();
    for (auto _ : state) {
        state.PauseTiming();
        if (writing)
            store.Write(copy);
        state.ResumeTiming();
        QTest::keyClick(editor, Qt::Key_A);
        QCoreApplication::processEvents();
        state.PauseTiming();
        editor->undo();
        QCoreApplication::processEvents();
        store.WaitForWrites();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_SnapshotOnWindowThread)->ArgsProduct({{1000000, 20000000}, {0, 1}})->ArgNames({"units", "standIn"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOnStoreThread)->Arg(1000000)->Arg(20000000)->ArgName("units")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SealedWriteOnStoreThread)->Arg(1000000)->Arg(20000000)->ArgName("units")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSealedWriteOnStoreThread)->Arg(20000000)->ArgName("units")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RestoreCopy)->ArgsProduct({{20000000}, {0, 1}})->ArgNames({"units", "sealed"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeystrokeWhileWriting)->ArgsProduct({{20000000}, {0, 1}})->ArgNames({"units", "writing"})->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
