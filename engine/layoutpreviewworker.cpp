#include "engine/layoutpreviewworker.h"

#include "document/pdffile.h"
#include "engine/confinedload.h"
#include "engine/readermessages.h"
#include "engine/readerprocess.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"
#include "engine/writeall.h"
#include "pdfium/library.h"
#include "render/pagerenderer.h"
#include "writer/fontlibraries.h"

#include <QFile>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kFontArgument[] = "--font";
constexpr char kSansFontArgument[] = "--sans-font";
constexpr char kOpenedTextArgument[] = "--opened-text";
constexpr FPDF_DWORD kPageFill = 0xFFFFFFFF;
// A text larger than the editor takes is no request.
constexpr quint64 kMaxTextBytes = quint64(20000000) * 3;
// An answer's boxes: a page of text holds a few thousand characters.
constexpr quint32 kMaxBoxes = 200000;
// The page is mapped onto a device of a hundred pixels a point, so that boxes keep their
// fractions of a point.
constexpr double kDeviceScale = 100.0;
// A preview of a one-word change takes a fraction of a second; one that takes this long has a
// document the process cannot handle.
constexpr int kDefaultTimeLimitMs = 20000;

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
        m_data = nullptr;
    }
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Draws page into the block; false with answer.bytesNeeded set when the block is too small.
bool DrawInto(FPDF_PAGE page, const preview::Request& request, Block& block, preview::Answer& answer)
{
    answer.pageWidth = FPDF_GetPageWidth(page);
    answer.pageHeight = FPDF_GetPageHeight(page);
    const QSize area(request.areaWidth, request.areaHeight);
    if (!PageRenderer::UsablePageSize(answer.pageWidth, answer.pageHeight) || area.isEmpty() || !(request.zoom > 0))
        return false;
    const QSize size = PageRenderer::BitmapSizeFor(area, answer.pageWidth, answer.pageHeight, request.zoom);
    answer.width = size.width();
    answer.height = size.height();
    answer.stride = size.width() * 4;
    const quint64 needed = quint64(answer.stride) * quint64(answer.height);
    if (needed > request.blockBytes) {
        answer.bytesNeeded = needed;
        return false;
    }
    std::uint8_t* pixels = block.Map(std::size_t(request.blockBytes));
    if (!pixels)
        return false;
    ScopedPdfBitmap bitmap(FPDFBitmap_CreateEx(answer.width, answer.height, FPDFBitmap_BGRx, pixels, answer.stride));
    if (!bitmap)
        return false;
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
    ScopedPdfPage page(request.page >= 0 && request.page < FPDF_GetPageCount(shown)
                           ? FPDF_LoadPage(shown, request.page)
                           : nullptr);
    if (page) {
        answer.drawn = DrawInto(page.get(), request, block, answer) ? 1 : 0;
        const int width = int(answer.pageWidth * kDeviceScale);
        const int height = int(answer.pageHeight * kDeviceScale);
        for (const FS_RECTF& box : made.changedBoxes) {
            if (answer.boxes < kMaxBoxes) {
                PutBox(boxes, page.get(), box, width, height);
                answer.boxes = quint32(boxes.size() / (4 * sizeof(double)));
            }
        }
    }
    return QByteArray(reinterpret_cast<const char*>(&answer), sizeof answer) + boxes;
}

}  // namespace

bool IsLayoutPreviewWorker(int argc, char** argv)
{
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
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], kVerticalColumnsArgument) == 0)
            options.verticalColumns = true;
        else if (std::strcmp(argv[i], kOpenedTextArgument) == 0)
            openedText = true;
        else if (std::strcmp(argv[i], kFontArgument) == 0 && i + 1 < argc)
            options.fallbackFont.path = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], kSansFontArgument) == 0 && i + 1 < argc)
            options.sansFallbackFont.path = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], kSandboxProbeArgument) == 0 && i + 1 < argc)
            probe = argv[++i];
        else
            return 1;
    }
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
    load.prepare = [&options](const PdfFile& original) { options.original = original.ReadAll(); };
    load.keptPassword = &password;
    OpenFailure failure = OpenFailure::Unknown;
    ScopedPdfDocument document = ConfineAndLoad(file, load, failure);
    if (!document)
        return WriteAll(out, readermessages::EncodeLoadFailed(failure)) ? 0 : 1;
    if (probe)
        return ProbeSandbox(probe, int(::getppid()), out) ? 3 : 4;
    if (password.IsSet())
        options.password = QByteArray(password.Data(), qsizetype(password.Size()));
    QByteArray count(4, '\0');
    qToLittleEndian(quint32(std::max(0, FPDF_GetPageCount(document.get()))), count.data());
    if (!WriteAll(out, readermessages::Encode(readermessages::Ready, count)))
        return 1;
    LayoutPreviewer previewer(document.get(), std::move(options));
    Block block;
    preview::Request request;
    QString text;
    while (ReadRequest(request, text)) {
        if (!WriteAll(out, readermessages::Encode(readermessages::Previewed,
                                                  Answer(document.get(), previewer, request, text, block))))
            return 1;
    }
    return 0;
}

