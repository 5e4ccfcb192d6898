#include "engine/readerworker.h"

#include "engine/confinedload.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "engine/readermessages.h"
#include "engine/readingplan.h"
#include "engine/sandbox.h"
#include "engine/writeall.h"
#include "pdfium/library.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Unpacking a valid attachment takes its size a few times over (PDFium's buffer, our bytes, the
// text); 100,000,000 bytes at most, so this much room above what is in use is plenty. An
// attachment that needs more is too large, and the reading fails fast instead of at the limit.
constexpr rlim_t kAttachmentRoom = rlim_t(768) << 20;

// Lowers the soft address-space limit while the attachment is unpacked, and restores it. The
// process's own memory figures are opened at once, before the process is confined.
class AttachmentRoom {
public:
    AttachmentRoom() : m_statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)) {}
    ~AttachmentRoom()
    {
        if (m_statm >= 0)
            ::close(m_statm);
    }
    AttachmentRoom(const AttachmentRoom&) = delete;
    AttachmentRoom& operator=(const AttachmentRoom&) = delete;

    void Narrow()
    {
        if (::getrlimit(RLIMIT_AS, &m_saved) != 0 || m_saved.rlim_cur == RLIM_INFINITY)
            return;
        rlimit narrowed = m_saved;
        narrowed.rlim_cur = std::min(m_saved.rlim_cur, AddressSpaceInUse() + kAttachmentRoom);
        m_narrowed = ::setrlimit(RLIMIT_AS, &narrowed) == 0;
    }
    void Restore()
    {
        if (m_narrowed)
            ::setrlimit(RLIMIT_AS, &m_saved);
        m_narrowed = false;
    }

private:
    rlim_t AddressSpaceInUse() const
    {
        char text[64] = {};
        if (m_statm < 0 || ::pread(m_statm, text, sizeof text - 1, 0) <= 0)
            return 0;
        return rlim_t(std::strtoull(text, nullptr, 10)) * rlim_t(::sysconf(_SC_PAGESIZE));
    }

    int m_statm;
    rlimit m_saved{};
    bool m_narrowed = false;
};

}  // namespace

bool IsReaderWorker(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], kReaderArgument) == 0;
}

namespace {

struct WorkerArguments {
    ReadOptions options;
    int planProcesses = 0;  // 0: the part is given
    long long maxUnits = 0;
    const char* probe = nullptr;
};

bool ParseArguments(int argc, char** argv, WorkerArguments& parsed)
{
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], kSkipAttachmentArgument) == 0)
            parsed.options.readAttachment = false;
        else if (std::strcmp(argv[i], kLoadOnlyArgument) == 0)
            parsed.options.extract = false;
        else if (std::strcmp(argv[i], kVerticalColumnsArgument) == 0)
            parsed.options.verticalColumns = true;
        else if (std::strcmp(argv[i], kFormValuesArgument) == 0)
            parsed.options.formValues = true;
        else if (std::strcmp(argv[i], kPartArgument) == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%d/%d", &parsed.options.part, &parsed.options.parts) != 2)
                return false;
        } else if (std::strcmp(argv[i], kPlanArgument) == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%d", &parsed.planProcesses) != 1)
                return false;
        } else if (std::strcmp(argv[i], kSandboxProbeArgument) == 0 && hasValue) {
            parsed.probe = argv[++i];
        } else if (std::strcmp(argv[i], kMaxUnitsArgument) == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%lld", &parsed.maxUnits) != 1)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// The process's share of the address space once the reading is split: it gives up what the
// other parts take.
void NarrowToShare(int parts)
{
    rlimit limit{};
    if (parts <= 1 || ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_max == RLIM_INFINITY)
        return;
    const rlim_t share = rlim_t(PartAddressSpace(quint64(limit.rlim_max), parts));
    const rlimit narrowed{share, share};
    ::setrlimit(RLIMIT_AS, &narrowed);
}

}  // namespace

int ReadingWorkerMain(int argc, char** argv)
{
    // The messages get a descriptor of their own; whatever a library prints goes to stderr.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    WorkerArguments arguments;
    if (!ParseArguments(argc, argv, arguments))
        return 1;
    if (!WriteAll(out, readermessages::EncodeVersion()))
        return 1;

    const int parent = int(::getppid());
    PdfiumLibrary library;
    AttachmentRoom room;  // opens its /proc entry now
    PdfFile file;
    OpenFailure failure = OpenFailure::Unknown;
    ScopedPdfDocument document = ConfineAndLoad(file, {Confinement::Reading, out}, failure);
    if (!document)
        return WriteAll(out, readermessages::EncodeLoadFailed(failure)) ? 0 : 1;
    if (arguments.probe)
        return ProbeSandbox(arguments.probe, parent, out) ? 3 : 4;
    ReadProgress progress;
    progress.attachmentBegins = [&] {
        WriteAll(out, readermessages::Encode(readermessages::AttachmentBegins));
        room.Narrow();
    };
    progress.attachmentEnds = [&] {
        room.Restore();
        WriteAll(out, readermessages::Encode(readermessages::AttachmentEnds));
    };
    if (arguments.planProcesses > 0) {
        progress.planParts = [&](int pageCount, bool textFromAttachment) {
            const int parts = PartCount(pageCount, arguments.planProcesses);
            NarrowToShare(parts);
            WriteAll(out, readermessages::EncodePlan(pageCount, parts, textFromAttachment));
            return parts;
        };
    }
    progress.pageRead = [&](int done, int count) { WriteAll(out, readermessages::EncodePageRead(done, count)); };
    const PdfReading reading = ReadPdf(document.get(), arguments.options, progress);
    document.reset();
    if (arguments.maxUnits > 0 && reading.content.text.size() > arguments.maxUnits)
        return WriteAll(out, readermessages::Encode(readermessages::TooLarge)) ? 0 : 1;
    return WriteAll(out, readermessages::EncodeReading(reading)) ? 0 : 1;
}
