// The character recognition command: a scan's page images become the editor's text.
#include "app/korvatelledlg.h"
#include "document/editortext.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "app/recognitionrun.h"
#include "ocr/tessdata.h"
#include "platform/platform.h"

namespace {
const QString kNoRecognitionData = QStringLiteral("文字認識のデータが見つかりません。");
}  // namespace

void CKorvatelleDlg::OnEditOcr()
{
    if (!m_document || m_recognition || m_document->PageCount() <= 0)
        return;
    // The recognised text replaces the editor's; an image PDF's editor holds nothing of it. A
    // PDF's own text is better than recognition's: it is replaced only when the user says so.
    if (!AgreeToReplaceText() || (!m_imageOnly && !ConfirmSaveChanges()))
        return;
    CloseInfoBar();
    auto run = std::make_unique<RecognitionRun>(*m_document, this);
    if (!run->Start(FindTessdataFolder())) {
        m_platform.ShowWarning(this, kNoRecognitionData);
        return;
    }
    m_recognition = std::move(run);
    // Queued: the run is deleted in the handler, after its signal has returned.
    connect(m_recognition.get(), &RecognitionRun::Ended, this, &CKorvatelleDlg::OnRecognitionEnded,
            Qt::QueuedConnection);
}

void CKorvatelleDlg::OnRecognitionEnded()
{
    const std::unique_ptr<RecognitionRun> run = std::move(m_recognition);
    if (!run)
        return;
    switch (run->Outcome()) {
    case DocumentRecognizer::Status::Finished: {
        QList<int> pageStarts;
        const QString text = EditorText(run->Text(pageStarts));
        // A text beyond what the editor holds smoothly leaves the scan as it was, as an open does.
        if (!FitsEditor(text)) {
            m_platform.ShowWarning(this, TooLargeText());
            break;
        }
        ShowRecognizedText(text, pageStarts);
        // The layout-keeping save now writes the text as an invisible layer over the pages.
        m_scanLayout = run->Layout();
        m_layoutSavable = !m_scanLayout.isEmpty();
        RefreshImageMenuItem();
        break;
    }
    case DocumentRecognizer::Status::NoData:
        m_platform.ShowWarning(this, kNoRecognitionData);
        break;
    default:  // cancelled: the document and the editor are as they were
        break;
    }
}

// The scan becomes a text document in the split layout: its pages above, the text below, the
// page numbers counting the PDF's pages as after an extraction.
void CKorvatelleDlg::ShowRecognizedText(const QString& text, const QList<int>& pageStarts)
{
    m_scanPageMarks.clear();
    m_imageOnly = false;
    m_imageMode = false;
    m_imagesAndText = true;
    m_splitView = true;
    FillEditor(text);
    m_modified = true;
    ScheduleRecoveryCopy();
    m_pageStarts = pageStarts;
    m_pageCount = m_document->PageCount();
    m_currentPage = 1;
    MarkPdfPages(pageStarts);
    for (const int start : pageStarts) {
        QTextCursor mark(m_editor->document());
        mark.setPosition(m_editor->ToPosition(start));
        m_scanPageMarks.append(mark);
    }
    m_imageView->SetPage(0);
    UpdateLayout();
    RefreshImageMenuItem();
    UpdateTitle();
}

// The page view shows the page the caret's text was read from. The marks move with the text as
// it is corrected, so this holds after edits too, when the title counts text pages.
void CKorvatelleDlg::FollowCaretInScan()
{
    if (m_scanPageMarks.isEmpty() || !m_splitView || m_imageMode || !m_editor)
        return;
    const int caret = m_editor->textCursor().position();
    int page = 0;
    for (int i = 1; i < m_scanPageMarks.size(); ++i) {
        if (m_scanPageMarks.at(i).position() <= caret)
            page = i;
    }
    if (page != m_imageView->PageIndex())
        m_imageView->SetPage(page);
}
