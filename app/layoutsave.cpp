// The layout-keeping save: the editor text goes back into the pages of the PDF it was read from.
#include "app/korvatelledlg.h"
#include "app/saveprogressdialog.h"
#include "engine/layoutsaveworker.h"
#include "engine/savedpdfcheck.h"
#include "editor/editorcontrol.h"
#include "platform/platform.h"
#include "writer/replacefile.h"

#include <QFileInfo>

namespace {

const QString kLayoutSaveTitle = QStringLiteral("元のレイアウトで保存");
const QString kDecryptQuestion = QStringLiteral(
    "このPDFは暗号化されています。元のレイアウトで保存すると暗号化は解除されます。\n\n保存しますか？");
const QString kNotReadBack = QStringLiteral(
    "元のレイアウトでのPDF保存に失敗しました。\n作成したPDFが正しく読み込めないため、ファイルは書き換えていません。");

}  // namespace

bool CKorvatelleDlg::LayoutSaveOffered() const
{
    return m_document && !m_imageOnly && m_layoutSavable;
}

// What the save of text is asked with; the preview is started with it too.
LayoutSaveRequest CKorvatelleDlg::LayoutRequest(const QString& text) const
{
    LayoutSaveRequest request;
    request.pdfDescriptor = m_documentFile && m_documentFile->IsOpen() ? m_documentFile->Descriptor() : -1;
    request.password = m_documentPassword;
    request.editedText = text;
    request.openedText = m_openedText;
    request.openedPageStarts = m_openedPageStarts;
    request.verticalColumns = m_verticalColumns;
    request.formValues = m_formValues;
    request.fallbackFontPath = m_writerFont.path;
    if (!m_scanLayout.isEmpty())
        request.scanLayout = SerializeScanPages(m_scanLayout);
    request.sansFallbackFontPath = GothicFont().path;
    return request;
}

// The rewrite runs in the reading program on the opened file's own descriptor, so that a save over
// its name reads what was opened; an encrypted file is saved unencrypted only when the user agrees.
// What the process sends replaces the target only once a fresh reading process has read it back
// with the document's pages.
CKorvatelleDlg::SaveOutcome CKorvatelleDlg::WriteLayoutPdf(const QString& text, const QString& path,
                                                           SaveProgressDialog& progress, QStringList& messages)
{
    LayoutSaveRequest request = LayoutRequest(text);
    request.progress = [&progress](int done, int count) { return progress.Update(done, count); };
    QByteArray pdf;
    LayoutSaveResult result;
    for (;;) {
        result = request.pdfDescriptor >= 0 && m_document ? RunLayoutSave(request, pdf) : LayoutSaveResult{};
        if (result.status != LayoutSaveStatus::Encrypted || request.removeSecurity)
            break;
        if (m_platform.AskYesNoCancel(this, kDecryptQuestion) != Platform::Answer::Yes)
            return SaveOutcome::Cancelled;
        request.removeSecurity = true;
    }
    switch (result.status) {
    case LayoutSaveStatus::Saved: break;
    case LayoutSaveStatus::Cancelled: return SaveOutcome::Cancelled;
    case LayoutSaveStatus::Failed:
        messages.append(LayoutSaveMessage(result));
        return SaveOutcome::Failed;
    default:
        messages.append(LayoutSaveMessage(result));
        return SaveOutcome::Refused;
    }
    const ProcessLimits limits{m_readLimits.addressSpaceBytes, m_readLimits.cpuSeconds};
    const bool readBack = HasPdfFrame(pdf)
        && ReadsBackWithPages(pdf, m_document->PageCount(), m_documentPassword, limits,
                              [&progress] { progress.Update(-1, 0); }, &result.writeError);
    if (progress.Cancelled())
        return SaveOutcome::Cancelled;
    if (!readBack) {  // a write the check could not make would fail for the file as well
        result.status = LayoutSaveStatus::Failed;
        messages.append(result.writeError != 0 ? LayoutSaveMessage(result) : kNotReadBack);
        return SaveOutcome::Failed;
    }
    if (!ReplaceFileContents(path, pdf, &result.writeError)) {
        result.status = LayoutSaveStatus::Failed;
        messages.append(LayoutSaveMessage(result));
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

// The save dialog in the document's folder with the opened file's name.
void CKorvatelleDlg::OnFileSaveLayout()
{
    if (m_saving || !LayoutSaveOffered())
        return;
    const QString path = AskSavePath(kLayoutSaveTitle, QFileInfo(m_filePath).fileName());
    if (m_editor)
        m_editor->setFocus();
    if (!path.isEmpty())
        SaveToPath(path, SaveKind::Layout);
}
