// ファイル > 閉じる: the document goes and the window is empty and untitled, after the question
// about unsaved changes.
#include "app/korvatelledlg.h"

void CKorvatelleDlg::OnFileClose()
{
    if (m_opening || m_saving || !ConfirmSaveChanges())
        return;
    ShowUntitledText(QString());
    DropRecoveryCopy();
}
