#include "app/saveprogressdialog.h"

#include "platform/caption.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Often enough for a window that repaints smoothly; processing events costs little next to a page.
constexpr int kEventsEveryMs = 40;

}  // namespace

SaveProgressDialog::SaveProgressDialog(int delayMs, bool cancellable, QWidget* parent)
    : QDialog(parent), m_delayMs(delayMs), m_cancellable(cancellable)
{
    setObjectName(QStringLiteral("saveProgressDialog"));
    setWindowTitle(ProgramCaption());
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    m_label = new QLabel(QStringLiteral("PDFを保存しています…"), this);
    m_label->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    if (m_cancellable) {
        auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
        cancel->setObjectName(QStringLiteral("cancelSave"));
        connect(cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
        layout->addWidget(cancel);
    }
    m_sinceStart.start();
}

// Until the note shows, input waits as it would for a busy window; it is not lost. A note with a
// button takes its clicks: being modal, it keeps them from the window.
bool SaveProgressDialog::Update(int done, int count)
{
    if (done >= 0) {
        m_done = done;
        m_count = count;
    }
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventsEveryMs)
        return !m_cancelled;
    if (m_count > 0)
        m_label->setText(QStringLiteral("PDFを保存しています… %1 / %2 ページ").arg(m_done).arg(m_count));
    if (!isVisible() && m_sinceStart.elapsed() >= m_delayMs)
        show();
    const bool takesInput = m_cancellable && isVisible();
    QCoreApplication::processEvents(takesInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    m_sinceEvents.start();
    return !m_cancelled;
}

QString SaveProgressDialog::Text() const
{
    return m_label->text();
}

void SaveProgressDialog::reject()
{
    if (m_cancellable)
        m_cancelled = true;
}
