// The title bar is the status line: page, page count, zoom of the visible pane, unsaved mark.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "editor/textpage.h"
#include "imageview/pdfimageview.h"
#include "res/resource.h"

#include <QAction>

#include <algorithm>
#include <cstdio>

namespace {

QString FormatTitle(int page, int count, double zoom)
{
    char percent[64];
    std::snprintf(percent, sizeof percent, "%.0f", zoom * 100.0);  // the C library's rounding
    return QStringLiteral("Korvatelle  -  %1 / %2 ページ  -  %3%").arg(page).arg(count).arg(QLatin1String(percent));
}

}  // namespace

void CKorvatelleDlg::UpdateTitle()
{
    KeepCurrentPageInIndex();
    const double zoom = m_imageOnly && m_imageView ? m_imageView->Zoom() : m_textZoom;
    QString title = FormatTitle(m_currentPage, m_pageCount, zoom);
    if (m_modified)
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

// A page index counted anew (a save counts the text in pages of 41 lines, however many pages
// the scan had) can end before the page last shown: the caret's page of the new index is shown
// then, as moving the caret would show it.
void CKorvatelleDlg::KeepCurrentPageInIndex()
{
    m_pageCount = std::max(1, m_pageCount);
    if (m_currentPage >= 1 && m_currentPage <= m_pageCount)
        return;
    const bool textPages = !m_imageOnly && !m_imageMode && m_editor && !m_pageStarts.isEmpty();
    const int page = textPages ? TextPageAt(m_pageStarts, m_editor->ToWindowOffset(m_editor->textCursor().selectionStart()))
                               : m_currentPage;
    m_currentPage = std::clamp(page, 1, m_pageCount);
}

// The item becomes checkable here, not in the menu table: until the first open or close it is a
// plain command, so choosing it without a document leaves no check mark behind.
void CKorvatelleDlg::RefreshImageMenuItem()
{
    if (QAction* recognize = MenuAction(ID_EDIT_OCR))
        recognize->setEnabled(m_document != nullptr);
    if (QAction* layout = MenuAction(ID_FILE_SAVE_LAYOUT))
        layout->setEnabled(m_document && !m_imageOnly && m_layoutSavable);
    QAction* item = MenuAction(ID_VIEW_IMAGE_MODE);
    if (!item)
        return;
    item->setCheckable(true);
    item->setChecked(m_imageOnly || m_imageMode);
    item->setEnabled(m_document && !m_imageOnly);
}

void CKorvatelleDlg::OnImagePage(int page, int count)
{
    // A text document's page view is hidden: its page numbers are not the title's.
    if (!m_imageOnly && !m_splitView && !m_imageMode)
        return;
    m_currentPage = page;
    m_pageCount = count;
    UpdateTitle();
}
