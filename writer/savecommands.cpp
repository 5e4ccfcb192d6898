// The save commands, the save-changes question and the editor text they write.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"

QString CKorvatelleDlg::GetEditorText() const
{
    return m_editor ? m_editor->WindowText() : QString();
}

bool CKorvatelleDlg::SavePdfToPath(const QString&)
{
    return false;
}

bool CKorvatelleDlg::SaveA4ToPath(const QString&)
{
    return false;
}

bool CKorvatelleDlg::ConfirmSaveChanges()
{
    return true;
}

void CKorvatelleDlg::OnFileSave() {}

void CKorvatelleDlg::OnFileSaveAs() {}

void CKorvatelleDlg::OnFileSaveA4() {}
