#include "imageview/pdfimageview.h"

#include "app/messages.h"

#include <QCoreApplication>
#include <QPainter>

namespace {
const QColor kBackground(220, 220, 220);
}

CPdfImageView::CPdfImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPdfImageView::~CPdfImageView() = default;

void CPdfImageView::PostPageMessage()
{
    QCoreApplication::postEvent(window(), new AppMessageEvent(WM_APP_IMAGEPAGE, m_pageIndex + 1, m_numPages));
}

void CPdfImageView::SetDocument(FPDF_DOCUMENT document)
{
    m_bitmap.reset();
    m_bitmapSize = QSize(0, 0);
    m_pdfDoc = document;
    m_numPages = document ? FPDF_GetPageCount(document) : 0;
    m_pageIndex = 0;
    m_zoom = 1.0;
    m_panOffset = QPoint();
    m_dragging = false;
    PostPageMessage();
    update();
}

void CPdfImageView::SetPage(int) {}

void CPdfImageView::SetZoom(double, QPoint) {}

void CPdfImageView::ResetZoom() {}

void CPdfImageView::ClearView()
{
    m_bitmap.reset();
    m_bitmapSize = QSize(0, 0);
    m_pdfDoc = nullptr;
    m_pageIndex = 0;
    m_numPages = 0;
    m_pageWidthPt = 0;
    m_pageHeightPt = 0;
    m_panOffset = QPoint();
    m_dragging = false;
    update();
    hide();
}

void CPdfImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}
