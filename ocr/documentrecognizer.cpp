#include "ocr/documentrecognizer.h"

#include "ocr/pagerecognizer.h"
#include "ocr/recognizedtext.h"
#include "ocr/tessdata.h"

#include <algorithm>
#include <ctime>

#include <dlfcn.h>

namespace {

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The engine parallelises inside a page with OpenMP. With every core already busy on a page of
// its own that only adds waiting: a page takes about four times as long. OMP_THREAD_LIMIT would
// have to be in the environment before the process starts, since the runtime reads it when it is
// loaded together with the engine; the same limit is set here for the calling thread instead.
void KeepEngineOnOneThread()
{
    using SetMaxActiveLevels = void (*)(int);
    if (auto* setLevels = reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        setLevels(0);  // no parallel region gets more than the thread that enters it
}

// Loading models at the same time from several threads is not something the engine promises.
std::mutex& EngineLoadMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A page that could not be read: its one line stands without a box.
ScanPage UnreadablePage()
{
    ScanPage page;
    page.lines.append({UnreadablePageLine(), {}, {}});
    return page;
}

}  // namespace

DocumentRecognizer::DocumentRecognizer(FPDF_DOCUMENT document, int workers)
    : DocumentRecognizer([document](int index, GreyPage& page) { return RenderGreyPage(document, index, page); },
                         FPDF_GetPageCount(document), workers)
{
}

DocumentRecognizer::DocumentRecognizer(PageSource source, int pageCount, int workers)
    : m_source(std::move(source)),
      m_documentPages(pageCount),
      m_workerCount(workers > 0 ? workers : std::max(1, int(std::thread::hardware_concurrency())))
{
}

DocumentRecognizer::~DocumentRecognizer()
{
    Cancel();
    for (std::thread& worker : m_workers)
        worker.join();
}

bool DocumentRecognizer::Start(const QString& dataFolder)
{
    if (dataFolder.isEmpty() || !HasTrainedData(dataFolder, QStringLiteral("jpn"))
        || !HasTrainedData(dataFolder, QStringLiteral("jpn_vert")))
        return false;
    m_dataFolder = dataFolder;
    m_pageCount = std::max(0, m_documentPages);
    m_texts = QStringList(m_pageCount, QString());
    m_layout = QList<ScanPage>(m_pageCount, ScanPage());
    if (m_pageCount == 0)
        return true;
    const int workers = std::min(m_workerCount, m_pageCount);
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back(&DocumentRecognizer::WorkerMain, this);
    return true;
}

void DocumentRecognizer::WorkerMain()
{
    KeepEngineOnOneThread();
    PageRecognizer recognizer;
    bool loaded = false;
    {
        std::lock_guard<std::mutex> load(EngineLoadMutex());
        loaded = !m_cancel && recognizer.Init(m_dataFolder);
    }
    if (!loaded) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_cancel)
            m_noData = true;
        m_cancel = true;
        m_changed.notify_all();
        return;
    }
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_jobReady.wait(lock, [this] { return m_cancel || m_stopping || !m_queue.empty(); });
            if (m_cancel || m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_changed.notify_all();
        }
        const double started = ThreadCpuSeconds();
        QString text;
        ScanPage layout;
        const bool recognised = recognizer.Recognize(job.page, m_cancel, text, layout);
        job.page = GreyPage();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stats.recognizeSeconds += ThreadCpuSeconds() - started;
            if (recognised && recognizer.LastDirection() == WritingDirection::Vertical)
                ++m_stats.verticalPages;
        }
        if (m_cancel)
            return;
        if (!recognised)
            layout = UnreadablePage();
        FinishPage(job.index, recognised ? text : UnreadablePageLine(), layout);
    }
}

void DocumentRecognizer::FinishPage(int index, const QString& text, const ScanPage& layout)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts[index] = text;
    m_layout[index] = layout;
    ++m_done;
    if (m_done == m_pageCount)
        m_stopping = true;
    m_jobReady.notify_all();
    m_changed.notify_all();
}

void DocumentRecognizer::RenderNext()
{
    const double started = ThreadCpuSeconds();
    const int index = m_nextPage++;
    Job job {index, GreyPage()};
    if (!m_source(index, job.page)) {
        FinishPage(index, UnreadablePageLine(), UnreadablePage());
    } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
        m_jobReady.notify_one();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats.renderSeconds += ThreadCpuSeconds() - started;
}

void DocumentRecognizer::Advance()
{
    if (m_cancel || m_nextPage >= m_pageCount)
        return;
    {
        // One page waiting for each worker keeps them busy without holding many pages in memory.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (int(m_queue.size()) >= m_workerCount)
            return;
    }
    RenderNext();
}

DocumentRecognizer::Status DocumentRecognizer::Run(const std::function<void(int, int)>& progress)
{
    int reported = 0;
    for (;;) {
        Advance();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this, reported] {
            return m_cancel || m_done != reported || m_done == m_pageCount
                || (m_nextPage < m_pageCount && int(m_queue.size()) < m_workerCount);
        });
        const int done = m_done;
        lock.unlock();
        if (done != reported) {
            reported = done;
            if (progress)
                progress(done, m_pageCount);
        }
        const Status status = CurrentStatus();
        if (status != Status::Running)
            return status;
    }
}

void DocumentRecognizer::Cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancel = true;
    m_jobReady.notify_all();
    m_changed.notify_all();
}

DocumentRecognizer::Status DocumentRecognizer::CurrentStatus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_noData)
        return Status::NoData;
    if (m_done == m_pageCount)
        return Status::Finished;
    return m_cancel ? Status::Cancelled : Status::Running;
}

int DocumentRecognizer::PagesDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

QString DocumentRecognizer::Text(QList<int>& pageStarts) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A cancelled or failed run leaves pages empty that were never read: no text to take for one.
    if (m_noData || m_done != m_pageCount) {
        pageStarts.clear();
        return QString();
    }
    return JoinPages(m_texts, pageStarts);
}

QList<ScanPage> DocumentRecognizer::Layout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_noData || m_done != m_pageCount)
        return {};
    return m_layout;
}

DocumentRecognizer::Stats DocumentRecognizer::Statistics() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}
