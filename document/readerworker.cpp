#include "document/readerworker.h"

#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "document/readermessages.h"
#include "document/writeall.h"
#include "pdfium/library.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Unpacking a valid attachment takes its size a few times over (PDFium's buffer, our bytes, the
// text); 100,000,000 bytes at most, so this much room above what is in use is plenty. An
// attachment that needs more is too large, and the reading fails fast instead of at the limit.
constexpr rlim_t kAttachmentRoom = rlim_t(768) << 20;

rlim_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
}

// Lowers the soft address-space limit while the attachment is unpacked, and restores it.
class AttachmentRoom {
public:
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
    rlimit m_saved{};
    bool m_narrowed = false;
};

}  // namespace

bool IsReaderWorker(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], kReaderArgument) == 0;
}

int ReaderWorkerMain(int argc, char** argv)
{
    // The messages get a descriptor of their own; whatever a library prints goes to stderr.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    ReadOptions options;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], kSkipAttachmentArgument) == 0)
            options.readAttachment = false;
        else if (std::strcmp(argv[i], kVerticalColumnsArgument) == 0)
            options.verticalColumns = true;
        else if (std::strcmp(argv[i], kPartArgument) == 0 && i + 1 < argc
                 && std::sscanf(argv[++i], "%d/%d", &options.part, &options.parts) != 2)
            return 1;
    }
    QByteArray version;
    version.resize(4);
    qToLittleEndian(readermessages::kVersion, version.data());
    if (!WriteAll(out, readermessages::Encode(readermessages::Version, version)))
        return 1;

    PdfiumLibrary library;
    PdfFile file;
    ScopedPdfDocument document;
    if (file.Adopt(::dup(STDIN_FILENO)))
        document = file.LoadDocument();
    if (!document)
        return WriteAll(out, readermessages::Encode(readermessages::LoadFailed)) ? 0 : 1;

    AttachmentRoom room;
    ReadProgress progress;
    progress.attachmentBegins = [&] {
        WriteAll(out, readermessages::Encode(readermessages::AttachmentBegins));
        room.Narrow();
    };
    progress.attachmentEnds = [&] {
        room.Restore();
        WriteAll(out, readermessages::Encode(readermessages::AttachmentEnds));
    };
    progress.pageRead = [&](int done, int count) { WriteAll(out, readermessages::EncodePageRead(done, count)); };
    const PdfReading reading = ReadPdf(document.get(), options, progress);
    document.reset();
    return WriteAll(out, readermessages::EncodeReading(reading)) ? 0 : 1;
}
