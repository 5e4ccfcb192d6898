// Reads a PDF in a process of its own (readerworker.h) under limits of address space and CPU
// time, so that a hostile file costs a failed open instead of the program. The result, and the
// progress page by page, come back over a pipe; a child that dies or is stopped by its limits is
// a failed reading. Events drive it, so a window stays responsive meanwhile.
#pragma once

#include "document/pdfreader.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

class GuardedReader : public QObject {
    Q_OBJECT

public:
    struct Limits {
        // Address space of the reading process; 0: none. Sanitizer builds, whose shadow memory
        // alone exceeds any sensible limit, bound its resident memory by the same number instead.
        quint64 addressSpaceBytes = 0;
        int cpuSeconds = 0;  // 0: none
    };
    // 1,000,000 written lines in an attachment need 380 MB and 6 s, 10,000 pages of text 180 MB
    // and 10 s: 1.5 GiB and 60 s leave room for either several times over.
    static Limits DefaultLimits() { return {quint64(1536) << 20, 60}; }

    enum class Outcome { Running, Read, LoadFailed, Failed, Cancelled };

    explicit GuardedReader(QObject* parent = nullptr);
    ~GuardedReader() override;

    // Starts reading the open file behind descriptor (borrowed: only duplicated). False when no
    // process could be started.
    bool Start(int descriptor, const ReadOptions& options, const Limits& limits);
    // Stops the reading; Finished follows at once with Cancelled.
    void Cancel();
    // Runs an event loop until the reading has finished.
    Outcome WaitForFinished();

    Outcome Result() const { return m_outcome; }
    const PdfReading& Reading() const { return m_reading; }
    PdfReading TakeReading() { return std::move(m_reading); }

    // True where the address-space limit cannot apply.
    static bool SanitizerBuild();

    // Reads with the reading program at path, for executables that do not lie beside it (the
    // benchmarks of the build tree measure the reading as the window does it).
    static void UseReaderProgram(const QString& path);

signals:
    void PageRead(int done, int count);
    void Finished();

private:
    bool Spawn();
    void OnReadable();
    void OnEnded();
    bool HandleMessages();
    bool HandleMessagesFrom(qsizetype& offset);
    void Finish(Outcome outcome);
    void Reap(bool kill);
    void DropNotifier();

    int m_descriptor = -1;  // our duplicate of the file
    ReadOptions m_options;
    Limits m_limits;
    int m_pid = -1;
    int m_pipe = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buffer;
    bool m_versionSeen = false;
    bool m_inAttachment = false;
    bool m_loadFailed = false;
    bool m_haveReading = false;
    Outcome m_outcome = Outcome::Running;
    PdfReading m_reading;
};
