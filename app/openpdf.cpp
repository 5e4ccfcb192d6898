// Opening a PDF into the window, and closing it again.
#include "app/korvatelledlg.h"
#include "app/waitcursor.h"
#include "engine/drawingclient.h"
#include "document/editortext.h"
#include "document/filename.h"
#include "engine/guardedreader.h"
#include "document/openfailure.h"
#include "app/openprogressdialog.h"
#include "document/pageindex.h"
#include "document/pdffile.h"
#include "document/pdfreader.h"
#include "recovery/recoverystore.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "platform/platform.h"
#include "res/resource.h"
#include "res/strings.h"

#include <QAction>
#include <QEventLoop>
#include <QTimer>

namespace {

// The progress dialog appears only for opens that take a noticeable time.
constexpr int kProgressDelayMs = 500;

const QString kPasswordQuestion =
    QStringLiteral("このPDFはパスワードで保護されています。パスワードを入力してください。");
const QString kWrongPasswordQuestion =
    QStringLiteral("パスワードが違います。もう一度入力してください。");

}  // namespace

void CKorvatelleDlg::OnFileOpen()
{
    const QString path = m_platform.GetOpenPdfPath(this, DocumentFolder());
    if (!path.isEmpty())
        OpenPdf(path);
}

bool CKorvatelleDlg::OpenPdf(const QString& path)
{
    if (m_opening)  // a drop or a queued open while one is under way waits for no one
        return false;
    // A modified text is asked about whether or not it has a file: an untitled note would
    // otherwise be replaced without a word.
    if (!ConfirmSaveChanges())
        return false;
    if (!ReadIntoWindow(path))
        return false;
    DropRecoveryCopy();
    AddRecentFile(path);
    return true;
}

// The open after the question: the previous document is closed whatever the outcome.
bool CKorvatelleDlg::ReadIntoWindow(const QString& path, const DocumentPassword& known)
{
    ClosePdf();
    m_pageStarts.clear();

    auto file = std::make_unique<PdfFile>();
    PdfReading reading;
    DocumentPassword password = known;
    OpenFailure failure = OpenFailure::Unknown;
    ReadOutcome outcome = ReadOutcome::Failed;
    if (file->Open(path))
        outcome = ReadWithPassword(*file, password, reading, failure);
    else
        failure = file->Failure();
    // After a failed or cancelled open the panes and the title show what ClosePdf left: no page
    // view, no old page numbers.
    const auto showClosed = [this] {
        UpdateLayout();
        UpdateTitle();
    };
    if (outcome == ReadOutcome::Cancelled) {
        showClosed();
        return false;
    }
    if (outcome == ReadOutcome::TooLarge) {
        showClosed();
        m_platform.ShowWarning(this, TooLargeText());
        return false;
    }
    // The pages are drawn by a process of their own, which holds the document: the window never
    // parses the file.
    std::unique_ptr<DrawingClient> document;
    if (outcome == ReadOutcome::Read) {
        document = std::make_unique<DrawingClient>();
        DrawingClient::Limits limits = m_drawLimits;
        limits.addressSpaceBytes = m_readLimits.addressSpaceBytes;
        if (!document->Start(file->Descriptor(), reading.pdfPageCount, limits, password)) {
            document.reset();
            failure = OpenFailure::Unknown;
        }
    }
    if (!document) {
        showClosed();
        m_platform.ShowWarning(this, OpenFailedMessage(failure));
        return false;
    }
    QString text;
    if (reading.kind != DocumentKind::ImageOnly) {
        text = EditorText(reading.content.text);
        if (!FitsEditor(text)) {
            showClosed();
            m_platform.ShowWarning(this, TooLargeText());
            return false;
        }
    }

    m_documentFile = std::move(file);
    m_document = std::move(document);
    m_documentPassword = password;
    if (m_recovery)  // the text's copies are sealed for the password that opened it
        m_recovery->SetPassword(password);
    m_pageCount = reading.pdfPageCount;
    m_currentPage = 1;
    m_imageOnly = false;
    m_splitView = false;
    m_pageStarts = reading.content.pageStarts;
    m_pageCount = reading.content.pageCount;

    m_imageOnly = reading.kind == DocumentKind::ImageOnly;
    m_imagesAndText = reading.kind == DocumentKind::Split;
    ApplyPageBeside();
    m_imageView->SetDocument(m_document.get());

    if (m_imageOnly) {
        m_imageMode = true;
        m_currentPage = 1;
    } else {
        WaitCursor wait;
        FillEditor(text);
        MarkPdfPages(m_pageStarts);
    }
    UpdateLayout();
    m_filePath = path;
    m_fileStamp = StampOfFile(EncodeFileName(path));
    m_askBeforeReplacing = !reading.content.fromAttachment;
    m_layoutFile = reading.layoutSaveMark;
    m_layoutSavable = !reading.content.fromAttachment || reading.layoutSaveMark;
    if (!reading.content.fromAttachment && !m_imageOnly) {
        m_openedText = reading.content.text;
        m_openedPageStarts = reading.content.pageStarts;
    }
    m_modified = false;
    RefreshImageMenuItem();
    StartPageFollow();
    ShowReadingHints(reading);
    UpdateTitle();
    return true;
}

// The item's check mark follows m_verticalColumns, whatever the click did to it. An open
// document is read again as the new setting says, after the save-changes question; キャンセル
// keeps the text and the setting as they were.
void CKorvatelleDlg::OnVerticalColumns()
{
    QAction* item = MenuAction(ID_VIEW_VERTICAL_COLUMNS);
    const bool reread = m_document && !m_filePath.isEmpty();
    if (m_opening || (reread && !ConfirmSaveChanges())) {
        item->setChecked(m_verticalColumns);
        return;
    }
    m_verticalColumns = !m_verticalColumns;
    item->setChecked(m_verticalColumns);
    m_platform.WriteVerticalColumns(m_verticalColumns);
    // Copies: the open assigns m_filePath and closing the document wipes its password.
    if (reread && ReadIntoWindow(QString(m_filePath), DocumentPassword(m_documentPassword)))
        DropRecoveryCopy();
}

