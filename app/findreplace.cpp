// The Find and Replace commands and the find dialog's notifications.
#include "app/korvatelledlg.h"
#include "app/waitcursor.h"
#include "editor/editorcontrol.h"
#include "editor/findreplacedialog.h"
#include "platform/platform.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <optional>

namespace {

const QString kFindRefused = QStringLiteral("画像PDFは検索できません。");
const QString kReplaceRefused = QStringLiteral("画像PDFは置き換えできません。");
const QString kNotFound = QStringLiteral("検索文字列が見つかりません。");

QString ReplacedMessage(int count)
{
    return QStringLiteral("%1 件置き換えました。").arg(count);
}

// The first match at or after from that ends at or before to (-1: the end of the text), as a
// selection; null when there is none. Positions are the editor's; a match never spans lines.
// Lines are searched as the window text has them, so kept separators match themselves only.
QTextCursor Search(QTextDocument* document, const QString& what, int from, int to, Qt::CaseSensitivity cs)
{
    QTextBlock block = document->findBlock(from);
    int offset = from - block.position();
    for (; block.isValid(); block = block.next(), offset = 0) {
        if (to >= 0 && block.position() + offset + what.size() > to)
            return {};
        const qsizetype at = EditorControl::LineText(block).indexOf(what, offset, cs);
        if (at < 0)
            continue;
        const int start = block.position() + int(at);
        if (to >= 0 && start + what.size() > to)
            return {};
        QTextCursor found(document);
        found.setPosition(start);
        found.setPosition(start + int(what.size()), QTextCursor::KeepAnchor);
        return found;
    }
    return {};
}

}  // namespace

void CKorvatelleDlg::OnFind()
{
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kFindRefused);
        return;
    }
    OpenFindDialog(FindReplaceDialog::Kind::Find);
}

void CKorvatelleDlg::OnReplace()
{
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kReplaceRefused);
        return;
    }
    OpenFindDialog(FindReplaceDialog::Kind::Replace);
}

// F3: the next match of the last search text, as the dialog's Find Next finds it; without one,
// the Find command.
void CKorvatelleDlg::OnFindNext()
{
    if (m_lastSearch.isEmpty()) {
        OnFind();
        return;
    }
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kFindRefused);
        return;
    }
    LeaveImageModeForSearch();
    FindNext(m_lastSearch, QString(), m_lastSearchCase, false);
}

// Searching shows the editor again.
void CKorvatelleDlg::LeaveImageModeForSearch()
{
    if (!m_imageMode)
        return;
    m_imageMode = false;
    UpdateLayout();
    RefreshImageMenuItem();
}

// Leaves image display mode, then shows the one dialog; an open dialog of either kind is reused.
void CKorvatelleDlg::OpenFindDialog(FindReplaceDialog::Kind kind)
{
    LeaveImageModeForSearch();
    if (m_findDialog) {
        m_findDialog->Activate();
        return;
    }
    m_findDialog = new FindReplaceDialog(kind, this);
    connect(m_findDialog, &FindReplaceDialog::notify, this, &CKorvatelleDlg::OnFindReplace);
    m_findDialog->Activate();
}

void CKorvatelleDlg::OnFindReplace(FindReplaceDialog* dialog)
{
    if (!dialog)
        return;
    const FindReplaceDialog::Flags flags = dialog->NotifyFlags();
    if (flags & FindReplaceDialog::DialogTerm) {
        if (m_findDialog == dialog)
            m_findDialog = nullptr;
        dialog->deleteLater();
        OnFindDialogClosed();
        return;
    }
    if (m_imageOnly || !m_editor)
        return;
    const QString what = dialog->FindWhat();
    if (what.isEmpty())
        return;
    // Whole word and the direction are not honoured: every search runs toward the end.
    const Qt::CaseSensitivity cs = flags & FindReplaceDialog::MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    m_lastSearch = what;
    m_lastSearchCase = cs;
    if (flags & FindReplaceDialog::ReplaceAll)
        ReplaceAll(what, dialog->ReplaceWith(), cs);
    else
        FindNext(what, dialog->ReplaceWith(), cs, bool(flags & FindReplaceDialog::ReplaceOne));
}

// Every match from the start, as one undo step; the count is reported whatever it is.
void CKorvatelleDlg::ReplaceAll(const QString& what, const QString& with, Qt::CaseSensitivity cs)
{
    QTextDocument* document = m_editor->document();
    int count = 0;
    QTextCursor last;
    QTextCursor found = Search(document, what, 0, -1, cs);
    // Nothing found changes nothing: no edit block, so no undo step and no change report.
    QTextCursor edit(document);
    std::optional<WaitCursor> wait(std::in_place);  // until the message box
    if (!found.isNull())
        edit.beginEditBlock();  // one undo step; the change is reported once, at the end
    while (!found.isNull()) {
        m_editor->InsertWindowText(found, with);
        ++count;
        last = found;
        // Go on after the inserted text, so a replacement holding the search text is not
        // searched again.
        found = Search(document, what, found.position(), -1, cs);
    }
    if (count > 0) {
        edit.endEditBlock();
        // The caret stays after the last replacement; the view does not move.
        QScrollBar* bar = m_editor->verticalScrollBar();
        const int top = bar->value();
        m_editor->setTextCursor(last);
        bar->setValue(top);
    }
    wait.reset();
    m_platform.ShowWarning(this, ReplacedMessage(count));
}

// Selects the next match after the selection, wrapping around once; with replaceSelection, a
// selection that is a match is replaced first.
void CKorvatelleDlg::FindNext(const QString& what, const QString& with, Qt::CaseSensitivity cs,
                              bool replaceSelection)
{
    if (replaceSelection) {
        const QString selected = m_editor->SelectedWindowText();
        if (!selected.isEmpty() && selected.compare(what, cs) == 0)
            m_editor->ReplaceSelection(with);
    }
    QTextDocument* document = m_editor->document();
    const int start = m_editor->textCursor().selectionEnd();
    QTextCursor found = Search(document, what, start, -1, cs);
    if (found.isNull())
        found = Search(document, what, 0, start, cs);  // wrap around, without a word
    if (found.isNull()) {
        m_platform.ShowWarning(this, kNotFound);
        return;
    }
    m_editor->setTextCursor(found);
    m_editor->setFocus();
    m_editor->ensureCursorVisible();
}
