#include "app/recognitionrun.h"

#include "app/recognitionprogress.h"
#include "document/drawingclient.h"

#include <algorithm>

namespace {

// Often enough that a rendered page is waiting whenever a worker finishes one; the polls in
// between cost nothing.
constexpr int kPollMilliseconds = 10;

}  // namespace

namespace {

// The page's grey picture from the drawing process, copied out of the memory it shares with it:
// the engines read it on their own threads while the next page is drawn.
bool DrawnGreyPage(DrawingClient& document, int index, GreyPage& page)
{
    DrawingClient::GreyPicture picture;
    if (!document.DrawGreyPage(index, picture))
        return false;
    const std::size_t bytes = std::size_t(picture.width) * std::size_t(picture.height);
    if (!page.pixels.Allocate(bytes, 0xFF))
        return false;
    std::copy_n(picture.pixels, bytes, page.pixels.data());
    page.width = picture.width;
    page.height = picture.height;
    page.dpi = picture.dpi;
    return true;
}

}  // namespace

RecognitionRun::RecognitionRun(DrawingClient& document, QWidget* window)
    : m_recognizer([&document](int index, GreyPage& page) { return DrawnGreyPage(document, index, page); },
                   document.PageCount()),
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
    m_timer.stop();
    m_dialog->hide();
    emit Ended();
}
