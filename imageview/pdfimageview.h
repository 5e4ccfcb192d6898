#pragma once

#include "pdfium/scoped.h"

#include <QPoint>
#include <QSize>
#include <QWidget>

// Shows one page of the window's document as a picture fitted to the view, with zoom about the
// pointer, panning by dragging and page turning with the wheel. It borrows the document.
class CPdfImageView : public QWidget {
    Q_OBJECT

public:
    explicit CPdfImageView(QWidget* parent = nullptr);
    ~CPdfImageView() override;

    void SetDocument(FPDF_DOCUMENT document);
    void SetPage(int index);
    void SetZoom(double zoom, QPoint anchor);
    void ResetZoom();
    void ClearView();

    double Zoom() const { return m_zoom; }
    FPDF_DOCUMENT Document() const { return m_pdfDoc; }
    int PageIndex() const { return m_pageIndex; }
    int PageCount() const { return m_numPages; }
    QPoint PanOffset() const { return m_panOffset; }
    QSize BitmapSize() const { return m_bitmapSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PostPageMessage();

    int m_numPages = 0;
    FPDF_DOCUMENT m_pdfDoc = nullptr;  // borrowed from the main window
    int m_pageIndex = 0;
    double m_zoom = 1.0;
    QPoint m_panOffset;
    QPoint m_lastMouse;
    bool m_dragging = false;
    ScopedPdfBitmap m_bitmap;
    double m_pageWidthPt = 0;
    double m_pageHeightPt = 0;
    QSize m_bitmapSize{0, 0};
};
