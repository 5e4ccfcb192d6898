/*
 * Drives character recognition from a timer: each tick advances the recognizer, passes its page
 * count to the dialog and, once the status is no longer Running, ends the run. The timer starts
 * only after the dialog exists, since each tick uses it.
 */
#include "app/recognitionrun.h"

#include "app/recognitionprogress.h"
#include "engine/drawingclient.h"
#include "ocr/drawnpages.h"

namespace {

// Often enough that a rendered page is waiting whenever a worker finishes one; the polls in
// between cost nothing.
constexpr int kPollMilliseconds = 10;

}  // namespace

RecognitionRun::RecognitionRun(DrawingClient& document, QWidget* window)
    : m_recognizer(DrawnPages(document), document.PageCount()),
      m_window(window)
{
    m_timer.setInterval(kPollMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &RecognitionRun::Poll);
}

RecognitionRun::~RecognitionRun()
{
    delete m_dialog;
}

bool RecognitionRun::Start(const QString& dataFolder)
{
    if (!m_recognizer.Start(dataFolder))
        return false;
    m_dialog = new RecognitionProgressDialog(m_recognizer.PageCount(), m_window);
    // Cancelling leaves the dialog and timer alone; a later poll sees the changed status and
    // closes up.
    connect(m_dialog, &RecognitionProgressDialog::CancelRequested, this, [this] { m_recognizer.Cancel(); });
    m_dialog->show();
    m_timer.start();
    return true;
}

void RecognitionRun::Poll()
{
    m_recognizer.Advance();
    m_dialog->SetPagesDone(m_recognizer.PagesDone());
    const DocumentRecognizer::Status status = m_recognizer.CurrentStatus();
    if (status == DocumentRecognizer::Status::Running)
        return;
    // Stopped before the signal, so no further tick can emit it again.
    m_timer.stop();
    m_dialog->hide();
    emit Ended();
}
