// 表示 > 保存後のページを表示: the page view shows the page as 元のレイアウトで保存 would write it for
// the editor's text, made by a process of its own that holds the document (LayoutPreviewClient),
// with the changed characters framed and, where the save would refuse the page, why.
#include "app/korvatelledlg.h"
#include "document/pdffile.h"
#include "imageview/pdfimageview.h"
#include "res/resource.h"

#include <QAction>
#include <QImage>
#include <QTimer>

namespace {

// The text goes to the process once typing pauses: a preview a keystroke would keep the process
// busy with texts already replaced.
constexpr int kPreviewDelayMs = 300;

const QString kRefusedNotice = QStringLiteral("このページは元のレイアウトで保存できません: %1");
const QString kFailedNotice = QStringLiteral("保存後のページを作成できませんでした。");

QString NoticeFor(const LayoutPreviewClient::Result& result)
{
    switch (result.status) {
    case LayoutSaveStatus::Saved:
    case LayoutSaveStatus::Cancelled:
        return {};
    case LayoutSaveStatus::Refused:
        return kRefusedNotice.arg(RefusalText(result.refusal));
    case LayoutSaveStatus::Failed:
        return kFailedNotice;
    default: {
        LayoutSaveResult whole;
        whole.status = result.status;
        return LayoutSaveMessage(whole).section(u'\n', 0, 0);
    }
    }
}

}  // namespace

void CKorvatelleDlg::ConnectLayoutPreview()
{
    m_layoutPreviewTimer = new QTimer(this);
    m_layoutPreviewTimer->setObjectName(QStringLiteral("layoutPreviewTimer"));
    m_layoutPreviewTimer->setSingleShot(true);
    m_layoutPreviewTimer->setInterval(kPreviewDelayMs);
    connect(m_layoutPreviewTimer, &QTimer::timeout, this, &CKorvatelleDlg::OnLayoutPreviewDue);
    // A page turned to, or drawn at another zoom or size, is asked for again, as a text is.
    const auto askAgain = [this] {
        if (m_layoutPreview)
            m_layoutPreviewTimer->start();
    };
    connect(m_imageView, &CPdfImageView::pageChanged, this, askAgain);
    connect(m_imageView, &CPdfImageView::zoomChanged, this, askAgain);
    connect(m_imageView, &CPdfImageView::resized, this, askAgain);
}

// A scan's text goes in as an invisible layer: its pages would look as they do.
bool CKorvatelleDlg::LayoutPreviewOffered() const
{
    return LayoutSaveOffered() && m_scanLayout.isEmpty();
}

bool CKorvatelleDlg::LayoutPreviewShown() const
{
    return m_layoutPreview && LayoutPreviewOffered() && PageViewShown();
}

// The check mark follows m_layoutPreview. The preview is drawn in the page view: a text
// document's page is put beside its text for it.
void CKorvatelleDlg::OnLayoutPreview()
{
    if (m_layoutPreview || !LayoutPreviewOffered()) {
        StopLayoutPreview();
        return;
    }
    m_layoutPreview = true;
    if (QAction* item = MenuAction(ID_VIEW_LAYOUT_PREVIEW))
        item->setChecked(true);
    if (!PageViewShown() && !m_pageBeside)
        OnPageBeside();
    OnLayoutPreviewDue();
}

void CKorvatelleDlg::StopLayoutPreview()
{
    m_layoutPreview = false;
    if (QAction* item = MenuAction(ID_VIEW_LAYOUT_PREVIEW))
        item->setChecked(false);
    EndLayoutPreviewProcess();
}

// The item stays on for the next document, whose page view asks for its preview once shown.
void CKorvatelleDlg::EndLayoutPreviewProcess()
{
    if (m_layoutPreviewTimer)
        m_layoutPreviewTimer->stop();
    m_layoutPreviewClient.reset();
    if (m_imageView)
        m_imageView->ClearPreview();
}

void CKorvatelleDlg::LayoutPreviewEdited()
{
    ++m_layoutPreviewEdits;
    if (m_layoutPreview)
        m_layoutPreviewTimer->start();
}

void CKorvatelleDlg::OnLayoutPreviewDue()
{
    m_layoutPreviewTimer->stop();
    if (!LayoutPreviewShown())
        return;
    if (!m_layoutPreviewClient) {
        auto client = std::make_unique<LayoutPreviewClient>();
        connect(client.get(), &LayoutPreviewClient::previewed, this, &CKorvatelleDlg::OnLayoutPreviewed);
        connect(client.get(), &LayoutPreviewClient::failed, this, &CKorvatelleDlg::OnLayoutPreviewFailed);
        LayoutSaveRequest setup = LayoutRequest({});
        setup.limits = {m_readLimits.addressSpaceBytes, m_readLimits.cpuSeconds};
        if (setup.pdfDescriptor < 0 || !client->Start(setup)) {
            OnLayoutPreviewFailed();
            return;
        }
        m_layoutPreviewClient = std::move(client);
    }
    m_layoutPreviewClient->Request(GetEditorText(), m_imageView->PageIndex(), m_imageView->size(), m_imageView->Zoom(),
                                   m_layoutPreviewEdits);
}

// An answer for a page turned away from, or a text edited, meanwhile is not shown: the timer
// asks for the page and text shown.
void CKorvatelleDlg::OnLayoutPreviewed(const LayoutPreviewClient::Result& result)
{
    if (!LayoutPreviewShown() || result.page != m_imageView->PageIndex() || result.tag != m_layoutPreviewEdits)
        return;
    QImage image;
    if (!result.pixels.isEmpty()) {
        image = QImage(reinterpret_cast<const uchar*>(result.pixels.constData()), result.size.width(),
                       result.size.height(), result.stride, QImage::Format_RGB32)
                    .copy();
    }
    m_imageView->SetPreview(result.page, image, result.changedBoxes, NoticeFor(result));
}

void CKorvatelleDlg::OnLayoutPreviewFailed()
{
    if (LayoutPreviewShown())
        m_imageView->SetPreview(m_imageView->PageIndex(), {}, {}, kFailedNotice);
}

// After a layout-keeping save the page view draws the file written, at the page and zoom it had.
// A file that cannot be drawn leaves the view on the pages it showed.
void CKorvatelleDlg::ShowSavedLayoutFile(const QString& path)
{
    if (!m_document)
        return;
    // Held with or without a page view: printing and 文書のプロパティ describe the file written.
    auto file = std::make_unique<PdfFile>();
    if (!file->Open(path))
        return;
    if (m_imageView) {
        auto drawing = std::make_unique<DrawingClient>();
        DrawingClient::Limits limits = m_drawLimits;
        limits.addressSpaceBytes = m_readLimits.addressSpaceBytes;
        if (!drawing->Start(file->Descriptor(), m_document->PageCount(), limits, m_documentPassword))
            return;
        m_imageView->ReplaceDocument(drawing.get());
        m_savedLayoutDrawing = std::move(drawing);  // the one replaced is no longer borrowed
    }
    m_savedLayoutFile = std::move(file);
}
