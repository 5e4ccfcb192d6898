// Which panes are visible and where they stand: one pane inside fixed margins, or the page
// image above the splitter bar and the editor below.
#include "app/korvatelledlg.h"
#include "app/splitterbar.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "platform/platform.h"

#include <algorithm>

namespace {

constexpr int kSideMargin = 35;
constexpr int kTopBottomMargin = 15;
constexpr int kBarHeight = SplitterBar::kHeight;
constexpr int kSplitOverhead = kTopBottomMargin + kBarHeight + kTopBottomMargin;
constexpr double kDefaultShare = 0.8;
constexpr int kLeastPaneHeight = 80;
constexpr int kDragCorrection = kTopBottomMargin + kBarHeight / 2;

}  // namespace

void CKorvatelleDlg::UpdateLayout()
{
    const int w = m_client->width();
    const int h = m_client->height();
    const int paneWidth = w - 2 * kSideMargin;

    if (m_splitView && !m_imageMode) {
        const int avail = h - kSplitOverhead;
        int pos = m_splitPos;
        if (pos <= 0)
            pos = int(avail * (m_splitShare > 0.0 ? m_splitShare : kDefaultShare));
        const int lo = std::min(avail / 2, kLeastPaneHeight);
        const int hi = avail - lo;
        const int upper = std::max(std::min(pos, hi), lo);
        m_splitPos = upper;
        m_imageView->setGeometry(kSideMargin, kTopBottomMargin, paneWidth, upper);
        m_imageView->show();
        m_splitter->setGeometry(kSideMargin, kTopBottomMargin + upper, paneWidth, kBarHeight);
        m_splitter->show();
        m_editor->setGeometry(kSideMargin, upper + kTopBottomMargin + kBarHeight, paneWidth, h - upper - kSplitOverhead);
        m_editor->show();
    } else {
        m_splitter->hide();
        const QRect pane(kSideMargin, kTopBottomMargin, paneWidth, h - 2 * kTopBottomMargin);
        m_editor->setGeometry(pane);
        m_imageView->setGeometry(pane);
        if (m_imageOnly || m_imageMode) {
            m_editor->hide();
            m_imageView->show();
        } else {
            m_imageView->hide();
            m_editor->show();
        }
    }
    // Long lines wrap: the editor never shows a horizontal scroll bar.
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->viewport()->update();
}

void CKorvatelleDlg::OnSplitterMove(int y)
{
    if (!m_splitView || m_imageMode)
        return;
    // A height of 0 or less would mean the default share: a drag above the top keeps the bar at
    // the top instead of throwing it down to its default place.
    m_splitPos = std::max(y - kDragCorrection, 1);
    UpdateLayout();
}

// Where the user leaves the bar is kept as the page's share of the panes, for windows of any
// height and the next start.
void CKorvatelleDlg::OnSplitterRelease()
{
    const int avail = m_client->height() - kSplitOverhead;
    if (!m_splitView || m_imageMode || avail <= 0 || m_splitPos <= 0)
        return;
    m_splitShare = std::clamp(double(m_splitPos) / avail, 0.01, 0.99);
    m_platform.WriteSplitShare(m_splitShare);
}
