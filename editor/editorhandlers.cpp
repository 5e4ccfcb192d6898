// Change and page tracking of the editor, and its font.
#include "app/korvatelledlg.h"
#include "app/messages.h"
#include "editor/editorcontrol.h"

#include <QCoreApplication>

#include <algorithm>

void CKorvatelleDlg::ApplyEditorFont() {}

void CKorvatelleDlg::OnEditorChange()
{
    // While m_initializing is set, a text change neither marks the document modified nor rebuilds
    // the page index.
    if (m_initializing)
        return;
    m_modified = true;
    UpdatePageIndex(GetEditorText());
    // Posted, so the page message is handled from the event loop, after this handler has returned.
    QCoreApplication::postEvent(this, new AppMessageEvent(WM_APP_TEXTPAGE, 0, 0));
    UpdateTitle();
}

void CKorvatelleDlg::OnEditorSelChange() {}

void CKorvatelleDlg::OnEditorVScroll()
{
    QCoreApplication::postEvent(this, new AppMessageEvent(WM_APP_TEXTPAGE, 0, 0));
}

void CKorvatelleDlg::OnTextPage() {}
