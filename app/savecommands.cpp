// The save commands, the save-changes question and the editor text they write.
#include "app/korvatelledlg.h"
#include "app/saveprogressdialog.h"
#include "app/waitcursor.h"
#include "document/filename.h"
#include "editor/editorcontrol.h"
#include "platform/platform.h"
#include "res/strings.h"
#include "writer/savefailure.h"
#include "writer/suggestfilename.h"
#include "writer/writetextpdf.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString kImageOnlyCommand = QStringLiteral("画像PDFは表示専用です。保存できません。");
const QString kImageOnlySave = QStringLiteral("画像PDFは保存できません。");
const QString kSaveChangesQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kSavedSuffix = QStringLiteral("  -  PDFを保存しました");
const QString kA4SavedSuffix = QStringLiteral("  -  A4形式PDFを保存しました");
const QString kReplaceOriginalQuestion = QStringLiteral(
    "このPDFはこのプログラムで保存したものではありません。上書きすると、元のPDFの画像やレイアウトは失われ、"
    "テキストだけのPDFになります。\n\n上書きしますか？\n（「いいえ」を選ぶと、名前を付けて保存します。）");

// Asked of the bytes the name stands for, so that a name that is not UTF-8 is found too.
bool FileExists(const QString& path)
{
    struct stat info;
    return ::stat(EncodeFileName(path).constData(), &info) == 0;
}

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

// The writer's own font messages come first; the caller then says what failed. The window
// repaints while the pages are built, and notes the progress of a long save.
bool CKorvatelleDlg::WriteEditorPdf(const QString& text, const QString& path, bool a4Layout, int& writeError)
{
    WriteResult result;
    {
        WaitCursor wait;
        SaveProgressDialog progress(m_saveProgressDelayMs, this);
        m_saving = true;
        result = WriteTextPdf(text, path, a4Layout, m_platform.LogicalDpi(), m_writerFont,
                              [&progress](int done, int count) { progress.Update(done, count); }, &writeError);
        m_saving = false;
    }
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
    int writeError = 0;
    if (!WriteEditorPdf(text, path, a4Layout, writeError)) {
        m_platform.ShowWarning(this, SaveFailedMessage(a4Layout ? kA4SaveFailedText : kSaveFailedText, writeError));
        return false;
    }
    m_filePath = path;
    m_askBeforeReplacing = false;
    m_modified = false;
    DropRecoveryCopy();
    AddRecentFile(path);
    UpdatePageIndex(text);
    UpdateTitle();
    return true;
}

QString CKorvatelleDlg::DocumentFolder() const
{
    return m_filePath.isEmpty() ? QString() : QFileInfo(m_filePath).absolutePath();
}

// A save over the opened file replaces it with a text-only PDF. A file this program did not write
// is asked about before its first such save; Yes holds for the rest of the document's life.
CKorvatelleDlg::ReplaceAnswer CKorvatelleDlg::AskBeforeReplacingOriginal()
{
    if (!m_askBeforeReplacing || m_imageOnly)
        return ReplaceAnswer::Replace;
    switch (m_platform.AskYesNoCancel(this, kReplaceOriginalQuestion)) {
    case Platform::Answer::Yes:
        m_askBeforeReplacing = false;
        return ReplaceAnswer::Replace;
    case Platform::Answer::No:
        return ReplaceAnswer::SaveAs;
    default:
        return ReplaceAnswer::Stop;
    }
}

bool CKorvatelleDlg::ConfirmSaveChanges()
{
    if (!m_modified)
        return true;
    switch (m_platform.AskYesNoCancel(this, kSaveChangesQuestion)) {
    case Platform::Answer::Yes:
        if (m_filePath.isEmpty()) {
            OnFileSaveAs();
            return !m_modified;
        }
        switch (AskBeforeReplacingOriginal()) {
        case ReplaceAnswer::Replace: SavePdfToPath(m_filePath); break;
        case ReplaceAnswer::SaveAs: OnFileSaveAs(); break;
        case ReplaceAnswer::Stop: return false;
        }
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
    switch (AskBeforeReplacingOriginal()) {
    case ReplaceAnswer::Replace:
        if (SavePdfToPath(m_filePath))
            setWindowTitle(windowTitle() + kSavedSuffix);
        break;
    case ReplaceAnswer::SaveAs: OnFileSaveAs(); break;
    case ReplaceAnswer::Stop: break;
    }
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
    QString folder = DocumentFolder();
    QString name = SuggestFileName(GetEditorText(), a4Layout);
    QString path;
    for (;;) {
        const QString chosen = m_platform.GetSavePdfPath(this, folder, name);
        if (chosen.isEmpty()) {
            RestoreSelection(m_editor, selection);
            return;
        }
        // The dialog asked about the name it returned. A name that ".pdf" makes another existing
        // file is asked about here; No goes back to the dialog, as the dialog's own No does.
        path = WithPdfExtension(chosen);
        if (path == chosen || !FileExists(path) || m_platform.AskOverwrite(this, path))
            break;
        folder = QFileInfo(chosen).absolutePath();
        name = QFileInfo(chosen).fileName();
    }
    // The suffix follows this save's own result: an earlier save of the same path must not
    // make a failed one look successful.
    const bool saved = SavePdfToPath(path, a4Layout);
    RestoreSelection(m_editor, selection);
    if (saved)
        setWindowTitle(windowTitle() + (a4Layout ? kA4SavedSuffix : kSavedSuffix));
}
