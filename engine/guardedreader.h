// Reads a PDF in processes of its own (readerprocess.h) under limits of address space and CPU
// time, so that a hostile file costs a failed open instead of the program. A long document is
// read in parts, one process a core (PDFium reads one document on one thread); readingplan.h
// decides how. The results, and the progress page by page, come back over pipes; a process that
// dies, is stopped by its limits, stays silent too long or says what is not understood makes the
// reading fail. Events drive it, so a window stays responsive meanwhile.
#pragma once

#include "document/documentpassword.h"
#include "document/openfailure.h"
#include "document/pdfreader.h"
#include "engine/readermessages.h"
#include "engine/readerprocess.h"
#include "engine/readingplan.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class QSocketNotifier;

class GuardedReader : public QObject {
    Q_OBJECT

public:
    struct Limits {
        // Address space of all the reading's processes together; 0: none. Sanitizer builds bound
        // resident memory instead (readerprocess.h).
        quint64 addressSpaceBytes = 0;
        int cpuSeconds = 0;  // of each process; 0: none
        int processes = 0;   // reading processes for a long document; 0: a core each
        // A process that sends nothing for this long is stuck (its CPU limit would have stopped a
        // working one) and is killed; 0: twice the CPU limit and ten seconds.
        int silentSeconds = 0;
        // A text longer than this is refused by the reading process itself, and a reading in parts
        // whose texts together are longer by the reader; 0: no bound.
        qsizetype maxTextUnits = 0;
    };
    // 1,000,000 written lines in an attachment need 380 MB and 6 s, 10,000 pages of text 180 MB
    // and 10 s: 1.5 GiB and 60 s leave room for either several times over.
    static Limits DefaultLimits() { return {quint64(1536) << 20, 60}; }

    enum class Outcome { Running, Read, LoadFailed, TooLarge, Failed, Cancelled };

    explicit GuardedReader(QObject* parent = nullptr);
    ~GuardedReader() override;

    // Starts reading the open file behind descriptor (borrowed: only duplicated), with the
    // document's password when it has one. False when no process could be started.
    bool Start(int descriptor, const ReadOptions& options, const Limits& limits,
               const DocumentPassword& password = {});
    // Stops the reading; Finished follows at once with Cancelled.
    void Cancel();
    // Runs an event loop until the reading has finished.
    Outcome WaitForFinished();

    Outcome Result() const { return m_outcome; }
    // Why the reading did not give a document: for LoadFailed and Failed.
    OpenFailure Failure() const { return m_failure; }
    const PdfReading& Reading() const { return m_reading; }
    PdfReading TakeReading() { return std::move(m_reading); }
    // Processes started for the last reading, restarts included.
    int ProcessesStarted() const { return m_started; }

    static bool SanitizerBuild() { return ::SanitizerBuild(); }
    static void UseReaderProgram(const QString& path) { ::UseReaderProgram(path); }

signals:
    void PageRead(int done, int count);
    void Finished();

private:
    // One reading process and what it has said: one part of the document.
    struct Worker {
        int part = 0;
        PartTask task;
        ReaderProcess process;
        QSocketNotifier* notifier = nullptr;
        QByteArray buffer;
        qint64 pipeEndedAt = -1;  // ms on m_clock when its output ended; -1 while it is open
        bool versionSeen = false;
        bool misunderstood = false;
        bool planSeen = false;
        bool inAttachment = false;
        bool loadFailed = false;
        OpenFailure loadFailure = OpenFailure::Unknown;
        bool tooLarge = false;
        bool haveReading = false;
        int done = 0;
        PdfReading reading;
    };

    bool StartFirst();
    bool StartPart(int part, bool textFromAttachment);
    bool Spawn(Worker& worker, int parts);
    void OnReadable(Worker& worker);
    void OnOutputEnded(Worker& worker);
    void CollectEnded();
    void OnProcessEnded(Worker& worker, int status);
    void HandleMessages(Worker& worker);
    bool HandleMessage(Worker& worker, const readermessages::Message& message);
    void CountText(qsizetype units);
    void OnPlan(Worker& worker, int pageCount, int parts, bool textFromAttachment);
    void OnPartRead();
    void Restart();
    void Finish(Outcome outcome);
    void StopAll();
    static void Stop(Worker& worker);
    int SilentMilliseconds() const;
    int ExitWaitMilliseconds() const;

    int m_descriptor = -1;  // our duplicate of the file
    DocumentPassword m_password;  // until the reading ends
    ReadOptions m_options;
    Limits m_limits;
    int m_maxProcesses = 1;
    int m_parts = 1;  // as planned by the first process
    bool m_planned = false;
    bool m_restartedInOne = false;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<std::unique_ptr<Worker>> m_retired;  // of an earlier pass, dropped from the event loop
    int m_generation = 0;  // passes begun: a restart makes the workers of the last pass retired
    int m_pageCount = 0;  // as the processes report it
    qsizetype m_textUnits = 0;  // of the parts' readings that have arrived
    int m_started = 0;
    Outcome m_outcome = Outcome::Running;
    OpenFailure m_failure = OpenFailure::Unknown;
    PdfReading m_reading;
    QTimer m_silence;  // restarted by every byte a process sends
    QTimer m_collect;  // polls ended outputs' processes until they exit
};
