// Contacts with the desktop: the Open-with registration, dropped files, and the New command.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "platform/platform.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

const QString kDropPdf = QStringLiteral("PDFファイルをドロップしてください。");

// The dropped files, in the order of the drop; other kinds of links are not files.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    }
    return names;
}

}  // namespace

void CKorvatelleDlg::RegisterOpenWith()
{
    m_platform.RegisterOpenWith();
}

// Only the name counts: the first one ending in ".pdf", in any letter case, is opened.
void CKorvatelleDlg::OnDropFiles(const QStringList& names)
{
    QString chosen;
    for (const QString& name : names) {
        if (!name.isEmpty() && name.right(4).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0) {
            chosen = name;
            break;
        }
    }
    if (chosen.isEmpty()) {
        m_platform.ShowWarning(this, kDropPdf);
        return;
    }
    OpenPdf(chosen);
}

void CKorvatelleDlg::OnFileNew()
{
    if (!ConfirmSaveChanges())
        return;
    ClosePdf();
    m_initializing = true;
    m_editor->SetWindowText(QString());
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
