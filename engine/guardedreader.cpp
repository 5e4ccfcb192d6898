#include "engine/guardedreader.h"

#include "engine/readerworker.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QtEndian>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace {

// At most this much is read from one process per event, so that a process writing without end
// cannot hold the thread: Cancel and repainting get their turn between reads.
constexpr qsizetype kReadChunk = 1 << 16;
constexpr int kChunksPerEvent = 16;
// How long a process whose output has ended may take to exit before it is killed.
constexpr int kExitWaitMs = 5000;
// A process whose output has just ended is as a rule in the last steps of its exit: it is asked
// again each millisecond for a while, so that a short reading does not wait out the longer
// interval, and then less often.
constexpr int kCollectIntervalMs = 10;
constexpr int kSoonCollectIntervalMs = 1;
constexpr qint64 kSoonCollectMs = 20;

QElapsedTimer& Clock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

}  // namespace

GuardedReader::GuardedReader(QObject* parent) : QObject(parent)
{
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, [this] {
        if (m_outcome == Outcome::Running) {
            m_failure = OpenFailure::Limits;
            Finish(Outcome::Failed);
        }
    });
    connect(&m_collect, &QTimer::timeout, this, &GuardedReader::CollectEnded);
}

GuardedReader::~GuardedReader()
{
    StopAll();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool GuardedReader::Start(int descriptor, const ReadOptions& options, const Limits& limits,
                          const DocumentPassword& password)
{
    StopAll();
    ++m_generation;
    m_workers.clear();
    m_retired.clear();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    m_password = password;
    m_options = options;
    m_limits = limits;
    m_failure = OpenFailure::Unknown;
    const int processes = limits.processes > 0 ? limits.processes : int(std::thread::hardware_concurrency());
    m_maxProcesses = std::clamp(processes, 1, kMaxReadingProcesses);
    m_restartedInOne = false;
    m_outcome = Outcome::Running;
    m_reading = PdfReading();
    m_pageCount = 0;
    m_started = 0;
    if (m_descriptor < 0 || !StartFirst()) {
        StopAll();
        return false;
    }
    return true;
}

int GuardedReader::SilentMilliseconds() const
{
    if (m_limits.silentSeconds > 0)
        return m_limits.silentSeconds * 1000;
    return m_limits.cpuSeconds > 0 ? (2 * m_limits.cpuSeconds + 10) * 1000 : 0;
}

// The first process reads the attachment, plans the parts and reads the first of them.
bool GuardedReader::StartFirst()
{
    m_planned = false;
    m_parts = 1;
    m_textUnits = 0;
    auto worker = std::make_unique<Worker>();
    worker->task = TaskOfPart(0, m_options.readAttachment, false);
    m_workers.push_back(std::move(worker));
    return Spawn(*m_workers.back(), 1);
}

bool GuardedReader::StartPart(int part, bool textFromAttachment)
{
    auto worker = std::make_unique<Worker>();
    worker->part = part;
    worker->task = TaskOfPart(part, m_options.readAttachment, textFromAttachment);
    m_workers.push_back(std::move(worker));
    return Spawn(*m_workers.back(), m_parts);
}

bool GuardedReader::Spawn(Worker& worker, int parts)
{
    std::vector<std::string> arguments{kReaderArgument};
    if (!worker.task.readAttachment)
        arguments.emplace_back(kSkipAttachmentArgument);
    if (!worker.task.extract)
        arguments.emplace_back(kLoadOnlyArgument);
    if (m_options.verticalColumns)
        arguments.emplace_back(kVerticalColumnsArgument);
    if (m_options.formValues)
        arguments.emplace_back(kFormValuesArgument);
    if (m_limits.maxTextUnits > 0) {
        arguments.emplace_back(kMaxUnitsArgument);
        arguments.push_back(std::to_string(m_limits.maxTextUnits));
    }
    // The first process starts under the whole address space and narrows itself to its share
    // once it has planned the parts; the others start with their share.
    ProcessLimits limits{m_limits.addressSpaceBytes, m_limits.cpuSeconds};
    if (worker.part == 0) {
        arguments.emplace_back(kPlanArgument);
        arguments.push_back(std::to_string(m_restartedInOne ? 1 : m_maxProcesses));
    } else {
        arguments.emplace_back(kPartArgument);
        arguments.push_back(std::to_string(worker.part) + '/' + std::to_string(parts));
        limits.addressSpaceBytes = PartAddressSpace(m_limits.addressSpaceBytes, parts);
    }
    if (!StartReaderProcess(m_descriptor, arguments, limits, worker.process, m_password))
        return false;
    ++m_started;
    worker.notifier = new QSocketNotifier(worker.process.pipe, QSocketNotifier::Read, this);
    connect(worker.notifier, &QSocketNotifier::activated, this, [this, &worker] { OnReadable(worker); });
    if (SilentMilliseconds() > 0)
        m_silence.start(SilentMilliseconds());
    return true;
}

void GuardedReader::OnReadable(Worker& worker)
{
    if (SilentMilliseconds() > 0 && m_outcome == Outcome::Running)
        m_silence.start(SilentMilliseconds());
    for (int chunk = 0; chunk < kChunksPerEvent; ++chunk) {
        QByteArray& buffer = worker.buffer;
        const qsizetype at = buffer.size();
        buffer.resize(at + kReadChunk);
        const ssize_t got = ::read(worker.process.pipe, buffer.data() + at, size_t(kReadChunk));
        buffer.resize(at + std::max<ssize_t>(got, 0));
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        OnOutputEnded(worker);  // end of file, or an error that ends it alike
        return;
    }
    HandleMessages(worker);
    if (worker.misunderstood && m_outcome == Outcome::Running)
        Finish(Outcome::Failed);
}

void GuardedReader::HandleMessages(Worker& worker)
{
    const quint32 maxPayload = readermessages::MaxPayload(m_limits.maxTextUnits);
    qsizetype offset = 0;
    readermessages::Message message;
    for (;;) {
        const auto taken = readermessages::TakeMessage(worker.buffer, offset, maxPayload, message);
        if (taken == readermessages::Take::Incomplete)
            break;
        if (taken == readermessages::Take::TooLong || !HandleMessage(worker, message)) {
            worker.misunderstood = true;
            break;
        }
        if (m_outcome != Outcome::Running)  // cancelled or restarted meanwhile: the worker is gone
            return;
    }
    worker.buffer.remove(0, offset);
}

// False when the process says something this program does not understand, or out of turn.
bool GuardedReader::HandleMessage(Worker& worker, const readermessages::Message& message)
{
    if (!worker.versionSeen) {
        worker.versionSeen = message.kind == readermessages::Version && message.payload.size() == 4
            && qFromLittleEndian<quint32>(message.payload.constData()) == readermessages::kVersion;
        return worker.versionSeen;
    }
    if (worker.haveReading || worker.loadFailed || worker.tooLarge)
        return false;  // nothing follows the last word
    switch (message.kind) {
    case readermessages::AttachmentBegins: worker.inAttachment = true; return true;
    case readermessages::AttachmentEnds: worker.inAttachment = false; return true;
    case readermessages::LoadFailed:
        worker.loadFailed = readermessages::DecodeLoadFailed(message.payload, worker.loadFailure);
        return worker.loadFailed;
    case readermessages::TooLarge: worker.tooLarge = true; return true;
    case readermessages::Plan: {
        int pageCount = 0;
        int parts = 0;
        bool fromAttachment = false;
        if (worker.part != 0 || worker.planSeen
            || !readermessages::DecodePlan(message.payload, pageCount, parts, fromAttachment))
            return false;
        worker.planSeen = true;
        OnPlan(worker, pageCount, parts, fromAttachment);
        return true;
    }
    case readermessages::PageRead: {
        int done = 0;
        int count = 0;
        if (!readermessages::DecodePageRead(message.payload, done, count))
            return false;
        worker.done = done;
        m_pageCount = count;
        OnPartRead();
        return true;
    }
    case readermessages::Result:
        if (worker.part == 0 && !worker.planSeen)
            return false;
        worker.haveReading = readermessages::DecodeReading(message.payload, worker.reading);
        if (worker.haveReading)
            CountText(worker.reading.content.text.size());
        return worker.haveReading;
    default: return false;
    }
}

// Each process keeps its own text within the bound; the parts together are held to it here, as
// each arrives, before any of them is joined.
void GuardedReader::CountText(qsizetype units)
{
    m_textUnits += units;
    if (m_limits.maxTextUnits > 0 && m_textUnits > m_limits.maxTextUnits)
        Finish(Outcome::TooLarge);
}

// The first process has counted the pages: long documents start the other parts now.
void GuardedReader::OnPlan(Worker& worker, int pageCount, int parts, bool textFromAttachment)
{
    const int expected = PartCount(pageCount, m_restartedInOne ? 1 : m_maxProcesses);
    if (parts != expected) {
        worker.misunderstood = true;
        return;
    }
    m_planned = true;
    m_parts = parts;
    m_pageCount = pageCount;
    for (int part = 1; part < parts; ++part) {
        if (!StartPart(part, textFromAttachment)) {
            Finish(Outcome::Failed);
            return;
        }
    }
}

void GuardedReader::OnPartRead()
{
    int done = 0;
    for (const auto& worker : m_workers)
        done += worker->done;
    emit PageRead(done, m_pageCount);
}

// The output has ended: what is left in the buffer must be whole messages. The process itself is
// collected without blocking, and killed when it does not exit soon.
void GuardedReader::OnOutputEnded(Worker& worker)
{
    HandleMessages(worker);
    if (m_outcome != Outcome::Running)
        return;
    if (!worker.buffer.isEmpty())
        worker.misunderstood = true;  // a message cut short
    if (worker.notifier) {
        worker.notifier->setEnabled(false);
        worker.notifier->deleteLater();
        worker.notifier = nullptr;
    }
    ::close(worker.process.pipe);
    worker.process.pipe = -1;
    worker.pipeEndedAt = Clock().elapsed();
    CollectEnded();
}

void GuardedReader::CollectEnded()
{
    bool waiting = false;
    bool endedJustNow = false;
    const int generation = m_generation;
    for (std::size_t i = 0; i < m_workers.size(); ++i) {
        Worker& worker = *m_workers[i];
        if (worker.pipeEndedAt < 0 || worker.process.pid < 0)
            continue;
        int status = -1;
        bool ended = TryCollect(worker.process.pid, status);
        if (!ended && Clock().elapsed() - worker.pipeEndedAt >= ExitWaitMilliseconds()) {
            KillAndCollect(worker.process.pid);
            ended = true;
            status = -1;
        }
        if (!ended) {
            waiting = true;
            endedJustNow = endedJustNow || Clock().elapsed() - worker.pipeEndedAt < kSoonCollectMs;
            continue;
        }
        worker.process.pid = -1;
        OnProcessEnded(worker, status);
        if (m_outcome != Outcome::Running || generation != m_generation)
            return;  // finished, or begun again: the workers of this pass are gone
    }
    if (waiting)
        m_collect.start(endedJustNow ? kSoonCollectIntervalMs : kCollectIntervalMs);
    else
        m_collect.stop();
}

int GuardedReader::ExitWaitMilliseconds() const
{
    return SilentMilliseconds() > 0 ? std::min(kExitWaitMs, SilentMilliseconds()) : kExitWaitMs;
}

// status as waitpid gave it; -1 for a process that had to be killed.
void GuardedReader::OnProcessEnded(Worker& worker, int status)
{
    const bool exitedCleanly = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    PartEnd end = PartEnd::Died;
    if (worker.misunderstood) {
        end = PartEnd::Misunderstood;
    } else if (exitedCleanly) {
        if (worker.haveReading)
            end = PartEnd::Read;
        else if (worker.loadFailed)
            end = PartEnd::LoadFailed;
        else if (worker.tooLarge)
            end = PartEnd::TooLarge;
    } else if (worker.inAttachment && worker.task.readAttachment) {
        end = PartEnd::InAttachment;
    } else if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        end = PartEnd::OutOfTime;
    }
    // A first process that ends before planning read under the whole limits: it was one part.
    ReadingState state;
    state.parts = m_planned ? m_parts : 1;
    state.partsRead = int(std::count_if(m_workers.begin(), m_workers.end(),
                                        [](const auto& each) { return each->haveReading && each->process.pid < 0; }));
    state.restartedInOne = m_restartedInOne;
    switch (AfterPartEnds(end, state)) {
    case NextStep::Wait: return;
    case NextStep::Join: Finish(Outcome::Read); return;
    case NextStep::ReportLoadFailed:
        m_failure = worker.loadFailure;
        Finish(Outcome::LoadFailed);
        return;
    case NextStep::ReportTooLarge: Finish(Outcome::TooLarge); return;
    case NextStep::RestartWithoutAttachment:
        m_options.readAttachment = false;
        Restart();
        return;
    case NextStep::RestartInOne:
        m_restartedInOne = true;
        Restart();
        return;
    case NextStep::Fail:
        // Confined as it is, a reading process that dies has met its limits of time or memory.
        m_failure = end == PartEnd::Misunderstood ? OpenFailure::Unknown : OpenFailure::Limits;
        Finish(Outcome::Failed);
        return;
    }
}

