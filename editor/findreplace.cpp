// The Find and Replace commands and the find dialog's notifications.
#include "app/korvatelledlg.h"
#include "editor/findreplacedialog.h"

void CKorvatelleDlg::OnFind() {}

void CKorvatelleDlg::OnReplace() {}

void CKorvatelleDlg::OnFindReplace(FindReplaceDialog*) {}
