/*
 * Runs in the child process that draws previews of a document. It reads the opened text and the
 * fallback fonts, loads the document under confinement, reports Ready, and then answers requests
 * one at a time until the request stream ends. For each, LayoutPreviewer works out the changed
 * document, the wanted page is drawn into memory shared with the client, and an answer with the
 * measures and changed boxes is written to the output. The order of the start matters: files
 * needed by name are read before ConfineAndLoad.
 */
#include "engine/layoutpreviewworker.h"

#include "document/pdffile.h"
#include "engine/confinedload.h"
#include "engine/readermessages.h"
#include "engine/layoutsaveworker.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"
#include "engine/writeall.h"
#include "pdfium/library.h"
#include "render/pagerenderer.h"
#include "writer/fontlibraries.h"

#include "writer/layoutsave.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr FPDF_DWORD kPageFill = 0xFFFFFFFF;
// A text larger than the editor takes is no request.
constexpr quint64 kMaxTextBytes = quint64(20000000) * 3;
// The page is mapped onto a device of a hundred pixels a point, so that boxes keep their
// fractions of a point.
constexpr double kDeviceScale = 100.0;

// An end of the stream gives false even after part of the bytes, so a client that closes its
// socket ends the request loop.
bool ReadWhole(int descriptor, char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// A request is the struct's own bytes followed by textBytes bytes of UTF-8. The length is checked
// before a buffer of that size is made; the bound of 60,000,000 bytes allows three for each of
// 20,000,000 UTF-16 units, the most UTF-8 needs for one.
bool ReadRequest(preview::Request& request, QString& text)
{
    if (!ReadWhole(preview::kRequestDescriptor, reinterpret_cast<char*>(&request), sizeof request)
        || request.textBytes > kMaxTextBytes)
        return false;
    QByteArray bytes(qsizetype(request.textBytes), Qt::Uninitialized);
    if (!ReadWhole(preview::kRequestDescriptor, bytes.data(), std::size_t(bytes.size())))
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns a box in page coordinates, where y grows upwards, into left, top, width and height in
// points from the top left. On an unrotated page 792 points high with its origin at 0, a top of
// 700 maps to device y 9200 and so to 92 points. Minimum and absolute value are needed because a
// rotated page can swap the corners. A failed conversion adds nothing.
void PutBox(QByteArray& out, FPDF_PAGE page, const FS_RECTF& box, int width, int height)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!FPDF_PageToDevice(page, 0, 0, width, height, 0, box.left, box.top, &x0, &y0)
        || !FPDF_PageToDevice(page, 0, 0, width, height, 0, box.right, box.bottom, &x1, &y1))
        return;
    const double values[4] = {std::min(x0, x1) / kDeviceScale, std::min(y0, y1) / kDeviceScale,
                              std::abs(x1 - x0) / kDeviceScale, std::abs(y1 - y0) / kDeviceScale};
    out.append(reinterpret_cast<const char*>(values), sizeof values);
}

// The block of the window's memory, mapped again when its size changes.
class Block {
public:
    ~Block() { Unmap(); }
    std::uint8_t* Map(std::size_t bytes)
    {
        // The client changes the block's size only by resizing it, so an equal size means the
        // present mapping still covers it. MAP_SHARED makes what is drawn here visible to the
        // client.
        if (m_data && m_size == bytes)
            return m_data;
        Unmap();
        void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, preview::kBlockDescriptor, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        m_data = static_cast<std::uint8_t*>(mapped);
        m_size = bytes;
        return m_data;
    }

private:
    void Unmap()
    {
        if (m_data)
            ::munmap(m_data, m_size);
        // Cleared so that neither a failed mapping nor the destructor leads to unmapping the same
        // memory twice.
        m_data = nullptr;
    }
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Draws page into the block; false with answer.bytesNeeded set when the block is too small.
bool DrawInto(FPDF_PAGE page, const preview::Request& request, Block& block, preview::Answer& answer)
{
    // Set before any check can return, because Answer scales the boxes by these sizes even when
    // nothing is drawn.
    answer.pageWidth = FPDF_GetPageWidth(page);
    answer.pageHeight = FPDF_GetPageHeight(page);
    const QSize area(request.areaWidth, request.areaHeight);
    // Written as a negation so that a zoom that is not a number is refused too.
    if (!PageRenderer::UsablePageSize(answer.pageWidth, answer.pageHeight) || area.isEmpty() || !(request.zoom > 0))
        return false;
    const QSize size = PageRenderer::BitmapSizeFor(area, answer.pageWidth, answer.pageHeight, request.zoom);
    answer.width = size.width();
    answer.height = size.height();
    answer.stride = size.width() * 4;
    const quint64 needed = quint64(answer.stride) * quint64(answer.height);
    // A picture of 1200 by 1500 needs 4800 * 1500 = 7,200,000 bytes. If the block is smaller, the
    // client enlarges it and sends the request again.
    if (needed > request.blockBytes) {
        answer.bytesNeeded = needed;
        return false;
    }
    std::uint8_t* pixels = block.Map(std::size_t(request.blockBytes));
    if (!pixels)
        return false;
    // The bitmap draws straight into the block and does not own it; it is destroyed on return,
    // while the mapping stays for later requests.
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(answer.width, answer.height, FPDFBitmap_BGRx, pixels, answer.stride));
    if (!bitmap)
        return false;
    // A PDF page does not paint its own background, and the block still holds the previous
    // picture, so it is filled with opaque white first.
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, answer.width, answer.height, kPageFill);
    FPDF_RenderPageBitmap(bitmap.get(), page, 0, 0, answer.width, answer.height, 0, FPDF_ANNOT);
    return true;
}

