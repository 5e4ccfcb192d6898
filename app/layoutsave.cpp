// The layout-keeping save: the editor text goes back into the pages of the PDF it was read from.
#include "app/korvatelledlg.h"
#include "document/layoutsaveworker.h"
#include "editor/editorcontrol.h"
#include "platform/platform.h"
#include "writer/replacefile.h"
#include "writer/suggestfilename.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kLayoutSavedSuffix = QStringLiteral("  -  元のレイアウトでPDFを保存しました");
const QString kDecryptQuestion = QStringLiteral(
    "このPDFは暗号化されています。元のレイアウトで保存すると暗号化は解除されます。\n\n保存しますか？");

// A save that has not ended within this long shows its progress and the button that stops it.
constexpr qint64 kProgressDelayMs = 500;

QString WithPdfExtension(const QString& path)
{
    return HasPdfExtension(path) ? path : path + QStringLiteral(".pdf");
}

// The modal note of a save under way, page by page; the window keeps repainting beneath it.
class SaveProgress {
public:
    explicit SaveProgress(QWidget* owner) : m_owner(owner) { m_clock.start(); }

    // Called from the save's loop: false once キャンセル was pressed.
    bool Update(int done, int count)
    {
        if (done >= 0) {
            m_done = done;
            m_count = count;
        }
        if (!m_dialog && m_clock.elapsed() >= kProgressDelayMs)
            Show();
        if (m_dialog)
            m_label->setText(QStringLiteral("PDFを保存しています… %1 / %2 ページ").arg(m_done).arg(m_count));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !m_cancelled;
    }

private:
    void Show()
    {
        m_dialog = std::make_unique<QDialog>(m_owner);
        m_dialog->setObjectName(QStringLiteral("layoutSaveProgress"));
        m_dialog->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(m_dialog.get());
        m_label = new QLabel(m_dialog.get());
        layout->addWidget(m_label);
        auto* cancel = new QPushButton(QStringLiteral("キャンセル"), m_dialog.get());
        layout->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, m_dialog.get(), [this] { m_cancelled = true; });
        QObject::connect(m_dialog.get(), &QDialog::rejected, m_dialog.get(), [this] { m_cancelled = true; });
        m_dialog->show();
    }

    QWidget* m_owner;
    QElapsedTimer m_clock;
    std::unique_ptr<QDialog> m_dialog;
    QLabel* m_label = nullptr;
    int m_done = 0;
    int m_count = 0;
    bool m_cancelled = false;
};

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

// The rewrite runs in the reading program on the opened file's own descriptor, so that a save over
// its name reads what was opened; an encrypted file is saved unencrypted only when the user agrees.
bool CKorvatelleDlg::SaveLayoutToPath(const QString& path)
{
    LayoutSaveRequest request;
    request.pdfDescriptor = m_documentFile && m_documentFile->IsOpen() ? m_documentFile->Descriptor() : -1;
    request.password = m_documentPassword;
    request.editedText = GetEditorText();
    request.openedText = m_openedText;
    request.openedPageStarts = m_openedPageStarts;
    request.verticalColumns = m_verticalColumns;
    request.fallbackFontPath = m_writerFont.path;
    if (!m_scanLayout.isEmpty())
        request.scanLayout = SerializeScanPages(m_scanLayout);
    request.sansFallbackFontPath = GothicFont().path;
    QByteArray pdf;
    LayoutSaveResult result;
    for (;;) {
        SaveProgress progress(this);
        request.progress = [&progress](int done, int count) { return progress.Update(done, count); };
        result = request.pdfDescriptor >= 0 ? RunLayoutSave(request, pdf) : LayoutSaveResult{};
        if (result.status != LayoutSaveStatus::Encrypted || request.removeSecurity)
            break;
        if (m_platform.AskYesNoCancel(this, kDecryptQuestion) != Platform::Answer::Yes)
            return false;
        request.removeSecurity = true;
    }
    if (result.status == LayoutSaveStatus::Cancelled)
        return false;
    if (result.status == LayoutSaveStatus::Saved && !ReplaceFileContents(path, pdf, &result.writeError))
        result.status = LayoutSaveStatus::Failed;
    if (result.status != LayoutSaveStatus::Saved) {
        m_platform.ShowWarning(this, LayoutSaveMessage(result));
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
