// The save commands, the save-changes question and the editor text they write.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "platform/platform.h"
#include "writer/suggestfilename.h"
#include "writer/writetextpdf.h"

namespace {

const QString kImageOnlyCommand = QStringLiteral("画像PDFは表示専用です。保存できません。");
const QString kImageOnlySave = QStringLiteral("画像PDFは保存できません。");
const QString kSaveFailed = QStringLiteral("PDF保存に失敗しました。");
const QString kA4SaveFailed = QStringLiteral("A4形式のPDF保存に失敗しました。");
const QString kSaveChangesQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kSavedSuffix = QStringLiteral("  -  PDFを保存しました");
const QString kA4SavedSuffix = QStringLiteral("  -  A4形式PDFを保存しました");

// A name the dialog returns without ".pdf" in any letter case gets it appended.
QString WithPdfExtension(const QString& path)
{
    return HasPdfExtension(path) ? path : path + QStringLiteral(".pdf");
}

// The editor's selection while a save dialog has the focus.
struct KeptSelection {
    int anchor = 0;
    int position = 0;
};

KeptSelection KeepSelection(const EditorControl* editor)
{
    if (!editor)
        return {};
    const QTextCursor cursor = editor->textCursor();
    return {cursor.anchor(), cursor.position()};
}

void RestoreSelection(EditorControl* editor, KeptSelection kept)
{
    if (!editor)
        return;
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(kept.anchor);
    cursor.setPosition(kept.position, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

}  // namespace

QString CKorvatelleDlg::GetEditorText() const
{
    return m_editor ? m_editor->WindowText() : QString();
}

// The writer's own font messages come first; the caller then says what failed.
bool CKorvatelleDlg::WriteEditorPdf(const QString& text, const QString& path, bool a4Layout)
{
    const WriteResult result = WriteTextPdf(text, path, a4Layout, m_platform.LogicalDpi(), m_writerFont);
    const QString fontMessage = FontFailureMessage(result, m_writerFont);
    if (!fontMessage.isEmpty())
        m_platform.ShowWarning(this, fontMessage);
    return result == WriteResult::Written;
}

// Image PDFs are refused here too: the save question reaches this without a command's check.
bool CKorvatelleDlg::SavePdfToPath(const QString& path, bool a4Layout)
{
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kImageOnlySave);
        return false;
    }
    const QString text = GetEditorText();
    if (!WriteEditorPdf(text, path, a4Layout)) {
        m_platform.ShowWarning(this, a4Layout ? kA4SaveFailed : kSaveFailed);
        return false;
    }
    m_filePath = path;
    m_modified = false;
    UpdatePageIndex(text);
    UpdateTitle();
    return true;
}

bool CKorvatelleDlg::ConfirmSaveChanges()
{
    if (!m_modified)
        return true;
    switch (m_platform.AskYesNoCancel(this, kSaveChangesQuestion)) {
    case Platform::Answer::Yes:
        if (m_filePath.isEmpty())
            OnFileSaveAs();
        else
            SavePdfToPath(m_filePath);
        return !m_modified;
    case Platform::Answer::No:
        return true;
    default:
        return false;
    }
}

void CKorvatelleDlg::OnFileSave()
{
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kImageOnlyCommand);
        return;
    }
    if (m_filePath.isEmpty()) {
        OnFileSaveAs();
        return;
    }
    if (SavePdfToPath(m_filePath))
        setWindowTitle(windowTitle() + kSavedSuffix);
}

void CKorvatelleDlg::OnFileSaveAs()
{
    SaveThroughDialog(false);
}

void CKorvatelleDlg::OnFileSaveA4()
{
    SaveThroughDialog(true);
}

// Save As and Save as A4 differ only in the layout, the suggested name and the title suffix.
void CKorvatelleDlg::SaveThroughDialog(bool a4Layout)
{
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kImageOnlyCommand);
        return;
    }
    const KeptSelection selection = KeepSelection(m_editor);
    const QString chosen = m_platform.GetSavePdfPath(this, SuggestFileName(GetEditorText(), a4Layout));
    if (chosen.isEmpty()) {
        RestoreSelection(m_editor, selection);
        return;
    }
    // The suffix follows this save's own result: an earlier save of the same path must not
    // make a failed one look successful.
    const QString path = WithPdfExtension(chosen);
    const bool saved = SavePdfToPath(path, a4Layout);
    RestoreSelection(m_editor, selection);
    if (saved)
        setWindowTitle(windowTitle() + (a4Layout ? kA4SavedSuffix : kSavedSuffix));
}
