// The window's side of its drawing process (drawingworker.h): starts it with the open document,
// asks it for pages and reads them from the memory both share. A request that a newer one
// supersedes is dropped, never queued. A request's time runs from when the process says it has
// begun it; a drawing past its time limit has the process killed, and only the page the process
// was working on is given up: a newer request goes to a new process, and a page given up is
// tried again when it is asked for again. A process that dies is started again once for the
// request it died on; a second death leaves that page failed for as long as the document is
// open, and the other pages still draw.
#pragma once

#include "document/documentpassword.h"
#include "engine/drawingprotocol.h"
#include "document/pagecharacters.h"
#include "engine/readerprocess.h"
#include "engine/sharedpixels.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <map>
#include <utility>

class QSocketNotifier;

class DrawingClient : public QObject {
    Q_OBJECT

public:
    struct Limits {
        quint64 addressSpaceBytes = quint64(1536) << 20;  // the reading's
        std::chrono::milliseconds viewLimit{3000};
        std::chrono::milliseconds greyLimit{10000};
        // The CPU seconds of each drawing, which the process holds itself to; above the time
        // limits, so that these come first while the window waits.
        int cpuSeconds = 20;
        // Test only: the value of the drawing process's fault argument; empty for none.
        QByteArray fault;
    };

    enum class Outcome {
        Drawn,
        Failed,  // the page cannot be drawn, or it took the process down twice
        GaveUp,  // the page drew too long, now or before: it is not drawn again
    };

    // The last page view picture drawn, in the shared memory: rows of B, G, R, x from the top.
    struct Picture {
        const std::uint8_t* pixels = nullptr;
        QSize size{0, 0};
        int stride = 0;
        double pageWidth = 0;  // points
        double pageHeight = 0;
    };

    // A recognition picture, valid until the next one is drawn: one grey byte a pixel.
    struct GreyPicture {
        const std::uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int dpi = 0;
    };

    explicit DrawingClient(QObject* parent = nullptr);
    ~DrawingClient() override;
    DrawingClient(const DrawingClient&) = delete;
    DrawingClient& operator=(const DrawingClient&) = delete;

    // Holds the document behind descriptor (borrowed: duplicated), whose reading counted
    // pageCount pages, and starts its drawing process, which opens it with password. False when
    // it cannot be started.
    bool Start(int descriptor, int pageCount, const Limits& limits, const DocumentPassword& password = {});
    int PageCount() const { return m_pageCount; }

    // Draws the page fitted into area, times zoom, and waits for it. The new picture replaces the
    // cached one only once it is complete.
    Outcome DrawPage(int page, QSize area, double zoom);
    // The same without waiting: PageDrawn follows, unless a newer page request supersedes this.
    void RequestPage(int page, QSize area, double zoom);
    bool RequestPending() const { return m_current.active && m_current.view && m_current.async; }
    // Forgets the page requested: its answer is not taken, and the next request supersedes it.
    void CancelRequest();

    bool HasPicture() const { return m_cached >= 0; }
    const Picture& CachedPicture() const { return m_picture; }
    // Drops the cached picture and keeps the memory, as a page turn does.
    void DropPicture();
    std::size_t HeldBytes() const;

    // Draws the page for recognition and waits for it.
    bool DrawGreyPage(int page, GreyPicture& picture);

    // Reads the page's characters and their boxes and waits for them; false when the page's
    // text cannot be read.
    bool ReadCharacters(int page, PageCharacters& characters);

    // The process now drawing (-1 when none runs), and how many have been started.
    int ProcessId() const { return m_process.pid; }
    // The page the process says it is drawing (a view picture or a grey one); -1 when none.
    int PageBeingDrawn() const { return m_working ? m_working->page : -1; }
    int ProcessesStarted() const { return m_started; }

signals:
    void PageDrawn(DrawingClient::Outcome outcome);

private:
    struct Current {
        drawing::Request request;
        bool active = false;
        bool view = true;
        bool async = false;
        int deaths = 0;
        // When the process began it; a request grown and sent again keeps its time.
        std::optional<std::chrono::steady_clock::time_point> beganAt;
    };
    // The request the process has begun and not yet answered: the current one or one superseded.
    struct Working {
        quint32 id = 0;
        bool view = true;
        int page = 0;
        std::chrono::steady_clock::time_point beganAt;
    };

    // A synchronous request in place of the view's; the view's pending one is asked again after it.
    bool AskBetweenViews(const drawing::Request& request);
    bool StartProcess();
    void StopProcess();
    void Begin(const drawing::Request& request, bool async);
    bool Send(bool restartClock = true);
    std::optional<Outcome> TakeAnswers();
    std::optional<Outcome> Handle(char kind, const QByteArray& payload);
    std::optional<Outcome> Adopt(const drawing::Answer& answer);
    std::optional<Outcome> GrowAndResend(const drawing::Answer& answer);
    std::optional<Outcome> ProcessEnded();
    Outcome Finish(Outcome outcome);
    Outcome Wait();
    std::chrono::milliseconds Limit(bool view) const;
    std::chrono::steady_clock::time_point Deadline() const;
    void ArmClock();
    void OnBegun(quint32 id);
    std::optional<Outcome> Expire();
    void OnReadable();
    void OnTimeLimit();
    drawing::Request ViewRequest(int page, QSize area, double zoom);
    int IdleViewBlock() const;
    void ReleaseIdleBlocks(std::size_t needed);

    int m_descriptor = -1;  // our duplicate of the document's file
    DocumentPassword m_password;  // handed to every process started, wiped with the client
    int m_pageCount = 0;
    Limits m_limits;
    ReaderProcess m_process;
    int m_requests = -1;  // our end of the process's request socket
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buffer;
    bool m_versionSeen = false;
    int m_started = 0;

    std::array<SharedPixels, drawing::kBlocks> m_blocks;
    int m_cached = -1;  // the view block holding m_picture
    Picture m_picture;
    GreyPicture m_grey;

    quint32 m_nextId = 1;
    Current m_current;
    // A page view request that a recognition request superseded, asked again after it.
    std::optional<drawing::Request> m_resumeView;
    std::map<std::pair<bool, int>, Outcome> m_given;  // (view picture, page) that failed for good
    PageCharacters m_characters;  // the last characters read
    std::map<quint32, std::pair<bool, int>> m_sent;  // id: (view picture, page), until answered
    std::optional<Working> m_working;
    // Since when the process has been free to begin the current request.
    std::chrono::steady_clock::time_point m_waitingSince;
    bool m_readySeen = false;  // the process has loaded the document
    std::chrono::steady_clock::time_point m_startedAt;
    QTimer m_timeLimit;
};
