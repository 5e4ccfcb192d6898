// Contacts with the desktop: the Open-with registration, dropped files, and the New command.
#include "app/korvatelledlg.h"
#include "editor/droppedfiles.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "platform/platform.h"
#include "recovery/recoverystore.h"
#include "writer/suggestfilename.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace {

const QString kDropPdf = QStringLiteral("PDFファイルをドロップしてください。");

QString OthersNotOpened(const QString& opened, qsizetype others)
{
    return QStringLiteral("%1 を開きました。ほかの %2 個のファイルは開いていません。一度に開けるのは1つのファイルだけです。")
        .arg(QFileInfo(opened).fileName())
        .arg(others);
}

}  // namespace

void CKorvatelleDlg::RegisterOpenWith()
{
    m_platform.RegisterOpenWith();
}

// Only the name counts: the first one ending in ".pdf", in any letter case, is opened; when more
// files came with it, the user is told they were not.
void CKorvatelleDlg::OnDropFiles(const QStringList& names)
{
    if (m_saving)  // a drop while a save runs is passed over, as one while an open runs
        return;
    QString chosen;
    for (const QString& name : names) {
        if (HasPdfExtension(name)) {
            chosen = name;
            break;
        }
    }
    if (chosen.isEmpty()) {
        m_platform.ShowWarning(this, kDropPdf);
        return;
    }
    if (OpenPdf(chosen) && names.size() > 1)
        m_platform.ShowWarning(this, OthersNotOpened(chosen, names.size() - 1));
}

void CKorvatelleDlg::OnFileNew()
{
    if (!ConfirmSaveChanges())
        return;
    ShowUntitledText(QString());
    DropRecoveryCopy();
    if (m_recovery)  // a new text of the user's own: its copies are written in the clear
        m_recovery->SetPassword({});
}

// The text alone in the editor, with no file, as not modified.
void CKorvatelleDlg::ShowUntitledText(const QString& text)
{
    ClosePdf();
    m_initializing = true;
    m_editor->SetWindowText(text);
    m_initializing = false;
    m_filePath.clear();
    m_askBeforeReplacing = false;
    m_currentPage = 1;
    m_pageCount = 1;
    m_pageStarts.clear();
    m_imageOnly = false;
    m_textZoom = 1.0;
    m_editor->SetZoomRatio(100, 100);
    m_imageView->hide();
    m_editor->show();
    UpdateLayout();
    ApplyEditorFont();
    m_modified = false;
    UpdateTitle();
    m_editor->setFocus();
}

void CKorvatelleDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QMainWindow::dragEnterEvent(event);
}

// The drop is finished before the file is opened, so the source is not kept waiting while
// OpenPdf asks its questions.
void CKorvatelleDlg::dropEvent(QDropEvent* event)
{
    const QStringList names = DroppedFiles(event->mimeData());
    if (names.isEmpty()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    QMetaObject::invokeMethod(this, [this, names] { OnDropFiles(names); }, Qt::QueuedConnection);
}
