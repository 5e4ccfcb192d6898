// The window's side of the layout-keeping save's preview (layoutpreviewworker.h).
#pragma once

#include "contentedit/refusal.h"
#include "engine/layoutsaveworker.h"
#include "engine/sharedpixels.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QTemporaryFile>
#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

class QSocketNotifier;

// The window's side: one process for the window's document, started with what the save would be
// started with. At most one request is in flight; a request made meanwhile waits, and a newer one
// replaces it. The answer to a request that a waiting one follows is dropped.
class LayoutPreviewClient : public QObject {
    Q_OBJECT

public:
    struct Result {
        quint64 tag = 0;  // the request's
        int page = 0;
        LayoutSaveStatus status = LayoutSaveStatus::Failed;
        PageRefusal refusal = PageRefusal::None;
        bool changed = false;
        // The page drawn, rows of B, G, R, x from the top; empty when it was not drawn.
        QByteArray pixels;
        QSize size;
        int stride = 0;
        double pageWidth = 0;  // points
        double pageHeight = 0;
        QList<QRectF> changedBoxes;  // in points from the top left of the page as drawn
    };

    explicit LayoutPreviewClient(QObject* parent = nullptr);
    ~LayoutPreviewClient() override;

    // Starts the process on setup's document (borrowed), with its password, opened text, reading
    // and fonts; editedText, the scan layout and progress are not used. False when it cannot start.
    bool Start(const LayoutSaveRequest& setup);
    // Asks for page drawn fitted into area, times zoom, as the save would write it for text; the
    // result carries tag back.
    void Request(const QString& text, int page, QSize area, double zoom, quint64 tag = 0);

    // The process has loaded the document: a request now goes out at once.
    bool IsReady() const { return m_ready; }
    bool InFlight() const { return m_inFlight.has_value(); }
    bool HasWaiting() const { return m_waiting.has_value(); }
    int RequestsSent() const { return m_sent; }
    int ProcessesStarted() const { return m_started; }
    int ProcessId() const { return m_pid; }  // -1 while none runs
    int AnswersDropped() const { return m_dropped; }
    // How long one request may take before the process is ended.
    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit.setInterval(int(limit.count())); }

signals:
    void previewed(const LayoutPreviewClient::Result& result);
    // The process ended or took too long; it is started again for the next request, unless it
    // failed twice in a row: then every request fails for as long as the client lives.
    void failed();

private:
    struct Asked {
        QString text;
        int page = 0;
        QSize area;
        double zoom = 1.0;
        quint64 tag = 0;
    };

    bool StartProcess();
    void StopProcess();
    void SendWaiting();
    bool Send(const Asked& asked);
    void OnReadable();
    void OnAnswer(const QByteArray& payload);
    void Fail();

    LayoutSaveRequest m_setup;
    QTemporaryFile m_textFile;  // the opened text, read by the process before it is confined
    SharedPixels m_block;
    int m_pid = -1;
    int m_pipe = -1;
    int m_requests = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buffer;
    bool m_ready = false;
    quint32 m_nextId = 1;
    std::optional<std::pair<quint32, Asked>> m_inFlight;
    std::optional<Asked> m_waiting;
    int m_sent = 0;
    int m_dropped = 0;
    int m_started = 0;
    int m_failures = 0;  // in a row
    QTimer m_timeLimit;
};
