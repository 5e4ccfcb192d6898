// What the window tells of a document just read, in the strip above the panes: a page set
// vertically that was read across, form values and notes left unread, a scan whose text
// character recognition can read. And the
// question before recognition replaces the text of a PDF that has its own.
#include "app/infobar.h"
#include "app/korvatelledlg.h"
#include "document/pdfreader.h"
#include "platform/platform.h"


namespace {

const QString kVerticalPages = QStringLiteral("縦書きのページがあります。読み順で読み直しますか？");
const QString kReadInColumns = QStringLiteral("読み順で読み直す(&R)");
const QString kFormValues = QStringLiteral("このPDFにはフォームの入力値や注釈があります。読み込みますか？");
const QString kReadFormValues = QStringLiteral("読み込む(&L)");
const QString kScan = QStringLiteral("このPDFは画像だけで、文字がありません。文字認識で画像から文字を読み取れます。");
const QString kRecognize = QStringLiteral("文字認識(&O)");
const QString kReplaceText = QStringLiteral(
    "このPDFには文字があります。文字認識すると、今の文字は画像から読み取った文字に置き換わり、"
    "読み誤りが入ることがあります。文字認識しますか？");

}  // namespace

void CKorvatelleDlg::AddInfoBar()
{
    m_infoBar = new InfoBar(this);
    addToolBar(Qt::TopToolBarArea, m_infoBar);
}

void CKorvatelleDlg::ShowReadingHints(const PdfReading& reading)
{
    if (m_imageOnly) {
        m_infoBar->ShowMessage(kScan, kRecognize, [this] { OnEditOcr(); });
        return;
    }
    if (reading.verticalPage && !m_verticalColumns) {
        m_infoBar->ShowMessage(kVerticalPages, kReadInColumns, [this] {
            if (!m_verticalColumns)
                OnVerticalColumns();
        });
    } else if (reading.formValuePage && !m_formValues) {
        m_infoBar->ShowMessage(kFormValues, kReadFormValues, [this] {
            if (!m_formValues)
                OnFormValues();
        });
    }
}

void CKorvatelleDlg::CloseInfoBar()
{
    if (m_infoBar)
        m_infoBar->Close();
}

QString CKorvatelleDlg::InfoBarText() const
{
    return m_infoBar ? m_infoBar->Text() : QString();
}

// A scan, or a scan's recognised text, has no text of its own to lose.
bool CKorvatelleDlg::AgreeToReplaceText()
{
    const bool recognised = !m_scanPageMarks.isEmpty() || !m_scanLayout.isEmpty();
    return m_imageOnly || recognised || m_platform.AskYesNoDefaultNo(this, kReplaceText) == Platform::Answer::Yes;
}
