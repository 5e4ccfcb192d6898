/*
 * Runs the process that draws a document's pages on request. DrawingWorkerMain sends the version,
 * confines itself while loading the document, reports Ready and hands over to Drawer, whose Serve
 * loop reads requests from one descriptor and writes answers to another, one drawing at a time.
 * Pixels go straight into blocks mapped from descriptors the process was started with, so a
 * picture's answer carries only its measures. During a drawing DrawPause polls the request
 * descriptor without reading from it, so the newer request is still there for Serve to take.
 */
#include "engine/drawingworker.h"

#include "engine/confinedload.h"
#include "engine/drawingprotocol.h"
#include "document/pagecharacters.h"
#include "document/pdffile.h"
#include "engine/readermessages.h"
#include "engine/readerworker.h"
#include "engine/writeall.h"
#include "pdfium/library.h"
#include "render/greylayout.h"
#include "render/pagerenderer.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr FPDF_DWORD kPageFill = 0xFFFFFFFF;  // opaque white, 0xAARRGGBB
// How often a drawing looks for a newer request: often enough that a page turned away from is
// given up at once, seldom enough that looking costs nothing.
constexpr qint64 kLookMs = 5;

// Looks without waiting. A closed other end counts as readable too, so callers notice it:
// ReadRequest then returns false and Serve ends.
bool Readable(int descriptor)
{
    pollfd watched{descriptor, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&watched, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// One whole request; false at the end of the requests.
bool ReadRequest(int descriptor, drawing::Request& request)
{
    auto* bytes = reinterpret_cast<char*>(&request);
    std::size_t done = 0;
    // A socket may hand over a record in pieces, so reading goes on until all of it is here.
    while (done < sizeof request) {
        const ssize_t got = ::read(descriptor, bytes + done, sizeof request - done);
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the stream, an error, or a record cut short: the request may then be partly
        // overwritten and must not be used.
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// A block of the window's memory as this process maps it, kept between requests of one size.
class MappedBlock {
public:
    ~MappedBlock() { Unmap(); }

    std::uint8_t* Map(int descriptor, std::size_t bytes)
    {
        // Only the size is compared, so a block number must keep its descriptor for as long as the
        // process runs.
        if (m_data && m_size == bytes)
            return m_data;
        Unmap();
        // MAP_SHARED makes the pixels written here visible to the other process; a private mapping
        // would keep them in this one.
        void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        m_data = static_cast<std::uint8_t*>(mapped);
        m_size = bytes;
        return m_data;
    }
    void Unmap()
    {
        if (m_data)
            ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Ways to fail on purpose. All but SlowLoad strike when the chosen page is drawn; SlowLoad delays
// the loading.
enum class Fault { None, Abort, Hang, Spin, Memory, SlowLoad };

struct Arguments {
    Fault fault = Fault::None;
    int faultPage = -1;  // the milliseconds of SlowLoad
    int cpuSeconds = 0;  // 0: no limit of its own
};

// Splits text such as "hang:3" into Fault::Hang and page 3. Both the word and the number are
// required, and an unknown word is refused.
bool ParseFault(const char* text, Arguments& parsed)
{
    // Room for the 15 letters the format admits and the closing zero.
    char what[16] = {};
    if (std::sscanf(text, "%15[a-z]:%d", what, &parsed.faultPage) != 2)
        return false;
    if (std::strcmp(what, "abort") == 0)
        parsed.fault = Fault::Abort;
    else if (std::strcmp(what, "hang") == 0)
        parsed.fault = Fault::Hang;
    else if (std::strcmp(what, "spin") == 0)
        parsed.fault = Fault::Spin;
    else if (std::strcmp(what, "memory") == 0)
        parsed.fault = Fault::Memory;
    else if (std::strcmp(what, "slowload") == 0)
        parsed.fault = Fault::SlowLoad;
    else
        return false;
    return true;
}

bool ParseArguments(int argc, char** argv, Arguments& parsed)
{
    // The first three arguments are the program and the two IsDrawingWorker checks. Each option
    // after them needs a value, and an unknown option fails the whole start.
    for (int i = 3; i < argc; ++i) {
        if (i + 1 >= argc)
            return false;
        if (std::strcmp(argv[i], kDrawFaultArgument) == 0) {
            if (!ParseFault(argv[++i], parsed))
                return false;
        } else if (std::strcmp(argv[i], kDrawCpuArgument) == 0) {
            if (std::sscanf(argv[++i], "%d", &parsed.cpuSeconds) != 1 || parsed.cpuSeconds < 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// The CPU time the process may use from now on: SIGXCPU ends it once the soft limit is reached.
// The hard limit stays as it was, so that the next drawing can be given its own seconds again.
void LimitCpuFromNow(int seconds)
{
    rusage used{};
    rlimit limit{};
    if (seconds <= 0 || ::getrusage(RUSAGE_SELF, &used) != 0 || ::getrlimit(RLIMIT_CPU, &limit) != 0)
        return;
    // The limit counts from the start of the process, so the time already used is added, with one
    // second for the dropped fractions: 2.4 s user and 0.3 s system give 2 + 0 + 1 = 3, and with
    // 10 seconds allowed the soft limit becomes 13.
    const rlim_t spent = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    // A soft limit above the hard one would be refused by setrlimit.
    limit.rlim_cur = std::min<rlim_t>(spent + rlim_t(seconds), limit.rlim_max);
    ::setrlimit(RLIMIT_CPU, &limit);
}

[[noreturn]] void Misbehave(Fault fault)
{
    // Sleeping uses next to no CPU time, so the CPU limit does not end this one, while Spin below
    // runs into it.
    if (fault == Fault::Hang) {
        for (;;)
            ::sleep(1);
    }
    if (fault == Fault::Spin) {
        for (;;)
            asm volatile("" ::: "memory");  // a loop the compiler keeps
    }
    if (fault == Fault::Memory) {
        // Taken until the address-space limit refuses more, as a runaway parser would.
        for (std::vector<char*> taken;;) {
            char* block = new char[64 << 20];
            block[0] = 1;
            taken.push_back(block);
        }
    }
    std::abort();
}

// Asked by PDFium between drawing steps: pause, and give the drawing up, once a newer request
// waits.
struct DrawPause : IFSDK_PAUSE {
    QElapsedTimer clock;
    int requests;
    bool superseded = false;

    explicit DrawPause(int requestDescriptor) : requests(requestDescriptor)
    {
        version = 1;
        user = nullptr;
        // PDFium calls back through a plain function pointer, so the lambda captures nothing and
        // gets back to this object from the base pointer it is handed.
        NeedToPauseNow = [](IFSDK_PAUSE* self) -> FPDF_BOOL { return static_cast<DrawPause*>(self)->Look(); };
        clock.start();
    }
    bool Look()
    {
        // Once set, superseded stays set, so the drawing loop can rely on it after PDFium has
        // returned.
        if (!superseded && clock.elapsed() >= kLookMs) {
            superseded = Readable(requests);
            clock.restart();
        }
        return superseded;
    }
};

// Holds the loaded document and the mapped blocks between requests, and answers each request it
// takes up with Begun and then one closing message.
class Drawer {
public:
    Drawer(FPDF_DOCUMENT document, int out, const Arguments& arguments)
        : m_document(document), m_out(out), m_arguments(arguments)
    {
    }

    // Answers requests until the window closes its end.
    void Serve()
    {
        drawing::Request request;
        if (!ReadRequest(drawing::kRequestDescriptor, request))
            return;
        for (;;) {
            // Only the newest of the requests waiting is drawn; the others are answered at once.
            drawing::Request newer;
            // With requests 5, 6 and 7 waiting, 5 and 6 are answered Dropped and 7 is drawn.
            while (Readable(drawing::kRequestDescriptor)) {
                if (!ReadRequest(drawing::kRequestDescriptor, newer))
                    return;
                Say(readermessages::Dropped, Answer(request));
                request = newer;
            }
            // The window times the drawing from here, not from when it asked: the process may
            // still have been loading a page asked for before (loading cannot be interrupted).
            Say(readermessages::Begun, Answer(request));
            // Set anew for each drawing, so that a long session does not use up the allowance.
            LimitCpuFromNow(m_arguments.cpuSeconds);
            Draw(request);
            // Waits here while there is nothing to do. After a drawing was given up, the request
            // that displaced it is read at once.
            if (!ReadRequest(drawing::kRequestDescriptor, request))
                return;
        }
    }

private:
    // Starts an answer with the request's id, which tells the receiver what it belongs to; the
    // other fields stay zero.
    static drawing::Answer Answer(const drawing::Request& request)
    {
        drawing::Answer answer;
        answer.id = request.id;
        return answer;
    }

    void Say(readermessages::Kind kind, const drawing::Answer& answer)
    {
        WriteAll(m_out, readermessages::Encode(kind, drawing::EncodeAnswer(answer)));
    }

    void Draw(const drawing::Request& request)
    {
        if (request.picture == drawing::Picture::Characters) {
            SayCharacters(request);
            return;
        }
        drawing::Answer answer = Answer(request);
        const readermessages::Kind kind = DrawInto(request, answer);
        Say(kind, answer);
    }

    void SayCharacters(const drawing::Request& request)
    {
        const drawing::Answer answer = Answer(request);
        PageCharacters characters;
        if (request.page < 0 || request.page >= FPDF_GetPageCount(m_document)) {
            Say(readermessages::DrawFailed, answer);
            return;
        }
        ScopedPdfPage page(FPDF_LoadPage(m_document, request.page));
        if (!page || !ReadPageCharacters(page.get(), characters)) {
            Say(readermessages::DrawFailed, answer);
            return;
        }
        // The characters follow directly after the fixed-size record. DecodeAnswer accepts the
        // record alone, so it has to be cut off the front first.
        WriteAll(m_out, readermessages::Encode(readermessages::Characters,
                                               drawing::EncodeAnswer(answer) + EncodePageCharacters(characters)));
    }

    // Returns the kind of message to send and fills in the answer as far as it gets. The checks
    // run from cheap to costly, and nothing is mapped before the size is known to fit.
    readermessages::Kind DrawInto(const drawing::Request& request, drawing::Answer& answer)
    {
        const bool grey = request.picture == drawing::Picture::Grey;
        // Views may use blocks 0 and 1, grey pictures only block 2. This also keeps the index into
        // m_blocks within its range.
        const bool blockFits = grey ? request.block == drawing::kGreyBlock : request.block < drawing::kViewBlocks;
        if (!blockFits || request.page < 0 || request.page >= FPDF_GetPageCount(m_document))
            return readermessages::DrawFailed;
        // Without a fault option faultPage is -1, which cannot match because negative pages were
        // refused above.
        if (request.page == m_arguments.faultPage)
            Misbehave(m_arguments.fault);
        ScopedPdfPage page(FPDF_LoadPage(m_document, request.page));
        if (!page)
            return readermessages::DrawFailed;
        answer.pageWidth = FPDF_GetPageWidth(page.get());
        answer.pageHeight = FPDF_GetPageHeight(page.get());
        int format = FPDFBitmap_BGRx;
        if (grey) {
            GreyLayout layout;
            if (!LayOutGreyPage(answer.pageWidth, answer.pageHeight, layout))
                return readermessages::DrawFailed;
            answer.width = layout.width;
            answer.height = layout.height;
            answer.stride = layout.width;
            answer.dpi = layout.dpi;
            format = FPDFBitmap_Gray;
        } else {
            const QSize area(request.areaWidth, request.areaHeight);
            // Written as a negation so that a zoom that is not a number is refused too.
            if (!PageRenderer::UsablePageSize(answer.pageWidth, answer.pageHeight) || area.width() <= 0
                || area.height() <= 0 || !(request.zoom > 0))
                return readermessages::DrawFailed;
            const QSize size = PageRenderer::BitmapSizeFor(area, answer.pageWidth, answer.pageHeight, request.zoom);
            answer.width = size.width();
            answer.height = size.height();
            answer.stride = size.width() * 4;
        }
        // Multiplied in 64 bits, since the product may exceed 32. A view of 1000 by 1414 pixels
        // has a stride of 4000 and needs 5,656,000 bytes; a grey picture of that size needs
        // 1,414,000.
        const quint64 needed = quint64(answer.stride) * quint64(answer.height);
        // Nothing has been drawn yet: the answer names the bytes needed, and the page has to be
        // asked for again with a larger block.
        if (needed > request.blockBytes) {
            answer.bytesNeeded = needed;
            return readermessages::NeedsRoom;
        }
        // The whole block is mapped, not just the needed part, so pictures of different sizes in
        // one block share a mapping.
        std::uint8_t* pixels = MapBlock(request.block, request.blockBytes);
        if (!pixels)
            return readermessages::DrawFailed;
        // The bitmap draws into the mapped memory and does not own it, so the block must stay
        // mapped until the bitmap is gone.
        ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(answer.width, answer.height, format, pixels, answer.stride));
        if (!bitmap)
            return readermessages::DrawFailed;
        // PDFium paints over what is there, and the block may still hold an earlier picture, so it
        // is made white first. The grey stride equals the width, so the needed bytes are exactly
        // its pixels.
        if (grey)
            std::memset(pixels, 0xFF, needed);
        else
            FPDFBitmap_FillRect(bitmap.get(), 0, 0, answer.width, answer.height, kPageFill);
        DrawPause pause(drawing::kRequestDescriptor);
        int status = FPDF_RenderPageBitmap_Start(bitmap.get(), page.get(), 0, 0, answer.width, answer.height, 0,
                                                 FPDF_ANNOT, &pause);
        while (status == FPDF_RENDER_TOBECONTINUED && !pause.superseded)
            status = FPDF_RenderPage_Continue(page.get(), &pause);
        // Releases what PDFium keeps for a drawing in steps, also when it was given up halfway.
        FPDF_RenderPage_Close(page.get());
        // Still unfinished after the loop means a newer request came. A drawing that finished
        // despite one is reported as drawn.
        if (status == FPDF_RENDER_TOBECONTINUED)
            return readermessages::Dropped;
        return status == FPDF_RENDER_DONE ? readermessages::Drawn : readermessages::DrawFailed;
    }

    // The block mapped; a block of another size is mapped again. When the address space will not
    // hold it beside the others, they are let go first.
    std::uint8_t* MapBlock(quint32 block, quint64 bytes)
    {
        // Descriptors follow the block numbers: block 0 is descriptor 4 and the grey block 2 is
        // descriptor 6.
        const int descriptor = drawing::kFirstBlockDescriptor + int(block);
        if (std::uint8_t* pixels = m_blocks[block].Map(descriptor, std::size_t(bytes)))
            return pixels;
        for (quint32 other = 0; other < m_blocks.size(); ++other) {
            if (other != block)
                m_blocks[other].Unmap();
        }
        return m_blocks[block].Map(descriptor, std::size_t(bytes));
    }

    // Not owned: DrawingWorkerMain keeps the document open until Serve has returned.
    FPDF_DOCUMENT m_document;
    int m_out;
    Arguments m_arguments;
    std::array<MappedBlock, drawing::kBlocks> m_blocks;
};

}  // namespace

bool IsDrawingWorker(int argc, char** argv)
{
    return argc >= 3 && std::strcmp(argv[1], kReaderArgument) == 0 && std::strcmp(argv[2], kDrawArgument) == 0;
}

int DrawingWorkerMain(int argc, char** argv)
{
    // The messages get a descriptor of their own; whatever a library prints goes to stderr.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    Arguments arguments;
    if (!IsDrawingWorker(argc, argv) || !ParseArguments(argc, argv, arguments))
        return 1;
    // The version has to be the first message, before a load that may fail or never end.
    if (!WriteAll(out, readermessages::EncodeVersion()))
        return 1;

    // Loading gets an allowance of its own; Serve sets a new one for each drawing.
    LimitCpuFromNow(arguments.cpuSeconds);
    // Destroyed in reverse order: the document closes first, then the file, and the library goes
    // last.
    PdfiumLibrary library;
    PdfFile file;
    OpenFailure failure = OpenFailure::Unknown;
    ScopedPdfDocument document = ConfineAndLoad(file, {Confinement::Drawing, out}, failure);
    // A document that cannot be loaded is a result, not a crash: once the failure is reported, the
    // process exits with 0.
    if (!document)
        return WriteAll(out, readermessages::EncodeLoadFailed(failure)) ? 0 : 1;
    if (arguments.fault == Fault::SlowLoad)
        ::usleep(useconds_t(arguments.faultPage) * 1000);
    // Ready carries the page count as four little-endian bytes.
    QByteArray count;
    count.resize(4);
    qToLittleEndian(quint32(std::max(0, FPDF_GetPageCount(document.get()))), count.data());
    if (!WriteAll(out, readermessages::Encode(readermessages::Ready, count)))
        return 1;
    Drawer(document.get(), out, arguments).Serve();
    return 0;
}
