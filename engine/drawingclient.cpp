#include "engine/drawingclient.h"

#include "engine/drawingworker.h"
#include "engine/readermessages.h"
#include "engine/readerworker.h"
#include "render/greylayout.h"
#include "render/pagerenderer.h"

#include <QSocketNotifier>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kLargestViewBytes = std::size_t(PageRenderer::kLargestSide) * PageRenderer::kLargestSide * 4;
// The grey layout keeps within kMaxPagePixels, give or take the rounding of each side.
constexpr std::size_t kLargestGreyBytes = std::size_t(kMaxPagePixels) + 2 * kMaxPageSide + 1;

// Large enough, and not so large that keeping it would waste memory.
bool Fits(std::size_t size, std::size_t needed)
{
    return size >= needed && size / 4 <= needed;
}

}  // namespace

DrawingClient::DrawingClient(QObject* parent) : QObject(parent)
{
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, &DrawingClient::OnTimeLimit);
}

DrawingClient::~DrawingClient()
{
    StopProcess();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool DrawingClient::Start(int descriptor, int pageCount, const Limits& limits, const DocumentPassword& password)
{
    m_limits = limits;
    m_password = password;
    m_pageCount = std::max(0, pageCount);
    m_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (m_descriptor < 0)
        return false;
    for (SharedPixels& block : m_blocks) {
        if (!block.Create())
            return false;
    }
    return StartProcess();
}

bool DrawingClient::StartProcess()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    std::vector<std::string> arguments{kReaderArgument, kDrawArgument};
    if (!m_limits.fault.isEmpty()) {
        arguments.emplace_back(kDrawFaultArgument);
        arguments.push_back(m_limits.fault.toStdString());
    }
    if (m_limits.cpuSeconds > 0) {
        arguments.emplace_back(kDrawCpuArgument);
        arguments.push_back(std::to_string(m_limits.cpuSeconds));
    }
    std::vector<int> passed{ends[1]};
    for (const SharedPixels& block : m_blocks)
        passed.push_back(block.Descriptor());
    ProcessLimits limits;
    limits.addressSpaceBytes = m_limits.addressSpaceBytes;
    const bool started = StartReaderProcess(m_descriptor, arguments, limits, m_process, m_password, passed);
    ::close(ends[1]);
    if (!started) {
        ::close(ends[0]);
        m_process = {};
        return false;
    }
    ++m_started;
    m_requests = ends[0];
    m_versionSeen = false;
    m_readySeen = false;
    m_startedAt = std::chrono::steady_clock::now();
    m_buffer.clear();
    m_notifier = new QSocketNotifier(m_process.pipe, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DrawingClient::OnReadable);
    return true;
}

void DrawingClient::StopProcess()
{
    // The notifier may be the one whose signal is being handled.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    if (m_requests >= 0)
        ::close(m_requests);
    m_requests = -1;
    if (m_process.pipe >= 0)
        ::close(m_process.pipe);
    KillAndCollect(m_process.pid);
    m_process = {};
    m_working.reset();
    m_sent.clear();
}

drawing::Request DrawingClient::ViewRequest(int page, QSize area, double zoom)
{
    drawing::Request request;
    request.picture = drawing::Picture::View;
    request.page = page;
    request.areaWidth = area.width();
    request.areaHeight = area.height();
    request.zoom = zoom;
    request.block = quint32(IdleViewBlock());
    return request;
}

int DrawingClient::IdleViewBlock() const
{
    return m_cached == 0 ? 1 : 0;
}

DrawingClient::Outcome DrawingClient::DrawPage(int page, QSize area, double zoom)
{
    if (const auto given = m_given.find({true, page}); given != m_given.end())
        return given->second;
    if (page < 0 || page >= m_pageCount || area.width() <= 0 || area.height() <= 0)
        return Outcome::Failed;
    Begin(ViewRequest(page, area, zoom), false);
    return Wait();
}

void DrawingClient::RequestPage(int page, QSize area, double zoom)
{
    const auto given = m_given.find({true, page});
    if (given != m_given.end() || page < 0 || page >= m_pageCount || area.width() <= 0 || area.height() <= 0) {
        m_timeLimit.stop();
        m_current.active = false;
        const Outcome outcome = given != m_given.end() ? given->second : Outcome::Failed;
        QTimer::singleShot(0, this, [this, outcome] { emit PageDrawn(outcome); });
        return;
    }
    Begin(ViewRequest(page, area, zoom), true);
    ArmClock();
}

