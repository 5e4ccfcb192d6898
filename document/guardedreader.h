// Reads a PDF in processes of its own (readerworker.h) under limits of address space and CPU
// time, so that a hostile file costs a failed open instead of the program. A long document is
// read in parts, one process a core (PDFium reads one document on one thread). The results, and
// the progress page by page, come back over pipes; a process that dies or is stopped by its
// limits makes the reading fail. Events drive it, so a window stays responsive meanwhile.
#pragma once

#include "document/pdfreader.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;

class GuardedReader : public QObject {
    Q_OBJECT

public:
    struct Limits {
        // Address space of the reading process; 0: none. Sanitizer builds, whose shadow memory
        // alone exceeds any sensible limit, bound its resident memory by the same number instead.
        quint64 addressSpaceBytes = 0;
        int cpuSeconds = 0;  // 0: none
        int processes = 0;   // reading processes for a long document, each under the limits; 0: a core each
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
    // One reading process and what it has said: one part of the document.
    struct Worker {
        int part = 0;
        bool readAttachment = true;
        int pid = -1;
        int pipe = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray buffer;
        bool versionSeen = false;
        bool inAttachment = false;
        bool loadFailed = false;
        bool haveReading = false;
        int done = 0;
        PdfReading reading;
    };

    bool Spawn(Worker& worker);
    void OnReadable(Worker& worker);
    void OnEnded(Worker& worker);
    bool HandleMessages(Worker& worker);
    bool HandleMessagesFrom(Worker& worker, qsizetype& offset);
    void OnPartRead();
    void Finish(Outcome outcome);
    void ReapAll();
    static void Reap(Worker& worker, bool kill);
    static void DropNotifier(Worker& worker);

    int m_descriptor = -1;  // our duplicate of the file
    ReadOptions m_options;
    Limits m_limits;
    std::vector<std::unique_ptr<Worker>> m_workers;
    int m_pageCount = 0;  // as the processes report it
    Outcome m_outcome = Outcome::Running;
    PdfReading m_reading;
};
