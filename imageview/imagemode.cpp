// Image display mode, the zoom commands and the wheel routing of the main window.
#include "app/korvatelledlg.h"

#include <QWheelEvent>

void CKorvatelleDlg::OnImageMode() {}

void CKorvatelleDlg::OnZoomIn() {}

void CKorvatelleDlg::OnZoomOut() {}

void CKorvatelleDlg::OnZoom100() {}

void CKorvatelleDlg::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event);
}

void CKorvatelleDlg::OnMouseWheel(QWheelEvent* event)
{
    QMainWindow::wheelEvent(event);
}
