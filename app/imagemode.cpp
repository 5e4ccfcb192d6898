// Image display mode, the zoom commands and the wheel routing of the main window.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QTextCursor>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QString kOpenPdfFirst = QStringLiteral("先にPDFファイルを開いてください。");

constexpr double kZoomStep = 1.25;
constexpr int kZoomDenominator = 100;  // the editor's zoom is a ratio over 100

QPoint Centre(const QWidget& widget)
{
    return QPoint(widget.width() / 2, widget.height() / 2);
}

int EditorTextLength(const EditorControl& editor)
{
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    return end.position();
}

void ApplyTextZoom(EditorControl* editor, double zoom)
{
    if (editor)
        editor->SetZoomRatio(int(zoom * kZoomDenominator), kZoomDenominator);
}

}  // namespace

void CKorvatelleDlg::OnImageMode()
{
    if (!m_document) {
        m_platform.ShowWarning(this, kOpenPdfFirst);
        return;
    }
    if (m_imageOnly) {
        m_imageMode = true;
        RefreshImageMenuItem();
        return;
    }
    if (!m_imageMode) {
        m_savedCaret = m_editor->textCursor().selectionEnd();
        m_imageMode = true;
        m_currentPage = 1;
        m_imageView->SetPage(0);
        UpdateLayout();
        m_imageView->setFocus();  // so that the wheel turns pages at once
    } else {
        m_imageMode = false;
        UpdateLayout();
        // The text may have changed while it was hidden; only the caret comes back, not a selection.
        const int position = std::clamp(m_savedCaret, 0, EditorTextLength(*m_editor));
        QTextCursor cursor = m_editor->textCursor();
        cursor.setPosition(position);
        m_editor->setTextCursor(cursor);
        m_editor->setFocus();
    }
    RefreshImageMenuItem();
    UpdateTitle();
}

void CKorvatelleDlg::OnZoomIn()
{
    StepZoom(true);
}

void CKorvatelleDlg::OnZoomOut()
{
    StepZoom(false);
}

// One zoom step of the visible pane, within the zoom range: the page view's about its centre,
// else the editor's. Out divides rather than multiplying by 0.8, which is not exact in binary.
void CKorvatelleDlg::StepZoom(bool in)
{
    const auto step = [in](double zoom) { return in ? zoom * kZoomStep : zoom / kZoomStep; };
    if (PageViewZoomed()) {
        m_imageView->SetZoom(step(m_imageView->Zoom()), Centre(*m_imageView));
    } else {
        m_textZoom = std::clamp(step(m_textZoom), CPdfImageView::kMinZoom, CPdfImageView::kMaxZoom);
        ApplyTextZoom(m_editor, m_textZoom);
    }
    UpdateTitle();
}

void CKorvatelleDlg::OnZoom100()
{
    if (PageViewZoomed()) {
        m_imageView->ResetZoom();
    } else {
        m_textZoom = 1.0;
        ApplyTextZoom(m_editor, m_textZoom);
    }
    UpdateTitle();
}

bool CKorvatelleDlg::PageViewShown() const
{
    return m_imageView && m_document && (m_imageOnly || m_imageMode || m_splitView);
}

void CKorvatelleDlg::OnViewNextPage()
{
    m_imageView->SetPage(m_imageView->PageIndex() + 1);
}

void CKorvatelleDlg::OnViewPrevPage()
{
    m_imageView->SetPage(m_imageView->PageIndex() - 1);
}

void CKorvatelleDlg::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event);
}

// A wheel event that reaches the main window itself (over the margins, or passed on by a
// child) goes to the page view of an image PDF, else to the editor.
void CKorvatelleDlg::OnMouseWheel(QWheelEvent* event)
{
    QWidget* target = nullptr;
    if (m_imageOnly && m_imageView)
        target = m_imageView;
    else if (m_editor)
        target = m_editor->viewport();  // a scroll area takes wheel events on its viewport
    if (!target) {
        QMainWindow::wheelEvent(event);
        return;
    }
    event->accept();
    // Qt does not pass a synthesized wheel event on to the parents, so a pane that leaves it
    // unused does not send it back here.
    const QPointF global = event->globalPosition();
    QWheelEvent routed(target->mapFromGlobal(global), global, event->pixelDelta(), event->angleDelta(),
                       event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                       event->pointingDevice());
    QCoreApplication::sendEvent(target, &routed);
    if (target != m_imageView)
        emit textPageDue();
}
