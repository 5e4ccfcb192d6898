#include "engine/savedpdfcheck.h"

#include "engine/readermessages.h"
#include "engine/readerworker.h"
#include "engine/writeall.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qsizetype kTrailerWindow = 1024;
constexpr int kPollMilliseconds = 100;
// A load-only reading sends a few bytes a page and a reading without text: more is not ours.
constexpr qsizetype kMaxAnswerBytes = qsizetype(64) << 20;

// A descriptor of a file in memory holding bytes, read from its start; -1 with error on failure.
int MemoryFile(const QByteArray& bytes, int& error)
{
    const int fd = ::memfd_create("korvatelle-saved-pdf", MFD_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (!WriteAll(fd, bytes) || ::lseek(fd, 0, SEEK_SET) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the process said, all of it, once its output has ended; false when it stayed silent
// beyond its CPU limit (a working process would have been stopped by then) or said too much.
bool ReadAnswer(int pipe, const ProcessLimits& limits, const std::function<void()>& waiting, QByteArray& answer)
{
    const qint64 silentMs = (qint64(limits.cpuSeconds) * 2 + 10) * 1000;
    QElapsedTimer silence;
    silence.start();
    char chunk[65536];
    for (;;) {
        pollfd watched{pipe, POLLIN, 0};
        const int ready = ::poll(&watched, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0) {
            if (silence.elapsed() > silentMs)
                return false;
            if (waiting)
                waiting();
            continue;
        }
        const ssize_t got = ::read(pipe, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return got == 0;
        answer.append(chunk, qsizetype(got));
        if (answer.size() > kMaxAnswerBytes)
            return false;
        silence.restart();
    }
}

// The page count of the reading in answer; -1 when the answer is not a whole, understood reading.
int PagesRead(const QByteArray& answer)
{
    qsizetype offset = 0;
    readermessages::Message message;
    bool versionSeen = false;
    while (readermessages::TakeMessage(answer, offset, readermessages::MaxPayload(0), message)
           == readermessages::Take::Message) {
        if (!versionSeen) {
            versionSeen = message.kind == readermessages::Version && message.payload.size() == 4
                && qFromLittleEndian<quint32>(message.payload.constData()) == readermessages::kVersion;
            if (!versionSeen)
                return -1;
            continue;
        }
        if (message.kind == readermessages::PageRead)
            continue;
        PdfReading reading;
        if (message.kind != readermessages::Result || offset != answer.size()
            || !readermessages::DecodeReading(message.payload, reading))
            return -1;
        return reading.pdfPageCount;
    }
    return -1;
}

}  // namespace

bool HasPdfFrame(const QByteArray& pdf)
{
    if (!pdf.startsWith("%PDF-"))
        return false;
    const qsizetype from = std::max<qsizetype>(0, pdf.size() - kTrailerWindow);
    return pdf.indexOf("%%EOF", from) >= 0;
}

bool ReadsBackWithPages(const QByteArray& pdf, int pageCount, const DocumentPassword& password,
                        const ProcessLimits& limits, const std::function<void()>& waiting, int* writeError)
{
    int error = 0;
    const int input = MemoryFile(pdf, error);
    if (writeError)
        *writeError = error;
    if (input < 0)
        return false;
    // Every page is loaded, none extracted: what a later open would meet first, at little cost.
    const std::vector<std::string> arguments{kReaderArgument, kSkipAttachmentArgument, kLoadOnlyArgument};
    ReaderProcess process;
    const bool started = StartReaderProcess(input, arguments, limits, process, password);
    ::close(input);
    if (!started)
        return false;
    QByteArray answer;
    const bool ended = ReadAnswer(process.pipe, limits, waiting, answer);
    ::close(process.pipe);
    KillAndCollect(process.pid);  // it has ended, or is ended now
    return ended && PagesRead(answer) == pageCount;
}
