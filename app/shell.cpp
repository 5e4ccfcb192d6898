// Contacts with the desktop: the Open-with registration, dropped files, and the New command.
#include "app/korvatelledlg.h"
#include "platform/platform.h"

#include <QDragEnterEvent>
#include <QDropEvent>

void CKorvatelleDlg::RegisterOpenWith()
{
    m_platform.RegisterOpenWith();
}

void CKorvatelleDlg::OnDropFiles(const QStringList&) {}

void CKorvatelleDlg::OnFileNew() {}

void CKorvatelleDlg::dragEnterEvent(QDragEnterEvent* event)
{
    QMainWindow::dragEnterEvent(event);
}

void CKorvatelleDlg::dropEvent(QDropEvent* event)
{
    QMainWindow::dropEvent(event);
}