// As 段組み・縦書きを読み順で読む: the item follows m_formValues, and an open document is read again.
void CKorvatelleDlg::OnFormValues()
{
    QAction* item = MenuAction(ID_VIEW_FORM_VALUES);
    const bool reread = m_document && !m_filePath.isEmpty();
    if (m_opening || (reread && !ConfirmSaveChanges())) {
        item->setChecked(m_formValues);
        return;
    }
    m_formValues = !m_formValues;
    item->setChecked(m_formValues);
    m_platform.WriteFormValues(m_formValues);
    if (reread && ReadIntoWindow(QString(m_filePath), DocumentPassword(m_documentPassword)))
        DropRecoveryCopy();
}

// A document that needs a password is read again with each one typed until one opens it; a
// cancelled question ends the open as a cancelled reading does, without a word.
CKorvatelleDlg::ReadOutcome CKorvatelleDlg::ReadWithPassword(const PdfFile& file, DocumentPassword& password,
                                                             PdfReading& reading, OpenFailure& failure)
{
    for (;;) {
        const ReadOutcome outcome = ReadInWorker(file, password, reading, failure);
        if (outcome != ReadOutcome::Failed
            || (failure != OpenFailure::Password && failure != OpenFailure::WrongPassword))
            return outcome;
        QString typed;
        const QString& question = failure == OpenFailure::Password ? kPasswordQuestion : kWrongPasswordQuestion;
        m_opening = true;  // a drop meanwhile waits for no one, as during the reading
        const bool answered = m_platform.AskPassword(this, question, typed);
        m_opening = false;
        if (!answered)
            return ReadOutcome::Cancelled;
        password = DocumentPassword(typed);
        typed.fill(QChar(0));
    }
}

// Reads the file in a guarded process. The window stays responsive meanwhile: a wait cursor
// at once, and once the open takes noticeable time the modal progress dialog with キャンセル.
CKorvatelleDlg::ReadOutcome CKorvatelleDlg::ReadInWorker(const PdfFile& file, const DocumentPassword& password,
                                                         PdfReading& reading, OpenFailure& failure)
{
    WaitCursor wait;
    GuardedReader reader;
    ReadOptions options;
    options.verticalColumns = m_verticalColumns;
    options.formValues = m_formValues;
    // A text beyond what the editor holds is refused by the reading process itself, before the
    // window takes in its bytes.
    GuardedReader::Limits limits = m_readLimits;
    limits.maxTextUnits = kEditorMaxUnits;
    failure = OpenFailure::Unknown;
    if (!reader.Start(file.Descriptor(), options, limits, password))
        return ReadOutcome::Failed;
    m_opening = true;
    int done = 0;
    int count = 0;
    connect(&reader, &GuardedReader::PageRead, this, [&](int d, int c) {
        done = d;
        count = c;
    });
    {
        // Until the dialog shows, input waits as it would for a busy window; it is not lost.
        QEventLoop loop;
        QTimer delay;
        delay.setSingleShot(true);
        connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(&reader, &GuardedReader::Finished, &loop, &QEventLoop::quit);
        delay.start(kProgressDelayMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (reader.Result() == GuardedReader::Outcome::Running) {
        OpenProgressDialog dialog(this);
        dialog.SetProgress(done, count);
        connect(&reader, &GuardedReader::PageRead, &dialog, &OpenProgressDialog::SetProgress);
        connect(&dialog, &OpenProgressDialog::Cancelled, &reader, &GuardedReader::Cancel);
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);  // the dialog's button is live
        dialog.show();
        m_openProgress = &dialog;
        reader.WaitForFinished();
        m_openProgress = nullptr;
    }
    m_opening = false;
    switch (reader.Result()) {
    case GuardedReader::Outcome::Read:
        reading = reader.TakeReading();
        return ReadOutcome::Read;
    case GuardedReader::Outcome::Cancelled:
        return ReadOutcome::Cancelled;
    case GuardedReader::Outcome::TooLarge:
        return ReadOutcome::TooLarge;
    default:
        failure = reader.Failure();
        return ReadOutcome::Failed;
    }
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
    PageFollowEdited();  // a recovered text over the file it was read from
}

void CKorvatelleDlg::ClosePdf()
{
    EndLayoutPreviewProcess();  // it holds the document's file
    if (m_imageView)
        m_imageView->ClearView();
    m_savedLayoutDrawing.reset();
    m_savedLayoutFile.reset();
    m_imageOnly = false;
    m_splitView = false;
    m_imageMode = false;
    m_imagesAndText = false;
    m_scanPageMarks.clear();
    m_pdfPageMarks.clear();
    m_scanLayout.clear();
    m_document.reset();
    m_documentPassword.Clear();
    m_documentFile.reset();
    m_openedText.clear();
    m_openedPageStarts.clear();
    m_layoutFile = false;
    StopPageFollow();
    CloseInfoBar();
    m_pageCount = 1;
    m_currentPage = 1;
    RefreshImageMenuItem();
}

void CKorvatelleDlg::UpdatePageIndex(const QString& text)
{
    m_pdfPageMarks.clear();  // the text's own pages, as a save writes them
    m_pageStarts = TextPageStarts(text);
    m_pageCount = int(m_pageStarts.size());
}
