// The title bar is the status line: page, page count, zoom of the visible pane, unsaved mark.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "editor/textpage.h"
#include "imageview/pdfimageview.h"
#include "res/resource.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

namespace {

// The file's name first, so that a task bar of several windows tells them apart.
QString FormatTitle(const QString& name, int page, int count, double zoom)
{
    char percent[64];
    std::snprintf(percent, sizeof percent, "%.0f", zoom * 100.0);  // the C library's rounding
    return QStringLiteral("%1 - %2 / %3 ページ - %4%").arg(name).arg(page).arg(count).arg(QLatin1String(percent));
}

const QString kUntitled = QStringLiteral("無題");

}  // namespace

void CKorvatelleDlg::UpdateTitle()
{
    KeepCurrentPageInIndex();
    const double zoom = PageViewZoomed() ? m_imageView->Zoom() : m_textZoom;
    const QString name = m_filePath.isEmpty() ? kUntitled : QFileInfo(m_filePath).fileName();
    QString title = FormatTitle(name, m_currentPage, m_pageCount, zoom);
    if (m_modified)
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

// The zoom commands and the title's zoom are the page view's when it is the pane in front: shown
// alone, or holding the focus beside the editor.
bool CKorvatelleDlg::PageViewZoomed() const
{
    if (!m_imageView)
        return false;
    if (m_imageOnly)
        return true;
    return PageViewShown() && (m_imageMode || QApplication::focusWidget() == m_imageView);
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
    RefreshCommandMenuItems();
    QAction* item = MenuAction(ID_VIEW_IMAGE_MODE);
    if (!item)
        return;
    item->setCheckable(true);
    item->setChecked(m_imageOnly || m_imageMode);
    item->setEnabled(m_document && !m_imageOnly);
}

// The editing items follow the editor: whether it is shown and may be changed (a scan's page
// view hides it), its undo history, its selection and the clipboard. The paging items need the
// page view.
void CKorvatelleDlg::RefreshCommandMenuItems()
{
    const bool shown = m_editor && (m_splitView || !(m_imageOnly || m_imageMode));
    const bool editable = shown && !m_editor->isReadOnly();
    const bool selection = shown && m_editor->textCursor().hasSelection();
    const auto enable = [this](int id, bool on) {
        if (QAction* action = MenuAction(id))
            action->setEnabled(on);
    };
    enable(ID_EDIT_UNDO, editable && m_editor->document()->isUndoAvailable());
    enable(ID_EDIT_REDO, editable && m_editor->document()->isRedoAvailable());
    enable(ID_EDIT_CUT, editable && selection);
    enable(ID_EDIT_COPY, selection);
    enable(ID_EDIT_PASTE, editable && m_editor->canPaste());
    enable(ID_EDIT_SELECT_ALL, shown && !m_editor->document()->isEmpty());
    for (int id : {ID_VIEW_NEXT_PAGE, ID_VIEW_PREV_PAGE, ID_VIEW_FIRST_PAGE, ID_VIEW_LAST_PAGE, ID_VIEW_FIT_PAGE, ID_VIEW_FIT_WIDTH})
        enable(id, PageViewShown());
    enable(ID_FILE_PROPERTIES, m_document != nullptr);
    enable(ID_VIEW_LAYOUT_PREVIEW, LayoutPreviewOffered());
}

void CKorvatelleDlg::ConnectCommandMenuItems()
{
    for (auto signal : {&QPlainTextEdit::undoAvailable, &QPlainTextEdit::redoAvailable, &QPlainTextEdit::copyAvailable})
        connect(m_editor, signal, this, &CKorvatelleDlg::RefreshCommandMenuItems);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &CKorvatelleDlg::RefreshCommandMenuItems);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CKorvatelleDlg::RefreshCommandMenuItems);
    // The paging items' keys belong to the page view: in the editor beside it they keep paging the text.
    for (int id : {ID_VIEW_NEXT_PAGE, ID_VIEW_PREV_PAGE}) {
        QAction* item = MenuAction(id);
        item->setShortcutContext(Qt::WidgetShortcut);
        m_imageView->addAction(item);
    }
    RefreshCommandMenuItems();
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
