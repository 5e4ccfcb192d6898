// The page beside the text follows the editor: the caret's page is shown with the caret's line
// and the selection (a match found) marked on it, and a click on the page's text puts the caret
// on that character. The places come from the text the PDF was read with, through the line
// alignment once the text is edited; the boxes from the drawing process.
#include "app/korvatelledlg.h"
#include "document/pagecharacters.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// After an edit the places are found again once typing pauses: aligning the lines of a long
// text at every keystroke would slow typing down.
constexpr int kRealignDelayMs = 300;
// Pages whose characters are kept: a few pages around the reading, not a whole document.
constexpr std::size_t kKeptPages = 16;

}  // namespace

void CKorvatelleDlg::ConnectPageFollow()
{
    m_followTimer = new QTimer(this);
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(kRealignDelayMs);
    connect(m_followTimer, &QTimer::timeout, this, [this] {
        // Without the page in view the places wait until it is shown.
        if (!PageFollowsText())
            return;
        m_openedMap.SetCurrent(m_editor->WindowText());
        m_followStale = false;
        if (std::exchange(m_followPending, false))
            FollowEditorOnPage(false);
        else
            MarkCaretOnPage(m_imageView->PageIndex());
    });
    // A page the user turned meanwhile stays: the caret's moves while the places were being found
    // are not followed any more.
    connect(m_imageView, &CPdfImageView::pageChanged, this, [this] {
        if (!m_followTurning)
            m_followPending = false;
    });
    // Queued: the scroll has settled, and the caret's own follow has run.
    connect(m_editor, &EditorControl::verticalScroll, this, [this] { FollowEditorOnPage(true); },
            Qt::QueuedConnection);
    connect(m_imageView, &CPdfImageView::pageClicked, this, &CKorvatelleDlg::OnPageClicked);
}

// The places of a text read from the pages; a text from the attachment has none.
void CKorvatelleDlg::StartPageFollow()
{
    StopPageFollow();
    if (m_openedText.isEmpty() || m_openedPageStarts.isEmpty())
        return;
    m_openedMap.SetOpened(m_openedText, m_openedPageStarts);
    FollowEditorOnPage(false);
}

void CKorvatelleDlg::StopPageFollow()
{
    m_openedMap.Clear();
    m_pageCharacters.clear();
    m_followStale = false;
    m_followPending = false;
    if (m_followTimer)
        m_followTimer->stop();
}

void CKorvatelleDlg::PageFollowEdited()
{
    if (m_openedMap.IsEmpty())
        return;
    m_followStale = true;
    if (!PageFollowsText())
        return;
    m_followTimer->start();
    m_imageView->SetMarks({}, {});  // the old places no longer hold
}

bool CKorvatelleDlg::PageFollowsText() const
{
    return m_splitView && !m_imageMode && m_document && m_editor && m_imageView && !m_openedMap.IsEmpty()
        && m_openedMap.PageCount() == m_imageView->PageCount();
}

const PageCharacters* CKorvatelleDlg::CharactersOf(int page)
{
    auto known = m_pageCharacters.find(page);
    if (known == m_pageCharacters.end()) {
        if (m_pageCharacters.size() >= kKeptPages)
            m_pageCharacters.clear();
        PageCharacters read;
        // A page read in columns, or read otherwise than when it was opened, has no places.
        if (!m_document->ReadCharacters(page, read) || read.text != m_openedMap.PageText(page))
            read = {};
        known = m_pageCharacters.emplace(page, std::move(read)).first;
    }
    return known->second.boxes.empty() ? nullptr : &known->second;
}

QList<QRectF> CKorvatelleDlg::BoxesOnPage(int page, int from, int to)
{
    QList<QRectF> boxes;
    // Only the stretch on the page is looked at: a selection may hold the whole text.
    const auto [pageFrom, pageTo] = m_openedMap.PageSpan(page);
    from = std::max(from, pageFrom);
    to = std::min(to, pageTo);
    if (from >= to)
        return boxes;
    const PageCharacters* characters = CharactersOf(page);
    if (!characters)
        return boxes;
    for (int offset = from; offset < to; ++offset) {
        const int unit = m_openedMap.PageUnit(offset, page);
        if (unit >= 0 && std::size_t(unit) < characters->boxes.size() && !characters->boxes[std::size_t(unit)].isEmpty())
            boxes.append(characters->boxes[std::size_t(unit)]);
    }
    return boxes;
}

// byScroll: the editor scrolled; the page of its top line is shown unless the caret is in view.
void CKorvatelleDlg::FollowEditorOnPage(bool byScroll)
{
    if (!PageFollowsText())
        return;
    if (m_followStale) {
        m_followPending = true;
        m_followTimer->start();
        return;
    }
    const QTextCursor cursor = m_editor->textCursor();
    int shown = m_editor->ToWindowOffset(cursor.position());
    if (byScroll && !m_editor->viewport()->rect().contains(m_editor->cursorRect(cursor).center()))
        shown = m_editor->ToWindowOffset(m_editor->cursorForPosition(QPoint(0, 0)).position());
    const int page = m_openedMap.PageAt(shown);
    if (page < 0)
        return;
    m_followTurning = true;
    m_imageView->SetPage(page);
    m_followTurning = false;
    MarkCaretOnPage(page);
}

// The caret's line and the selection, where they lie on page; while the find dialog is open,
// every match of its text on the page too.
void CKorvatelleDlg::MarkCaretOnPage(int page)
{
    const QTextCursor cursor = m_editor->textCursor();
    const auto [lineFrom, lineTo] = m_openedMap.LineAround(m_editor->ToWindowOffset(cursor.position()));
    const int from = m_editor->ToWindowOffset(cursor.selectionStart());
    const int to = m_editor->ToWindowOffset(cursor.selectionEnd());
    QList<QRectF> found = BoxesOnPage(page, from, to);
    const PageCharacters* characters = CharactersOf(page);
    if (characters && m_findDialog && m_findDialog->isVisible() && !m_lastSearch.isEmpty()) {
        const QString& text = characters->text;
        for (qsizetype at = text.indexOf(m_lastSearch, 0, m_lastSearchCase); at >= 0;
             at = text.indexOf(m_lastSearch, at + m_lastSearch.size(), m_lastSearchCase)) {
            for (qsizetype unit = at; unit < at + m_lastSearch.size(); ++unit) {
                const int offset = m_openedMap.OffsetOf(page, int(unit));
                const QRectF& box = characters->boxes[std::size_t(unit)];
                if (offset >= 0 && (offset < from || offset >= to) && !box.isEmpty())
                    found.append(box);
            }
        }
    }
    m_imageView->SetMarks(BoxesOnPage(page, lineFrom, lineTo), found);
}

void CKorvatelleDlg::OnFindDialogClosed()
{
    if (PageFollowsText() && !m_followStale)
        MarkCaretOnPage(m_imageView->PageIndex());
}

void CKorvatelleDlg::OnPageClicked(QPointF pagePoint)
{
    if (!PageFollowsText() || m_followStale)
        return;
    const int page = m_imageView->PageIndex();
    const PageCharacters* characters = CharactersOf(page);
    if (!characters)
        return;
    const int unit = CharacterAt(*characters, pagePoint);
    const int offset = unit < 0 ? -1 : m_openedMap.OffsetOf(page, unit);
    if (offset < 0)
        return;
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(m_editor->ToPosition(offset));
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
    m_editor->setFocus();
}
