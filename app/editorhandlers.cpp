// Change and page tracking of the editor, and its font.
#include "app/korvatelledlg.h"
#include "document/pageindex.h"
#include "editor/editorcontrol.h"
#include "editor/textpage.h"

#include <QFontDatabase>
#include <QHash>
#include <QScrollBar>

namespace {

constexpr int kEditorPointSize = 12;

// The family of a font file the writer embeds, so the screen matches the PDF; without the file,
// the family installed elsewhere under the usual name, or the closest match. Each file is added
// to the font database once.
QString EditorFontFamily(const QString& fontFile, const QString& usualName)
{
    static QHash<QString, QString> families;
    const auto known = families.constFind(fontFile);
    if (known != families.cend())
        return *known;
    const QStringList added = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(fontFile));
    const QString family = added.isEmpty() ? usualName : added.first();
    families.insert(fontFile, family);
    return family;
}

}  // namespace

void CKorvatelleDlg::ApplyEditorFont()
{
    if (!m_editor)
        return;
    // A character the main font lacks comes from the writer's fallback face, as on the page.
    QStringList families{EditorFontFamily(m_writerFont.path, QStringLiteral("IPAMincho"))};
    if (!m_writerFont.fallbackPath.isEmpty())
        families.append(EditorFontFamily(m_writerFont.fallbackPath, QStringLiteral("IPAmjMincho")));
    QFont font;
    font.setFamilies(families);
    font.setPointSize(kEditorPointSize);
    // The Mincho's own hinting instructions break glyphs at screen sizes ("D" draws as "I)"):
    // outlines as designed, antialiased.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    m_editor->setUpdatesEnabled(false);
    m_editor->SetTextFont(font);
    m_editor->setUpdatesEnabled(true);
    m_editor->viewport()->update();
}

void CKorvatelleDlg::OnEditUndo()
{
    m_editor->undo();
}

void CKorvatelleDlg::OnEditRedo()
{
    m_editor->redo();
}

void CKorvatelleDlg::OnEditCut()
{
    m_editor->cut();
}

void CKorvatelleDlg::OnEditCopy()
{
    m_editor->copy();
}

void CKorvatelleDlg::OnEditPaste()
{
    m_editor->paste();
}

void CKorvatelleDlg::OnEditSelectAll()
{
    m_editor->selectAll();
}

void CKorvatelleDlg::OnEditorChange()
{
    // The control also reports pre-edit text and edits that changed nothing.
    const bool changed = m_editor->TakeContentChange();
    if (m_initializing || !changed)
        return;
    m_modified = true;
    ScheduleRecoveryCopy();
    PageFollowEdited();
    LayoutPreviewEdited();
    if (!m_pdfPageMarks.isEmpty()) {
        m_pageStarts = PdfPageStarts();
    } else {
        // The index UpdatePageIndex(GetEditorText()) builds, taken from the editor's lines without
        // copying the whole text at every keystroke.
        m_pageStarts = m_editor->LineStartsEvery(kLinesPerPage);
        m_pageCount = std::max(1, int(m_pageStarts.size()));
    }
    emit textPageDue();
    UpdateTitle();
}

void CKorvatelleDlg::OnEditorSelChange()
{
    if (m_pageStarts.isEmpty() || !m_editor)
        return;
    const int start = m_editor->ToWindowOffset(m_editor->textCursor().selectionStart());
    m_currentPage = TextPageAt(m_pageStarts, start);
    UpdateTitle();
    FollowCaretInScan();
    FollowEditorOnPage(false);
}

void CKorvatelleDlg::OnEditorVScroll()
{
    emit textPageDue();
}

// The scroll bar's largest value is the last top position, the range the page is scaled over.
// Only while the editor is shown: a hidden editor's scroll position (the old text's, as a scan
// opens) is no page of what the title counts.
void CKorvatelleDlg::OnTextPage()
{
    if (!m_editor || m_pageCount <= 0 || m_imageOnly || m_imageMode)
        return;
    const QScrollBar* bar = m_editor->verticalScrollBar();
    const int page = TextPageFromScroll(bar->value() - bar->minimum(), bar->maximum() - bar->minimum(), m_pageCount);
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    UpdateTitle();
}
