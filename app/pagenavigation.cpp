// Going to a page and fitting it: the first and last page, the page-number box, and the page
// view's fit modes, whose zoom the title follows while the view is in front.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "platform/platform.h"
#include "res/resource.h"

#include <QAction>
#include <QApplication>
#include <QTextDocument>

#include <algorithm>

void CKorvatelleDlg::OnViewFirstPage()
{
    m_imageView->SetPage(0);
}

void CKorvatelleDlg::OnViewLastPage()
{
    m_imageView->SetPage(m_imageView->PageCount() - 1);
}

// The page view turns to the page, and the editor beside it or alone puts the caret at the start
// of that page's text.
void CKorvatelleDlg::OnViewGotoPage()
{
    const bool view = PageViewShown();
    const bool editor = m_editor && (m_splitView || !(m_imageOnly || m_imageMode));
    if (!view && !editor)
        return;
    const int count = view ? m_imageView->PageCount() : m_pageCount;
    const int current = view ? m_imageView->PageIndex() + 1 : m_currentPage;
    int page = 0;
    if (!m_platform.AskPageNumber(this, current, count, page))
        return;
    page = std::clamp(page, 1, count);
    if (view)
        m_imageView->SetPage(page - 1);
    // A text without an index yet (nothing typed) is its first page.
    if (editor && (page == 1 || page <= m_pageStarts.size())) {
        QTextCursor cursor = m_editor->textCursor();
        cursor.setPosition(m_editor->ToPosition(page <= m_pageStarts.size() ? m_pageStarts.at(page - 1) : 0));
        m_editor->setTextCursor(cursor);
        m_editor->centerCursor();
    }
}

void CKorvatelleDlg::OnViewFitPage()
{
    m_imageView->SetFit(CPdfImageView::Fit::Page);
}

void CKorvatelleDlg::OnViewFitWidth()
{
    m_imageView->SetFit(CPdfImageView::Fit::Width);
}

// The view's paging keys are its own: Home and End in the editor stay the line's.
void CKorvatelleDlg::ConnectPageNavigation()
{
    for (int id : {ID_VIEW_FIRST_PAGE, ID_VIEW_LAST_PAGE}) {
        QAction* item = MenuAction(id);
        item->setShortcutContext(Qt::WidgetShortcut);
        m_imageView->addAction(item);
    }
    connect(m_imageView, &CPdfImageView::zoomChanged, this, &CKorvatelleDlg::OnPageViewZoom);
    connect(m_editor->document(), &QTextDocument::contentsChange, this, &CKorvatelleDlg::OnPdfPagesChange);
    m_focusTracking = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        if (from == m_imageView || to == m_imageView)
            OnPageViewZoom();
    });
}

void CKorvatelleDlg::OnPageViewZoom()
{
    if (m_ending)
        return;
    const CPdfImageView::Fit fit = m_imageView->FitMode();
    if (QAction* item = MenuAction(ID_VIEW_FIT_PAGE))
        item->setChecked(fit == CPdfImageView::Fit::Page);
    if (QAction* item = MenuAction(ID_VIEW_FIT_WIDTH))
        item->setChecked(fit == CPdfImageView::Fit::Width);
    if (!m_initializing)
        UpdateTitle();
}
