// The layout-keeping save: the editor text goes back into the pages of the PDF it was read from.
#include "app/korvatelledlg.h"
#include "app/waitcursor.h"
#include "document/pdffile.h"
#include "editor/editorcontrol.h"
#include "platform/platform.h"
#include "writer/layoutsave.h"
#include "writer/suggestfilename.h"

#include <QFileInfo>

#include <fcntl.h>

namespace {

const QString kLayoutSavedSuffix = QStringLiteral("  -  元のレイアウトでPDFを保存しました");
const QString kDecryptQuestion = QStringLiteral(
    "このPDFは暗号化されています。元のレイアウトで保存すると暗号化は解除されます。\n\n保存しますか？");

QString WithPdfExtension(const QString& path)
{
    return HasPdfExtension(path) ? path : path + QStringLiteral(".pdf");
}

}  // namespace

// The save dialog in the document's folder with the opened file's name; a name that ".pdf" makes
// another existing file is asked about as Save As does. Empty when cancelled.
QString CKorvatelleDlg::AskLayoutSavePath()
{
    QString folder = DocumentFolder();
    QString name = QFileInfo(m_filePath).fileName();
    for (;;) {
        const QString chosen = m_platform.GetSavePdfPath(this, folder, name);
        if (chosen.isEmpty())
            return {};
        const QString path = WithPdfExtension(chosen);
        if (path == chosen || !QFileInfo::exists(path) || m_platform.AskOverwrite(this, path))
            return path;
        folder = QFileInfo(chosen).absolutePath();
        name = QFileInfo(chosen).fileName();
    }
}

// The opened file is read again from its own descriptor, so that a save over its name reads
// what was opened; the document the window shows is left as it is.
bool CKorvatelleDlg::SaveLayoutToPath(const QString& path)
{
    PdfFile source;  // declared before the document that reads it
    ScopedPdfDocument document;
    if (m_documentFile && m_documentFile->IsOpen() && source.Adopt(::fcntl(m_documentFile->Descriptor(), F_DUPFD_CLOEXEC, 0)))
        document = source.LoadDocument();
    LayoutSaveOptions options;
    options.verticalColumns = m_verticalColumns;
    options.fallbackFont = m_writerFont;
    if (document && FPDF_GetSecurityHandlerRevision(document.get()) >= 0) {
        if (m_platform.AskYesNoCancel(this, kDecryptQuestion) != Platform::Answer::Yes)
            return false;
        options.removeSecurity = true;
    }
    LayoutSaveResult result;
    if (document) {
        WaitCursor wait;
        result = WriteLayoutPdf(document.get(), GetEditorText(), path, options);
    }
    if (result.status != LayoutSaveStatus::Saved) {
        const QString message = LayoutSaveMessage(result);
        if (!message.isEmpty())
            m_platform.ShowWarning(this, message);
        return false;
    }
    m_filePath = path;
    m_modified = false;
    UpdateTitle();
    return true;
}

void CKorvatelleDlg::OnFileSaveLayout()
{
    if (!m_document || m_imageOnly || !m_layoutSavable)
        return;
    const QString path = AskLayoutSavePath();
    if (m_editor)
        m_editor->setFocus();
    if (path.isEmpty())
        return;
    if (SaveLayoutToPath(path))
        setWindowTitle(windowTitle() + kLayoutSavedSuffix);
}