LayoutPreviewClient::LayoutPreviewClient(QObject* parent) : QObject(parent)
{
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setInterval(kDefaultTimeLimitMs);
    connect(&m_timeLimit, &QTimer::timeout, this, &LayoutPreviewClient::Fail);
}

LayoutPreviewClient::~LayoutPreviewClient()
{
    StopProcess();
}

bool LayoutPreviewClient::Start(const LayoutSaveRequest& setup)
{
    m_setup = setup;
    m_setup.editedText.clear();
    m_setup.progress = nullptr;
    if (!m_textFile.open() || !m_textFile.resize(0) || m_textFile.write(OpenedTextFile(m_setup)) < 0
        || !m_textFile.flush() || !m_block.Create())
        return false;
    return StartProcess();
}

bool LayoutPreviewClient::StartProcess()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    std::vector<std::string> arguments{kReaderArgument, kLayoutPreviewArgument,
                                       QFile::encodeName(m_textFile.fileName()).toStdString(), kOpenedTextArgument};
    if (m_setup.verticalColumns)
        arguments.emplace_back(kVerticalColumnsArgument);
    if (!m_setup.fallbackFontPath.isEmpty()) {
        arguments.emplace_back(kFontArgument);
        arguments.push_back(QFile::encodeName(m_setup.fallbackFontPath).toStdString());
    }
    if (!m_setup.sansFallbackFontPath.isEmpty()) {
        arguments.emplace_back(kSansFontArgument);
        arguments.push_back(QFile::encodeName(m_setup.sansFallbackFontPath).toStdString());
    }
    ProcessLimits limits = m_setup.limits;
    limits.cpuSeconds = 0;  // it lives as long as the preview; each request has its time limit
    ReaderProcess process;
    const bool started = StartReaderProcess(m_setup.pdfDescriptor, arguments, limits, process, m_setup.password,
                                            {ends[1], m_block.Descriptor()});
    ::close(ends[1]);
    if (!started) {
        ::close(ends[0]);
        return false;
    }
    m_pid = process.pid;
    m_pipe = process.pipe;
    m_requests = ends[0];
    m_ready = false;
    m_buffer.clear();
    m_notifier = new QSocketNotifier(m_pipe, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LayoutPreviewClient::OnReadable);
    return true;
}

void LayoutPreviewClient::StopProcess()
{
    m_timeLimit.stop();
    // The notifier may be the one whose signal is being handled.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    if (m_requests >= 0)
        ::close(m_requests);
    if (m_pipe >= 0)
        ::close(m_pipe);
    if (m_pid > 0)
        KillAndCollect(m_pid);
    m_requests = m_pipe = m_pid = -1;
    m_ready = false;
}

void LayoutPreviewClient::Request(const QString& text, int page, QSize area, double zoom, quint64 tag)
{
    m_waiting = Asked{text, page, area, zoom, tag};
    if (m_pid < 0 && !StartProcess()) {
        m_waiting.reset();
        emit failed();
        return;
    }
    if (!m_inFlight && m_ready)
        SendWaiting();
}

void LayoutPreviewClient::SendWaiting()
{
    if (!m_waiting)
        return;
    const Asked asked = std::move(*m_waiting);
    m_waiting.reset();
    if (!Send(asked))
        Fail();
}

