#include "app/saveprogressdialog.h"

#include "platform/caption.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Often enough for a window that repaints smoothly; processing events costs little next to a page.
constexpr int kEventsEveryMs = 40;

}  // namespace

SaveProgressDialog::SaveProgressDialog(int delayMs, QWidget* parent) : QDialog(parent), m_delayMs(delayMs)
{
    setObjectName(QStringLiteral("saveProgressDialog"));
    setWindowTitle(ProgramCaption());
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    m_label = new QLabel(this);
    m_label->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    m_sinceStart.start();
}

// Input waits until the save is done, as it would for a busy window; it is not lost.
void SaveProgressDialog::Update(int done, int count)
{
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventsEveryMs)
        return;
    m_label->setText(QStringLiteral("PDFを保存しています… %1 / %2 ページ").arg(done).arg(count));
    if (!isVisible() && m_sinceStart.elapsed() >= m_delayMs)
        show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceEvents.start();
}

QString SaveProgressDialog::Text() const
{
    return m_label->text();
}
