// The one way every save reaches the disk: 上書き保存, 名前を付けて保存, A4で保存 and 元のレイアウトで保存
// differ only in how the bytes are made. The window waits under one progress note, takes no
// other open, save or close meanwhile, and then adopts the file it wrote in one place.
#include "app/korvatelledlg.h"
#include "app/saveprogressdialog.h"
#include "app/waitcursor.h"
#include "platform/platform.h"
#include "res/strings.h"
#include "writer/savefailure.h"
#include "writer/writetextpdf.h"

#include <QScopedValueRollback>

namespace {

const QString kImageOnlySave = QStringLiteral("画像PDFは保存できません。");
const QString kSavedSuffix = QStringLiteral("  -  PDFを保存しました");
const QString kA4SavedSuffix = QStringLiteral("  -  A4形式PDFを保存しました");
const QString kLayoutSavedSuffix = QStringLiteral("  -  元のレイアウトでPDFを保存しました");

}  // namespace

// Messages wait until the note has gone, so that none opens beneath it. Image PDFs are refused
// here too: the save question reaches this without a command's check.
CKorvatelleDlg::SaveOutcome CKorvatelleDlg::SaveToPath(const QString& path, SaveKind kind)
{
    if (m_saving || m_opening)
        return SaveOutcome::Failed;
    if (m_imageOnly) {
        m_platform.ShowWarning(this, kImageOnlySave);
        return SaveOutcome::Failed;
    }
    const QString text = GetEditorText();
    QStringList messages;
    SaveOutcome outcome = SaveOutcome::Failed;
    {
        const QScopedValueRollback saving(m_saving, true);
        WaitCursor wait;
        SaveProgressDialog progress(m_saveProgressDelayMs, kind == SaveKind::Layout, this);
        outcome = kind == SaveKind::Layout ? WriteLayoutPdf(text, path, progress, messages)
                                           : WriteEditorPdf(text, path, kind == SaveKind::A4, progress, messages);
    }
    for (const QString& message : messages)
        m_platform.ShowWarning(this, message);
    if (outcome == SaveOutcome::Saved)
        AdoptSavedFile(path, text, kind);
    return outcome;
}

// The writer's own font messages come first; then what failed.
CKorvatelleDlg::SaveOutcome CKorvatelleDlg::WriteEditorPdf(const QString& text, const QString& path, bool a4Layout,
                                                           SaveProgressDialog& progress, QStringList& messages)
{
    int writeError = 0;
    const WriteResult result = WriteTextPdf(text, path, a4Layout, m_platform.LogicalDpi(), m_writerFont,
                                            [&progress](int done, int count) { progress.Update(done, count); },
                                            &writeError);
    const QString fontMessage = FontFailureMessage(result, m_writerFont);
    if (!fontMessage.isEmpty())
        messages.append(fontMessage);
    if (result == WriteResult::Written)
        return SaveOutcome::Saved;
    messages.append(SaveFailedMessage(a4Layout ? kA4SaveFailedText : kSaveFailedText, writeError));
    return SaveOutcome::Failed;
}

// The window now holds the file written. Keys that reached the editor while the save ran are
// not in the file: the text stays modified then, and its recovery copy, naming the new file,
// follows.
void CKorvatelleDlg::AdoptSavedFile(const QString& path, const QString& savedText, SaveKind kind)
{
    m_filePath = path;
    m_askBeforeReplacing = false;
    m_layoutFile = kind == SaveKind::Layout;
    const QString now = GetEditorText();
    m_modified = now != savedText;
    DropRecoveryCopy();  // and the file's stamp is the new file's
    AddRecentFile(path);
    if (m_modified)
        ScheduleRecoveryCopy();
    if (kind != SaveKind::Layout)  // the layout-keeping save keeps the PDF's pages
        UpdatePageIndex(now);
    else
        ShowSavedLayoutFile(path);
    UpdateTitle();
    RefreshImageMenuItem();
    switch (kind) {
    case SaveKind::Text: setWindowTitle(windowTitle() + kSavedSuffix); break;
    case SaveKind::A4: setWindowTitle(windowTitle() + kA4SavedSuffix); break;
    case SaveKind::Layout: setWindowTitle(windowTitle() + kLayoutSavedSuffix); break;
    }
}