bool DrawingClient::DrawGreyPage(int page, GreyPicture& picture)
{
    drawing::Request request;
    request.picture = drawing::Picture::Grey;
    request.page = page;
    request.block = drawing::kGreyBlock;
    const bool drawn = AskBetweenViews(request);
    if (drawn)
        picture = m_grey;
    return drawn;
}

bool DrawingClient::ReadCharacters(int page, PageCharacters& characters)
{
    drawing::Request request;
    request.picture = drawing::Picture::Characters;
    request.page = page;
    request.block = drawing::kGreyBlock;  // unused: no picture
    const bool read = AskBetweenViews(request);
    if (read)
        characters = std::move(m_characters);
    m_characters = {};
    return read;
}

bool DrawingClient::AskBetweenViews(const drawing::Request& request)
{
    if (m_given.count({false, request.page}) || request.page < 0 || request.page >= m_pageCount)
        return false;
    if (RequestPending())
        m_resumeView = m_current.request;
    Begin(request, false);
    const bool drawn = Wait() == Outcome::Drawn;
    if (m_resumeView) {
        drawing::Request resumed = *m_resumeView;
        m_resumeView.reset();
        resumed.block = quint32(IdleViewBlock());
        Begin(resumed, true);
        ArmClock();
    }
    return drawn;
}

// The request becomes the current one; whatever was asked before is superseded: the process gives
// it up, and its answer is not taken.
void DrawingClient::Begin(const drawing::Request& request, bool async)
{
    m_timeLimit.stop();
    m_current = Current();
    m_current.request = request;
    m_current.view = request.picture == drawing::Picture::View;
    m_current.async = async;
    m_current.active = true;
    if (!Send()) {
        // The process is gone: it is started again for this request, once.
        const std::optional<Outcome> outcome = ProcessEnded();
        if (outcome && async)
            QTimer::singleShot(0, this, [this, done = *outcome] { emit PageDrawn(done); });
    }
}

bool DrawingClient::Send(bool restartClock)
{
    if (m_process.pid < 0 && !StartProcess())
        return false;
    m_current.request.id = m_nextId++;
    m_current.request.blockBytes = m_blocks[m_current.request.block].Size();
    if (restartClock)
        m_current.beganAt.reset();
    m_sent[m_current.request.id] = {m_current.view, m_current.request.page};
    m_waitingSince = std::chrono::steady_clock::now();
    const auto* bytes = reinterpret_cast<const char*>(&m_current.request);
    std::size_t done = 0;
    while (done < sizeof m_current.request) {
        const ssize_t sent = ::send(m_requests, bytes + done, sizeof m_current.request - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += std::size_t(sent);
    }
    return true;
}

std::chrono::milliseconds DrawingClient::Limit(bool view) const
{
    return view ? m_limits.viewLimit : m_limits.greyLimit;
}

// The drawing the process works on runs to its limit from when it began; a process that is free
// has as long to begin the current request. One still loading the document is held by its own CPU
// limit: it has twice that, as a bound for one that is stuck.
std::chrono::steady_clock::time_point DrawingClient::Deadline() const
{
    if (m_working)
        return m_working->beganAt + Limit(m_working->view);
    if (!m_readySeen)
        return m_startedAt + std::chrono::seconds(2 * std::max(m_limits.cpuSeconds, 1)) + Limit(m_current.view);
    return m_waitingSince + Limit(m_current.view);
}

void DrawingClient::ArmClock()
{
    if (!RequestPending()) {
        m_timeLimit.stop();
        return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline() - std::chrono::steady_clock::now());
    m_timeLimit.start(int(std::max<qint64>(left.count(), 0)));
}

void DrawingClient::OnBegun(quint32 id)
{
    const auto sent = m_sent.find(id);
    if (sent == m_sent.end())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_current.active && id == m_current.request.id) {
        if (!m_current.beganAt)
            m_current.beganAt = now;
        m_working = Working{id, m_current.view, m_current.request.page, *m_current.beganAt};
    } else {
        m_working = Working{id, sent->second.first, sent->second.second, now};
    }
}

