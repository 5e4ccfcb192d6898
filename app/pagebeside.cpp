// 表示 > ページを並べて表示: the page of a text document that came from a PDF above its text, as
// the split layout shows a document with images, so the text and its page can be compared.
#include "app/korvatelledlg.h"
#include "platform/platform.h"
#include "res/resource.h"

#include <QAction>

void CKorvatelleDlg::ApplyPageBeside()
{
    m_splitView = m_document && !m_imageOnly && (m_imagesAndText || m_pageBeside);
}

// The check mark follows m_pageBeside, whatever the click did to it.
void CKorvatelleDlg::OnPageBeside()
{
    m_pageBeside = !m_pageBeside;
    if (QAction* item = MenuAction(ID_VIEW_PAGE_BESIDE))
        item->setChecked(m_pageBeside);
    m_platform.WritePageBeside(m_pageBeside);
    const bool wasSplit = m_splitView;
    ApplyPageBeside();
    if (m_splitView == wasSplit)
        return;
    UpdateLayout();
    RefreshCommandMenuItems();
    FollowEditorOnPage(false);
    UpdateTitle();
}