QByteArray Answer(FPDF_DOCUMENT original, LayoutPreviewer& previewer, const preview::Request& request,
                  const QString& text, Block& block)
{
    preview::Answer answer;
    answer.id = request.id;
    LayoutPreview made = previewer.Preview(text, request.page);
    answer.status = qint32(made.status);
    answer.refusal = qint32(made.refusal);
    answer.changed = made.changed ? 1 : 0;
    QByteArray boxes;
    // The page as the save would write it; the original where the save would not change it.
    FPDF_DOCUMENT shown = made.document ? made.document.get() : original;
    // Declared after made, so the page is closed before the document it belongs to. A page number
    // out of range gives an answer without picture or boxes, but still with the status.
    ScopedPdfPage page(request.page >= 0 && request.page < FPDF_GetPageCount(shown)
                           ? FPDF_LoadPage(shown, request.page)
                           : nullptr);
    if (page) {
        answer.drawn = DrawInto(page.get(), request, block, answer) ? 1 : 0;
        const int width = int(answer.pageWidth * kDeviceScale);
        const int height = int(answer.pageHeight * kDeviceScale);
        for (const FS_RECTF& box : made.changedBoxes) {
            if (answer.boxes < preview::kMaxBoxes) {
                PutBox(boxes, page.get(), box, width, height);
                // Counted from the bytes, 32 to a box, because PutBox may add none; the client
                // checks the answer's length against this count.
                answer.boxes = quint32(boxes.size() / (4 * sizeof(double)));
            }
        }
    }
    return QByteArray(reinterpret_cast<const char*>(&answer), sizeof answer) + boxes;
}

}  // namespace

bool IsLayoutPreviewWorker(int argc, char** argv)
{
    // At least four arguments, so that argv[3], the text file's path, can be read without a
    // further check.
    return argc >= 4 && std::strcmp(argv[1], kReaderArgument) == 0
        && std::strcmp(argv[2], kLayoutPreviewArgument) == 0;
}

int LayoutPreviewWorkerMain(int argc, char** argv)
{
    // The messages get a descriptor of their own; whatever a library prints goes to stderr.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0 || !IsLayoutPreviewWorker(argc, argv))
        return 1;
    QByteArray textFile;
    {
        QFile file(QString::fromLocal8Bit(argv[3]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        textFile = file.readAll();
    }
    LayoutSaveOptions options;
    options.sansFallbackFont.path.clear();  // only the one the caller names
    bool openedText = false;
    const char* probe = nullptr;
    // An option that needs a value but stands last fails its test and ends in the final branch,
    // like an unknown argument.
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], kVerticalColumnsArgument) == 0)
            options.verticalColumns = true;
        else if (std::strcmp(argv[i], kFormValuesArgument) == 0)
            options.formValues = true;
        else if (std::strcmp(argv[i], kPreviewOpenedTextArgument) == 0)
            openedText = true;
        else if (std::strcmp(argv[i], kPreviewFontArgument) == 0 && i + 1 < argc)
            options.fallbackFont.path = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], kPreviewSansFontArgument) == 0 && i + 1 < argc)
            options.sansFallbackFont.path = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], kSandboxProbeArgument) == 0 && i + 1 < argc)
            probe = argv[++i];
        else
            return 1;
    }
    // Takes the text the parser hands back, which is not needed here: each request brings its own.
    QString unused;
    if (openedText && !ParseOpenedTextFile(textFile, unused, options))
        return 1;
    textFile.clear();
    if (!WriteAll(out, readermessages::EncodeVersion()))
        return 1;
    // The fallback fonts are read before the process is confined; the one for rarer characters,
    // large, is read from its font folder when a text needs it.
    options.fallbackFontData = ReadFileBytes(options.fallbackFont.path);
    options.sansFallbackFontData = ReadFileBytes(options.sansFallbackFont.path);
    PdfiumLibrary library;
    PdfFile file;  // declared before the document that reads it
    DocumentPassword password;
    LoadFontLibraries();
    ConfinedLoad load{Confinement::Drawing, out};
    // Holds options by reference, so options may be moved from only after ConfineAndLoad has
    // returned.
    load.prepare = [&options](const PdfFile& original) { options.original = original.ReadAll(); };
    load.keptPassword = &password;
    OpenFailure failure = OpenFailure::Unknown;
    ScopedPdfDocument document = ConfineAndLoad(file, load, failure);
    // The client takes this message as the end of the process. The exit code is 0 when the failure
    // could be reported.
    if (!document)
        return WriteAll(out, readermessages::EncodeLoadFailed(failure)) ? 0 : 1;
    // Takes the place of the request loop; 3 and 4 tell the probe's result apart from the 0 and 1
    // used elsewhere.
    if (probe)
        return ProbeSandbox(probe, int(::getppid()), out) ? 3 : 4;
    if (password.IsSet())
        options.password = QByteArray(password.Data(), qsizetype(password.Size()));
    QByteArray count(4, '\0');
    // A negative count is sent as 0, in little-endian order whatever the machine's own is.
    qToLittleEndian(quint32(std::max(0, FPDF_GetPageCount(document.get()))), count.data());
    if (!WriteAll(out, readermessages::Encode(readermessages::Ready, count)))
        return 1;
    // The previewer works on the loaded document without owning it; being declared later, it is
    // destroyed first.
    LayoutPreviewer previewer(document.get(), std::move(options));
    Block block;
    preview::Request request;
    QString text;
    while (ReadRequest(request, text)) {
        // The answer is written only after the drawing is done, and the next request is read after
        // that, so the client finds a finished picture in the block.
        if (!WriteAll(out, readermessages::Encode(readermessages::Previewed,
                                                  Answer(document.get(), previewer, request, text, block))))
            return 1;
    }
    return 0;
}
