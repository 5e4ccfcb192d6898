/*
 * Drives one child process that draws previews of a document as its text is edited. A request is
 * held in m_waiting until the process has reported Ready and nothing is in flight, then goes out
 * over a socket; messages come back over a pipe, and pixels through a memory block both sides
 * share. An accepted answer becomes a Result, unless a newer request waits or the block was too
 * small, when another request is sent instead. Fail drops both requests and ends the process, so a
 * later Request starts a fresh one.
 */
#include "engine/layoutpreviewclient.h"

#include "engine/layoutpreviewworker.h"
#include "engine/readermessages.h"
#include "engine/readerprocess.h"
#include "engine/readerworker.h"
#include "render/pagerenderer.h"

#include <QFile>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A preview of a one-word change takes a fraction of a second; one that takes this long has a
// document the process cannot handle.
constexpr int kDefaultTimeLimitMs = 20000;
constexpr int kFailuresToGiveUp = 2;

// Sends the whole request; a process that has died gives EPIPE, not a signal that would end the
// window.
bool SendAll(int socket, const QByteArray& bytes)
{
    // The socket blocks, so a text larger than its buffer waits here until the process reads.
    // Requests go out only after Ready or an answer, when the process is reading or about to.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(socket, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += sent;
    }
    return true;
}

}  // namespace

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
    // The setup and the text file are kept because StartProcess uses them again after a failure.
    // The edited text is cleared since each request brings its own. The flush matters: the process
    // opens the file by name.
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
    // ends[0] stays here and ends[1] goes to the process. Our copy of ends[1] is closed even on
    // success; while it stayed open, sending to a dead process would not give EPIPE.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // The worker expects the first three arguments in this order and refuses any it does not know,
    // so a new option has to be added on both sides.
    std::vector<std::string> arguments{kReaderArgument, kLayoutPreviewArgument,
                                       QFile::encodeName(m_textFile.fileName()).toStdString(), kPreviewOpenedTextArgument};
    if (m_setup.verticalColumns)
        arguments.emplace_back(kVerticalColumnsArgument);
    if (m_setup.formValues)
        arguments.emplace_back(kFormValuesArgument);
    if (!m_setup.fallbackFontPath.isEmpty()) {
        arguments.emplace_back(kPreviewFontArgument);
        arguments.push_back(QFile::encodeName(m_setup.fallbackFontPath).toStdString());
    }
    if (!m_setup.sansFallbackFontPath.isEmpty()) {
        arguments.emplace_back(kPreviewSansFontArgument);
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
    ++m_started;
    m_pid = process.pid;
    m_pipe = process.pipe;
    m_requests = ends[0];
    m_ready = false;
    // Half a message left by an earlier process would otherwise be read as the start of this one's
    // output.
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
    // Overwrites a request still waiting. If the process is still loading, the request stays here
    // until Ready arrives; the time limit starts only in Send, so loading is not counted.
    m_waiting = Asked{text, page, area, zoom, tag};
    // A document that took its process down twice would take every process down.
    if (m_pid < 0 && (m_failures >= kFailuresToGiveUp || !StartProcess())) {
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
    // The 1 added leaves room for rounding. An area of 800 by 1000 at zoom 1.5 gives 1201 * 1501 *
    // 4 = 7,210,804 bytes, if kLargestSide does not cut a side. A block that is already larger is
    // kept.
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
    if (!SendAll(m_requests, bytesOut))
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
        // A read of 0 is the end of the output, and an error other than "nothing to read now"
        // counts as one. Fail waits until the messages already received have been handled.
        ended = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    qsizetype offset = 0;
    readermessages::Message message;
    constexpr quint32 kMaxPayload = sizeof(preview::Answer) + preview::kMaxBoxes * 4 * sizeof(double);
    // SendWaiting and OnAnswer can end in Fail, which sets m_pipe to -1, so the pipe is checked
    // again before each message.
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
    // An answer with another id or a length that does not fit its box count is ignored, and the
    // time limit keeps running. Three boxes, for example, need 96 bytes after the header.
    if (!m_inFlight || m_inFlight->first != answer.id
        || payload.size() != qsizetype(sizeof answer + answer.boxes * 4 * sizeof(double)))
        return;
    m_timeLimit.stop();
    // Copied before the reset destroys it, as the same request may have to be sent again below.
    const Asked asked = m_inFlight->second;
    m_inFlight.reset();
    // A newer request waits: this answer is for an older text or page.
    if (m_waiting) {
        ++m_dropped;
        SendWaiting();
        return;
    }
    if (answer.bytesNeeded > 0) {
        // The process drew nothing because the block was too small. The request goes out again
        // under a new id and with a new time limit.
        if (!m_block.Resize(std::size_t(answer.bytesNeeded)) || !Send(asked))
            Fail();
        return;
    }
    // Only an answer that gets this far ends a row of failures; a dropped one or a call for a
    // larger block does not.
    m_failures = 0;
    Result result;
    result.tag = asked.tag;
    result.page = asked.page;
    result.status = LayoutSaveStatus(answer.status);
    result.refusal = PageRefusal(answer.refusal);
    result.changed = answer.changed != 0;
    result.pageWidth = answer.pageWidth;
    result.pageHeight = answer.pageHeight;
    const quint64 bytes = quint64(answer.stride) * quint64(answer.height);
    // The picture's measures come from the process, so they are checked against the block's real
    // size before anything is copied. The copy is needed because the next request draws over the
    // same block.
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
    ++m_failures;
    // All state is cleared before the signal, so a slot that calls Request at once finds no
    // process and no old request.
    StopProcess();
    m_inFlight.reset();
    m_waiting.reset();
    emit failed();
}