// The block is made as large as the largest picture the request can give; a page's own size
// can only make it smaller.
bool LayoutPreviewClient::Send(const Asked& asked)
{
    const quint64 side = quint64(PageRenderer::kLargestSide);
    const quint64 width = std::min<quint64>(side, quint64(std::ceil(asked.area.width() * asked.zoom)) + 1);
    const quint64 height = std::min<quint64>(side, quint64(std::ceil(asked.area.height() * asked.zoom)) + 1);
    const std::size_t bytes = std::size_t(width * height * 4);
    if (m_block.Size() < bytes && !m_block.Resize(bytes))
        return false;
    const QByteArray text = asked.text.toUtf8();
    preview::Request request;
    request.id = m_nextId++;
    request.page = asked.page;
    request.areaWidth = asked.area.width();
    request.areaHeight = asked.area.height();
    request.zoom = asked.zoom;
    request.blockBytes = m_block.Size();
    request.textBytes = quint64(text.size());
    const QByteArray bytesOut = QByteArray(reinterpret_cast<const char*>(&request), sizeof request) + text;
    if (!WriteAll(m_requests, bytesOut))
        return false;
    m_inFlight = std::make_pair(request.id, asked);
    ++m_sent;
    m_timeLimit.start();
    return true;
}

void LayoutPreviewClient::OnReadable()
{
    bool ended = false;
    char chunk[65536];
    while (m_pipe >= 0) {
        const ssize_t got = ::read(m_pipe, chunk, sizeof chunk);
        if (got > 0) {
            m_buffer.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    qsizetype offset = 0;
    readermessages::Message message;
    constexpr quint32 kMaxPayload = sizeof(preview::Answer) + kMaxBoxes * 4 * sizeof(double);
    while (m_pipe >= 0) {
        const auto taken = readermessages::TakeMessage(m_buffer, offset, kMaxPayload, message);
        if (taken == readermessages::Take::Incomplete)
            break;
        if (taken == readermessages::Take::TooLong) {
            ended = true;
            break;
        }
        if (message.kind == readermessages::Version) {
            ended = ended || message.payload.size() != 4
                || qFromLittleEndian<quint32>(message.payload.constData()) != readermessages::kVersion;
        } else if (message.kind == readermessages::Ready) {
            m_ready = true;
            SendWaiting();
        } else if (message.kind == readermessages::Previewed) {
            OnAnswer(message.payload);
        } else {
            ended = true;  // the document did not load
        }
    }
    m_buffer.remove(0, offset);
    if (ended && m_pipe >= 0)
        Fail();
}

void LayoutPreviewClient::OnAnswer(const QByteArray& payload)
{
    preview::Answer answer;
    if (payload.size() < qsizetype(sizeof answer))
        return;
    std::memcpy(&answer, payload.constData(), sizeof answer);
    if (!m_inFlight || m_inFlight->first != answer.id
        || payload.size() != qsizetype(sizeof answer + answer.boxes * 4 * sizeof(double)))
        return;
    m_timeLimit.stop();
    const Asked asked = m_inFlight->second;
    m_inFlight.reset();
    // A newer request waits: this answer is for an older text or page.
    if (m_waiting) {
        ++m_dropped;
        SendWaiting();
        return;
    }
    if (answer.bytesNeeded > 0) {
        if (!m_block.Resize(std::size_t(answer.bytesNeeded)) || !Send(asked))
            Fail();
        return;
    }
    Result result;
    result.tag = asked.tag;
    result.page = asked.page;
    result.status = LayoutSaveStatus(answer.status);
    result.refusal = PageRefusal(answer.refusal);
    result.changed = answer.changed != 0;
    result.pageWidth = answer.pageWidth;
    result.pageHeight = answer.pageHeight;
    const quint64 bytes = quint64(answer.stride) * quint64(answer.height);
    if (answer.drawn && answer.width > 0 && answer.stride >= answer.width * 4 && bytes <= m_block.Size()) {
        result.pixels = QByteArray(reinterpret_cast<const char*>(m_block.Data()), qsizetype(bytes));
        result.size = QSize(answer.width, answer.height);
        result.stride = answer.stride;
    }
    const char* box = payload.constData() + sizeof answer;
    for (quint32 k = 0; k < answer.boxes; ++k, box += 4 * sizeof(double)) {
        double values[4];
        std::memcpy(values, box, sizeof values);
        result.changedBoxes.append(QRectF(values[0], values[1], values[2], values[3]));
    }
    emit previewed(result);
}

void LayoutPreviewClient::Fail()
{
    StopProcess();
    m_inFlight.reset();
    m_waiting.reset();
    emit failed();
}
