// Recognises the text of every page of a document. Pages are rendered one at a time on the
// thread that owns the document (PDFium is not thread-safe), or asked of whatever draws them
// for the window, and handed to a pool of worker threads, each with engines of its own.
#pragma once

#include "ocr/greypage.h"
#include "writer/scanlayout.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class DocumentRecognizer {
public:
    enum class Status { Running, Finished, Cancelled, NoData };

    // Thread CPU seconds, for measuring what the program adds to the engines' work.
    struct Stats {
        double renderSeconds = 0;     // rendering and handing pages over, on the document's thread
        double recognizeSeconds = 0;  // the engines, summed over the workers
        int verticalPages = 0;
    };

    // Draws page index in grey at the recognition resolution; false when it cannot.
    using PageSource = std::function<bool(int index, GreyPage& page)>;

    // workers 0 means one for each core. The document is borrowed and must outlive this object.
    explicit DocumentRecognizer(FPDF_DOCUMENT document, int workers = 0);
    // The pages of a document of pageCount pages come from source, called on the thread that
    // advances the run.
    DocumentRecognizer(PageSource source, int pageCount, int workers = 0);
    // Cancels and waits for the workers.
    ~DocumentRecognizer();
    DocumentRecognizer(const DocumentRecognizer&) = delete;
    DocumentRecognizer& operator=(const DocumentRecognizer&) = delete;

    // Starts the workers, which load their engines from dataFolder. False at once when the folder
    // lacks a model; a model that fails to load later ends the run with Status::NoData.
    bool Start(const QString& dataFolder);

    // Renders the next page when the workers will soon need one, else returns at once. Call on
    // the document's thread, again and again until the status is no longer Running.
    void Advance();

    // Advances until the run ends, waiting for the workers in between; progress(done, total) is
    // called on this thread whenever a page has been finished.
    Status Run(const std::function<void(int, int)>& progress = {});

    // Any thread. The workers stop within a fraction of a page.
    void Cancel();

    Status CurrentStatus() const;
    int PageCount() const { return m_pageCount; }
    int PagesDone() const;

    // The pages' texts joined as extraction joins them when the status is Finished; else empty,
    // with no page starts.
    QString Text(QList<int>& pageStarts) const;
    // Where each page's lines were found, one entry a page, when the status is Finished; else empty.
    QList<ScanPage> Layout() const;
    Stats Statistics() const;

private:
    struct Job {
        int index;
        GreyPage page;
    };

    void WorkerMain();
    void RenderNext();
    void FinishPage(int index, const QString& text, const ScanPage& layout);

    PageSource m_source;
    int m_documentPages;
    int m_workerCount;
    int m_pageCount = 0;
    int m_nextPage = 0;  // the next page to render; only the document's thread touches it
    QString m_dataFolder;

    mutable std::mutex m_mutex;
    std::condition_variable m_jobReady;  // workers wait for pages here
    std::condition_variable m_changed;   // Run waits here for a taken or finished page
    std::deque<Job> m_queue;
    QStringList m_texts;
    QList<ScanPage> m_layout;
    int m_done = 0;
    bool m_stopping = false;
    bool m_noData = false;
    Stats m_stats;
    std::atomic<bool> m_cancel = false;
    std::vector<std::thread> m_workers;
};