// The time is up: the process is killed. A page it worked on that is no longer asked for is
// let go, and the current request goes to a new process, its time not yet begun.
std::optional<DrawingClient::Outcome> DrawingClient::Expire()
{
    const bool begun = m_working.has_value();
    const bool onOther = begun && m_working->id != m_current.request.id;
    StopProcess();
    if (!m_current.active)
        return std::nullopt;
    if (onOther)
        return Send() ? std::nullopt : ProcessEnded();
    if (begun)
        return Finish(Outcome::GaveUp);
    return ProcessEnded();  // it never began the request
}

// Waits for the current request's outcome.
DrawingClient::Outcome DrawingClient::Wait()
{
    while (m_current.active) {
        const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                Deadline() - std::chrono::steady_clock::now())
                                .count();
        if (left <= 0) {
            if (const auto outcome = Expire())
                return *outcome;
            continue;
        }
        if (m_process.pipe < 0) {
            if (const auto outcome = ProcessEnded())
                return *outcome;
            continue;
        }
        pollfd watched{m_process.pipe, POLLIN, 0};
        if (::poll(&watched, 1, int(std::min<qint64>(left, 1000))) < 0 && errno != EINTR)
            return Finish(Outcome::Failed);
        if (const auto outcome = TakeAnswers())
            return *outcome;
    }
    return Outcome::Failed;
}

void DrawingClient::OnReadable()
{
    const bool waited = m_current.active && m_current.async;
    const std::optional<Outcome> outcome = TakeAnswers();
    if (waited && outcome)
        emit PageDrawn(*outcome);
    ArmClock();
}

void DrawingClient::OnTimeLimit()
{
    if (!RequestPending())
        return;
    if (Deadline() > std::chrono::steady_clock::now()) {
        ArmClock();
        return;
    }
    if (const std::optional<Outcome> outcome = Expire())
        emit PageDrawn(*outcome);
    else
        ArmClock();
}

