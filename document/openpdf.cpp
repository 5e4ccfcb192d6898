// Opening a PDF into the window, and closing it again.
#include "app/korvatelledlg.h"
#include "document/cleantext.h"
#include "document/pageindex.h"
#include "document/pdfreader.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "pdfium/strings.h"
#include "platform/platform.h"

namespace {
const QString kOpenFailed = QStringLiteral("PDFを開けませんでした。");
}  // namespace

void CKorvatelleDlg::OnFileOpen()
{
    const QString path = m_platform.GetOpenPdfPath(this);
    if (!path.isEmpty())
        OpenPdf(path);
}

bool CKorvatelleDlg::OpenPdf(const QString& path)
{
    // A modified text is asked about whether or not it has a file: an untitled note would
    // otherwise be replaced without a word.
    if (!ConfirmSaveChanges())
        return false;
    ClosePdf();
    const QByteArray utf8Path = pdfium::ToPath(path);
    m_pageStarts.clear();

    m_document.reset(FPDF_LoadDocument(utf8Path.constData(), nullptr));
    if (!m_document) {
        m_platform.ShowWarning(this, kOpenFailed);
        return false;
    }
    m_pageCount = FPDF_GetPageCount(m_document.get());
    m_currentPage = 1;
    m_imageOnly = false;
    m_splitView = false;

    const bool hasImage = DocumentHasImage(m_document.get());
    DocumentText content = ReadDocumentText(m_document.get());
    m_pageStarts = content.pageStarts;
    m_pageCount = content.pageCount;

    const DocumentKind kind = ClassifyDocument(hasImage, content.text);
    m_imageOnly = kind == DocumentKind::ImageOnly;
    m_splitView = kind == DocumentKind::Split;
    m_imageView->SetDocument(m_document.get());

    if (m_imageOnly) {
        m_imageMode = true;
        m_currentPage = 1;
    } else {
        QString text = NormalizeLineBreaks(content.text);
        CleanText(text);
        FillEditor(text);
    }
    UpdateLayout();
    m_filePath = path;
    m_modified = false;
    RefreshImageMenuItem();
    UpdateTitle();
    return true;
}

// Replaces the editor text without counting it as an edit, and puts the caret at the start.
void CKorvatelleDlg::FillEditor(const QString& text)
{
    m_initializing = true;
    m_editor->SetWindowText(text);
    m_initializing = false;
    m_modified = false;
    m_editor->setReadOnly(false);
    m_editor->setEnabled(true);
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(0);
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
}

void CKorvatelleDlg::ClosePdf()
{
    if (m_imageView)
        m_imageView->ClearView();
    m_imageOnly = false;
    m_splitView = false;
    m_imageMode = false;
    m_scanPageMarks.clear();
    m_document.reset();
    m_pageCount = 1;
    m_currentPage = 1;
    RefreshImageMenuItem();
}

void CKorvatelleDlg::UpdatePageIndex(const QString& text)
{
    m_pageStarts = TextPageStarts(text);
    m_pageCount = int(m_pageStarts.size());
}
