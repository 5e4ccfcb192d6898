// The recovery copy of an unsaved text: written a while after the last change, dropped when the
// text is saved or given up, and offered again at the start after the process ended without that.
#include "app/korvatelledlg.h"
#include "app/waitcursor.h"
#include "document/filename.h"
#include "recovery/recoverystore.h"
#include "editor/editorcontrol.h"
#include "platform/platform.h"
#include "res/resource.h"

#include <QAction>
#include <QTimer>

namespace {

const QString kRecoverQuestion = QStringLiteral("前回、保存されていない編集内容があります。復元しますか？");
// The open's own questions: the copy asks for the password its document was opened with.
const QString kPasswordQuestion =
    QStringLiteral("このPDFはパスワードで保護されています。パスワードを入力してください。");
const QString kWrongPasswordQuestion = QStringLiteral("パスワードが違います。もう一度入力してください。");

// Asks until a password opens the sealed copy; false when the question is cancelled.
bool UnsealWithTypedPassword(Platform& platform, QWidget* owner, RecoveryCopy& copy, DocumentPassword& password)
{
    for (const QString* question = &kPasswordQuestion;; question = &kWrongPasswordQuestion) {
        QString typed;
        if (!platform.AskPassword(owner, *question, typed))
            return false;
        password = DocumentPassword(typed);
        typed.fill(QChar(0));
        WaitCursor wait;  // the key's derivation
        if (UnsealRecoveryCopy(copy, password))
            return true;
    }
}

}  // namespace

// The store is opened whether or not a copy is offered; without it, no copies are kept. True when
// a copy was restored.
bool CKorvatelleDlg::OfferRecovery()
{
    if (m_recoveryFolder.isEmpty())
        return false;
    auto store = std::make_unique<RecoveryStore>();
    if (!store->Open(m_recoveryFolder))
        return false;
    m_recovery = std::move(store);
    m_recoveryTimer = new QTimer(this);
    m_recoveryTimer->setSingleShot(true);
    connect(m_recoveryTimer, &QTimer::timeout, this, &CKorvatelleDlg::WriteRecoveryCopy);

    std::optional<RecoveryCopy> copy = m_recovery->ClaimOrphan();
    // No keeps the copy: the next copy of this window replaces it, or dropping the text removes it.
    // So does キャンセル to the password a sealed copy asks for.
    if (!copy || m_platform.AskYesNo(this, kRecoverQuestion) != Platform::Answer::Yes)
        return false;
    DocumentPassword password;
    if (copy->IsSealed() && !UnsealWithTypedPassword(m_platform, this, *copy, password))
        return false;
    RestoreRecoveryCopy(*copy, password);
    m_recovery->AdoptOrphan();
    return true;
}

// The original file is opened again only when it is the one the text was read from or saved to,
// with the password that opened the copy; else the text stands alone, untitled, and its copies are
// sealed for that password all the same.
void CKorvatelleDlg::RestoreRecoveryCopy(const RecoveryCopy& copy, const DocumentPassword& password)
{
    m_verticalColumns = copy.verticalColumns;
    if (QAction* item = MenuAction(ID_VIEW_VERTICAL_COLUMNS))
        item->setChecked(m_verticalColumns);
    m_formValues = copy.formValues;
    if (QAction* item = MenuAction(ID_VIEW_FORM_VALUES))
        item->setChecked(m_formValues);
    const bool unchanged = copy.fileStamp.IsKnown() && StampOfFile(copy.filePath) == copy.fileStamp;
    if (!unchanged || !ReadIntoWindow(DecodeFileName(copy.filePath), password)) {
        ShowUntitledText(copy.text);
        UpdatePageIndex(copy.text);
    } else if (m_imageOnly) {  // a recognised text: its pages' marks are not kept
        ShowRecognizedText(copy.text, {});
    } else {
        FillEditor(copy.text);
        UpdatePageIndex(copy.text);
    }
    if (m_recovery)
        m_recovery->SetPassword(password);
    m_modified = true;
    UpdateTitle();
}

// Every change puts the copy off: the snapshot of a text at the editor's limits takes a tenth of a
// second or more, which must fall in a pause, never between two keystrokes.
void CKorvatelleDlg::ScheduleRecoveryCopy()
{
    if (m_recoveryTimer)
        m_recoveryTimer->start(m_recoveryDelayMs);
}

// Only the text's snapshot is taken here; the store encodes and writes it on its own thread.
void CKorvatelleDlg::WriteRecoveryCopy()
{
    if (!m_recovery || !m_modified || !m_editor)
        return;
    RecoveryCopy copy;
    copy.text = m_editor->WindowText();
    copy.filePath = EncodeFileName(m_filePath);
    copy.fileStamp = m_fileStamp;
    copy.verticalColumns = m_verticalColumns;
    copy.formValues = m_formValues;
    m_recovery->Write(std::move(copy));
}

// The text now matches m_filePath, or the user gave it up: no copy of it is kept.
void CKorvatelleDlg::DropRecoveryCopy()
{
    m_fileStamp = StampOfFile(EncodeFileName(m_filePath));
    if (m_recoveryTimer)
        m_recoveryTimer->stop();
    if (m_recovery)
        m_recovery->Discard();
}
