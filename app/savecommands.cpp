// The save commands, the save-changes question and the editor text they write.
#include "app/korvatelledlg.h"
#include "document/filename.h"
#include "editor/editorcontrol.h"
#include "platform/platform.h"
#include "writer/suggestfilename.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString kImageOnlyCommand = QStringLiteral("画像PDFは表示専用です。保存できません。");
const QString kSaveChangesQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kSaveAsTitle = QStringLiteral("名前を付けて保存");
const QString kA4Title = QStringLiteral("A4で保存");
const QString kReplaceOriginalQuestion = QStringLiteral(
    "このPDFはこのプログラムで保存したものではありません。テキストだけのPDFで上書きすると、"
    "元のPDFの画像やレイアウトは失われます。\n\nどのように保存しますか？");
const QString kTextInsteadQuestion = QStringLiteral(
    "レイアウトを保って保存できなかったため、ファイルはまだ書き換えていません。\n"
    "テキストだけのPDFで上書きすると、元のPDFの画像やレイアウトは失われます。");
const QString kKeepLayoutAnswer = QStringLiteral("レイアウトを保って保存(&L)");
const QString kTextOnlyAnswer = QStringLiteral("テキストだけのPDFで上書き(&T)");
const QString kSaveAsAnswer = QStringLiteral("名前を付けて保存(&A)");
const QString kCancelAnswer = QStringLiteral("キャンセル");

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

bool CKorvatelleDlg::SavePdfToPath(const QString& path, bool a4Layout)
{
    return SaveToPath(path, a4Layout ? SaveKind::A4 : SaveKind::Text) == SaveOutcome::Saved;
}

QString CKorvatelleDlg::DocumentFolder() const
{
    return m_filePath.isEmpty() ? QString() : QFileInfo(m_filePath).absolutePath();
}

// 上書き保存: a file keeps its kind. A file of the layout-keeping save is saved with its layout; a
// file this program did not write is asked about, with the answer that writes nothing as the
// default. True when the text was saved.
bool CKorvatelleDlg::SaveOverCurrentFile()
{
    if (m_filePath.isEmpty()) {
        OnFileSaveAs();
        return !m_modified;
    }
    const QString path = m_filePath;
    SaveKind kind = m_layoutFile ? SaveKind::Layout : SaveKind::Text;
    if (m_askBeforeReplacing && !m_imageOnly) {
        QStringList answers;
        if (LayoutSaveOffered())
            answers.append(kKeepLayoutAnswer);
        answers << kTextOnlyAnswer << kCancelAnswer;
        const int chosen = m_platform.AskChoice(this, kReplaceOriginalQuestion, answers, int(answers.size()) - 1);
        if (chosen < 0 || chosen >= answers.size() - 1)
            return false;
        kind = answers.at(chosen) == kKeepLayoutAnswer ? SaveKind::Layout : SaveKind::Text;
    }
    if (kind == SaveKind::Text)
        return SaveToPath(path, SaveKind::Text) == SaveOutcome::Saved;
    if (!LayoutSaveOffered())
        return SaveTextInsteadOfLayout(path);
    switch (SaveToPath(path, SaveKind::Layout)) {
    case SaveOutcome::Saved: return true;
    case SaveOutcome::Refused: return SaveTextInsteadOfLayout(path);
    default: return false;
    }
}

// The layout-keeping save refused, and has said why: nothing is written before the user chooses.
bool CKorvatelleDlg::SaveTextInsteadOfLayout(const QString& path)
{
    const QStringList answers{kSaveAsAnswer, kTextOnlyAnswer, kCancelAnswer};
    switch (m_platform.AskChoice(this, kTextInsteadQuestion, answers, 2)) {
    case 0:
        OnFileSaveAs();
        return !m_modified;
    case 1: return SaveToPath(path, SaveKind::Text) == SaveOutcome::Saved;
    default: return false;
    }
}

// No question while a save runs: nothing may replace or close the text it is writing.
bool CKorvatelleDlg::ConfirmSaveChanges()
{
    if (m_saving)
        return false;
    if (!m_modified)
        return true;
    switch (m_platform.AskYesNoCancel(this, kSaveChangesQuestion)) {
    case Platform::Answer::Yes: return SaveOverCurrentFile() && !m_modified;
    case Platform::Answer::No: return true;
    default: return false;
    }
}

void CKorvatelleDlg::OnFileSave()
{
    if (m_saving)
        return;
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kImageOnlyCommand);
        return;
    }
    SaveOverCurrentFile();
}

void CKorvatelleDlg::OnFileSaveAs()
{
    SaveThroughDialog(false);
}

void CKorvatelleDlg::OnFileSaveA4()
{
    SaveThroughDialog(true);
}

// The dialog asked about the name it returned. A name that ".pdf" makes another existing file is
// asked about here; No goes back to the dialog, as the dialog's own No does. Empty when cancelled.
QString CKorvatelleDlg::AskSavePath(const QString& title, const QString& suggestedName)
{
    QString folder = DocumentFolder();
    QString name = suggestedName;
    for (;;) {
        const QString chosen = m_platform.GetSavePdfPath(this, title, folder, name);
        if (chosen.isEmpty())
            return {};
        const QString path = WithPdfExtension(chosen);
        if (path == chosen || !FileExists(path) || m_platform.AskOverwrite(this, path))
            return path;
        folder = QFileInfo(chosen).absolutePath();
        name = QFileInfo(chosen).fileName();
    }
}

// An opened or saved file proposes its own name (A4: with "_A4"); an untitled text its first line.
QString CKorvatelleDlg::SuggestedSaveName(bool a4Layout) const
{
    if (m_filePath.isEmpty())
        return SuggestFileName(GetEditorText(), a4Layout);
    const QString name = QFileInfo(m_filePath).fileName();
    if (!a4Layout)
        return name;
    return (HasPdfExtension(name) ? name.chopped(4) : name) + QStringLiteral("_A4.pdf");
}

// Save As and Save as A4 differ only in the layout, the title and the suggested name. The
// selection is back before the save, whose title then stays as the save leaves it.
void CKorvatelleDlg::SaveThroughDialog(bool a4Layout)
{
    if (m_saving)
        return;
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kImageOnlyCommand);
        return;
    }
    const KeptSelection selection = KeepSelection(m_editor);
    const QString path = AskSavePath(a4Layout ? kA4Title : kSaveAsTitle, SuggestedSaveName(a4Layout));
    RestoreSelection(m_editor, selection);
    if (!path.isEmpty())
        SaveToPath(path, a4Layout ? SaveKind::A4 : SaveKind::Text);
}
