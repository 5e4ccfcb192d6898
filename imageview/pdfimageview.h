#pragma once

#include "pdfium/scoped.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// Shows one page of the window's document as a picture fitted to the view, with zoom about the
// pointer, panning by dragging and page turning with the wheel. It borrows the document.
class CPdfImageView : public QWidget {
    Q_OBJECT

public:
    // The zoom range of both panes: the page view's zoom and the editor's text zoom.
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

    explicit CPdfImageView(QWidget* parent = nullptr);
    ~CPdfImageView() override;

    void SetDocument(FPDF_DOCUMENT document);
    void SetPage(int index);
    void SetZoom(double zoom, QPoint anchor);
    void ResetZoom();
    void ClearView();

    // Renders the current page at the current size and zoom. The new bitmap replaces the cached
    // one only once it is complete; without a usable page or client area the cache stays.
    void RenderPage();

    // Where the cached bitmap is drawn: the page at the current size and zoom, centred, then
    // moved by the pan offset. Empty when nothing is drawn.
    QRect PageRect() const;

    double Zoom() const { return m_zoom; }
    FPDF_DOCUMENT Document() const { return m_pdfDoc; }
    int PageIndex() const { return m_pageIndex; }
    int PageCount() const { return m_numPages; }
    QPoint PanOffset() const { return m_panOffset; }
    QSize BitmapSize() const { return m_bitmapSize; }
    bool RenderPending() const { return m_renderTimer.isActive(); }

signals:
    // The 1-based page shown and the page count: after every page change and when the view is
    // given a document.
    void pageChanged(int page, int count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Pixel memory for bitmaps. It outlives the bitmaps made over it, so that rendering again at
    // a similar size writes into memory that is already mapped instead of faulting in new pages.
    struct PixelBlock {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;

        // Large enough, and not so large that keeping it would waste memory.
        bool Fits(std::size_t needed) const { return size >= needed && size / 4 <= needed; }
    };

    PixelBlock* IdleBlock(std::size_t needed);
    void ReleaseIdleBlocks(std::size_t needed);
    void ReleasePixels();
    double FitScale(double pageWidth, double pageHeight) const;
    void RestartRenderTimer();
    void OnRenderTimer();

    // Two blocks: the cached bitmap's and the one its successor is rendered into. Declared
    // before the bitmap, so that it is destroyed after it.
    std::array<PixelBlock, 2> m_pixels;

    int m_numPages = 0;
    FPDF_DOCUMENT m_pdfDoc = nullptr;  // borrowed from the main window
    int m_pageIndex = 0;
    double m_zoom = 1.0;
    QPoint m_panOffset;
    QPoint m_lastMouse;
    bool m_dragging = false;
    ScopedPdfBitmap m_bitmap;  // null: the next paint renders
    double m_pageWidthPt = 0;
    double m_pageHeightPt = 0;
    QSize m_bitmapSize{0, 0};

    int m_gaveUpPage = -1;  // the page whose drawing took too long, for this document

    QTimer m_renderTimer;
};