// Every process goes and the reading begins again with the first. The old workers are dropped
// once control is back in the event loop: one of them may be the one whose event is being handled.
void GuardedReader::Restart()
{
    StopAll();
    ++m_generation;
    for (auto& worker : m_workers)
        m_retired.push_back(std::move(worker));
    m_workers.clear();
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation == m_generation)
            m_retired.clear();
    });
    if (!StartFirst())
        Finish(Outcome::Failed);
}

void GuardedReader::Cancel()
{
    if (m_outcome != Outcome::Running)
        return;
    Finish(Outcome::Cancelled);
}

void GuardedReader::Stop(Worker& worker)
{
    if (worker.notifier) {
        // The notifier may be the one whose signal is being handled: it goes once that is over.
        worker.notifier->setEnabled(false);
        worker.notifier->deleteLater();
        worker.notifier = nullptr;
    }
    if (worker.process.pipe >= 0)
        ::close(worker.process.pipe);
    worker.process.pipe = -1;
    KillAndCollect(worker.process.pid);
    worker.process.pid = -1;
}

void GuardedReader::StopAll()
{
    m_silence.stop();
    m_collect.stop();
    for (const auto& worker : m_workers)
        Stop(*worker);
}

void GuardedReader::Finish(Outcome outcome)
{
    m_outcome = outcome;
    m_reading = PdfReading();
    if (outcome == Outcome::Read) {
        std::vector<PdfReading> parts;
        for (const auto& worker : m_workers)
            parts.push_back(std::move(worker->reading));
        // One part has finished its reading in its process.
        m_reading = parts.size() == 1 ? std::move(parts.front()) : JoinParts(std::move(parts));
    }
    StopAll();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_password.Clear();
    emit Finished();
}

GuardedReader::Outcome GuardedReader::WaitForFinished()
{
    if (m_outcome != Outcome::Running)
        return m_outcome;
    QEventLoop loop;
    connect(this, &GuardedReader::Finished, &loop, &QEventLoop::quit);
    loop.exec();
    return m_outcome;
}