// Reads what the process has said; the current request's outcome once it has one.
std::optional<DrawingClient::Outcome> DrawingClient::TakeAnswers()
{
    bool ended = false;
    char chunk[4096];
    while (m_process.pipe >= 0) {
        const ssize_t got = ::read(m_process.pipe, chunk, sizeof chunk);
        if (got > 0) {
            m_buffer.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    std::optional<Outcome> outcome;
    qsizetype offset = 0;
    readermessages::Message message;
    while (!outcome) {
        const auto taken = readermessages::TakeMessage(m_buffer, offset,
                                                       sizeof(drawing::Answer) + kMaxPageCharactersBytes, message);
        if (taken == readermessages::Take::Incomplete)
            break;
        if (taken == readermessages::Take::TooLong) {
            ended = true;  // not understood: the process is stopped as if it had died
            break;
        }
        outcome = Handle(message.kind, message.payload);
        if (!m_versionSeen) {
            ended = true;  // a program of another version: as if it had died
            break;
        }
    }
    m_buffer.remove(0, offset);
    if (outcome)
        return outcome;
    if (ended)
        return ProcessEnded();
    return std::nullopt;
}

std::optional<DrawingClient::Outcome> DrawingClient::Handle(char kind, const QByteArray& payload)
{
    if (kind == readermessages::Version) {
        m_versionSeen = payload.size() == 4 && qFromLittleEndian<quint32>(payload.constData()) == readermessages::kVersion;
        return std::nullopt;
    }
    if (!m_versionSeen)
        return std::nullopt;
    if (kind == readermessages::Ready) {
        m_readySeen = true;
        m_waitingSince = std::chrono::steady_clock::now();
        return std::nullopt;
    }
    drawing::Answer answer;
    const bool characters = kind == readermessages::Characters;
    if (!drawing::DecodeAnswer(characters ? payload.left(sizeof answer) : payload, answer))
        return std::nullopt;
    if (kind == readermessages::Begun) {
        OnBegun(answer.id);
        return std::nullopt;
    }
    // Any other answer ends the request: the process is free for the next.
    if (m_working && m_working->id == answer.id)
        m_working.reset();
    if (m_sent.erase(answer.id) > 0)
        m_waitingSince = std::chrono::steady_clock::now();
    if (!m_current.active || answer.id != m_current.request.id)
        return std::nullopt;  // an answer to a request superseded since
    if (characters) {
        if (m_current.request.picture != drawing::Picture::Characters
            || !DecodePageCharacters(payload.mid(sizeof answer), m_characters))
            return Finish(Outcome::Failed);
        return Finish(Outcome::Drawn);
    }
    switch (kind) {
    case readermessages::Drawn: return Adopt(answer);
    case readermessages::NeedsRoom: return GrowAndResend(answer);
    default: return Finish(Outcome::Failed);
    }
}

std::optional<DrawingClient::Outcome> DrawingClient::Adopt(const drawing::Answer& answer)
{
    const drawing::Request& request = m_current.request;
    const SharedPixels& block = m_blocks[request.block];
    const int bytesPerPixel = m_current.view ? 4 : 1;
    if (answer.width <= 0 || answer.height <= 0 || answer.stride != answer.width * bytesPerPixel
        || quint64(answer.stride) * quint64(answer.height) > block.Size())
        return Finish(Outcome::Failed);
    if (!m_current.view) {
        m_grey = {block.Data(), answer.width, answer.height, answer.dpi};
        return Finish(Outcome::Drawn);
    }
    m_cached = int(request.block);
    m_picture = {block.Data(), QSize(answer.width, answer.height), answer.stride, answer.pageWidth, answer.pageHeight};
    ReleaseIdleBlocks(std::size_t(answer.stride) * std::size_t(answer.height));
    return Finish(Outcome::Drawn);
}

// The block is grown, with some room so that every small step needs no new one, and the page is
// asked for again.
std::optional<DrawingClient::Outcome> DrawingClient::GrowAndResend(const drawing::Answer& answer)
{
    const std::size_t needed = std::size_t(answer.bytesNeeded);
    const std::size_t largest = m_current.view ? kLargestViewBytes : kLargestGreyBytes;
    if (needed == 0 || needed > largest)
        return Finish(Outcome::Failed);
    SharedPixels& block = m_blocks[m_current.request.block];
    bool grown = false;
    for (const std::size_t size : {std::min(needed + needed / 4, largest), needed}) {
        grown = block.Resize(size);
        if (grown)
            break;
    }
    if (!grown)
        return Finish(Outcome::Failed);
    // The same drawing: its time runs on.
    if (!Send(false))
        return ProcessEnded();
    return std::nullopt;
}

// The process has died or said what is not understood. The current request is sent once to a
// new process; a second death on it gives the page up. A death on a page superseded since does
// not count against the current one.
std::optional<DrawingClient::Outcome> DrawingClient::ProcessEnded()
{
    const bool onOther = m_working && m_working->id != m_current.request.id;
    StopProcess();
    if (!m_current.active)
        return std::nullopt;
    if (!onOther && ++m_current.deaths >= 2)
        return Finish(Outcome::Failed);
    if (!Send())
        return ProcessEnded();
    return std::nullopt;
}

// Ends the current request; a page fatal to the process is not drawn again. One given up is, when
// it is asked for again: it may have waited on a slow page before, or the machine been busy.
DrawingClient::Outcome DrawingClient::Finish(Outcome outcome)
{
    const bool fatal = m_current.deaths >= 2;
    if (m_current.active && fatal)
        m_given[{m_current.view, m_current.request.page}] = outcome;
    m_current.active = false;
    m_timeLimit.stop();
    return outcome;
}

void DrawingClient::CancelRequest()
{
    if (!RequestPending())
        return;
    m_timeLimit.stop();
    m_current.active = false;
}

void DrawingClient::DropPicture()
{
    m_cached = -1;
    m_picture = Picture();
}

std::size_t DrawingClient::HeldBytes() const
{
    std::size_t held = 0;
    for (const SharedPixels& block : m_blocks)
        held += block.Size();
    return held;
}

// After a drawing: an idle view block that would not fit a drawing of the same size again is
// given back.
void DrawingClient::ReleaseIdleBlocks(std::size_t needed)
{
    SharedPixels& idle = m_blocks[IdleViewBlock()];
    if (idle.Size() > 0 && !Fits(idle.Size(), needed))
        idle.Resize(0);
}
