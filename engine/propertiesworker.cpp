#include "engine/propertiesworker.h"

#include "engine/confinedload.h"
#include "document/pdffile.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"
#include "engine/writeall.h"
#include "pdfium/library.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPollMilliseconds = 100;
constexpr qsizetype kMaxAnswer = 64 << 20;  // fonts and texts of a hostile file stay within this
constexpr int kCollectWaits = 200;          // of a tenth of the poll each: two seconds

}  // namespace

// argv: the program, kReaderArgument, kPropertiesArgument, and for a test kSandboxProbeArgument
// with what to try once confined.
bool IsPropertiesWorker(int argc, char** argv)
{
    const bool probe = argc == 5 && std::strcmp(argv[3], kSandboxProbeArgument) == 0;
    return (argc == 3 || probe) && std::strcmp(argv[1], kReaderArgument) == 0
           && std::strcmp(argv[2], kPropertiesArgument) == 0;
}

int PropertiesWorkerMain(int argc, char** argv)
{
    // The answer gets a descriptor of its own; whatever a library prints goes to stderr.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0 || !IsPropertiesWorker(argc, argv))
        return 1;
    const int parent = int(::getppid());
    PdfiumLibrary library;
    PdfFile file;  // declared before the document that reads it
    OpenFailure failure = OpenFailure::Unknown;
    ScopedPdfDocument document = ConfineAndLoad(file, ConfinedLoad{Confinement::Reading, out}, failure);
    if (!document)
        return 1;
    if (argc == 5)
        return ProbeSandbox(argv[4], parent, out) ? 3 : 4;
    return WriteAll(out, EncodeProperties(ReadDocumentProperties(document.get()))) ? 0 : 1;
}

// A process silent for twice its CPU limit and ten seconds is stuck, as for a reading.
bool RunPropertiesReading(int descriptor, const DocumentPassword& password, const ProcessLimits& limits,
                          DocumentProperties& properties, const std::function<void()>& waiting)
{
    ReaderProcess process;
    if (!StartReaderProcess(descriptor, {kReaderArgument, kPropertiesArgument}, limits, process, password))
        return false;
    const qint64 patienceMs = (2 * qint64(limits.cpuSeconds > 0 ? limits.cpuSeconds : 60) + 10) * 1000;
    QElapsedTimer quiet;
    quiet.start();
    QByteArray answer;
    bool broken = false;
    char chunk[65536];
    for (;;) {
        pollfd watched{process.pipe, POLLIN, 0};
        const int ready = ::poll(&watched, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR) {
            broken = true;
            break;
        }
        if (ready <= 0) {
            if (quiet.elapsed() > patienceMs) {
                broken = true;
                break;
            }
            if (waiting)
                waiting();
            continue;
        }
        const ssize_t got = ::read(process.pipe, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        answer.append(chunk, qsizetype(got));
        quiet.restart();
        if (answer.size() > kMaxAnswer) {
            broken = true;
            break;
        }
    }
    ::close(process.pipe);
    int status = 0;
    if (broken) {
        KillAndCollect(process.pid);
        return false;
    }
    for (int waits = 0; !TryCollect(process.pid, status); ++waits) {
        if (waits == kCollectWaits) {
            KillAndCollect(process.pid);
            return false;
        }
        ::poll(nullptr, 0, kPollMilliseconds / 10);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && DecodeProperties(answer, properties);
}
