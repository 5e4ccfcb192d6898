#pragma once

#include "engine/drawingclient.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>
class QPainter;
class QScrollBar;

// Shows one page of the window's document as a picture fitted to the view, with zoom about the
// pointer, panning by dragging, by the scroll bars or, zoomed in, by the arrow keys and the wheel,
// and page turning with the wheel and the paging keys. It borrows the document's drawing client: the drawing process draws the
// pages, and the view paints them from the memory they were drawn in.
class CPdfImageView : public QWidget {
    Q_OBJECT

public:
    // The zoom range of both panes: the page view's zoom and the editor's text zoom.
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

    explicit CPdfImageView(QWidget* parent = nullptr);
    ~CPdfImageView() override;

    // Page: the whole page in the view (zoom 1). Width: the page as wide as the view. Either holds
    // through resizes and page turns until the zoom is changed otherwise.
    enum class Fit { None, Page, Width };

    void SetDocument(DrawingClient* document);
    // Another drawing of the same pages (the file a save wrote): page, zoom and marks stay.
    void ReplaceDocument(DrawingClient* document);
    void SetFit(Fit fit);
    Fit FitMode() const { return m_fit; }
    void SetPage(int index);
    void SetZoom(double zoom, QPoint anchor);
    void ResetZoom();
    void ClearView();

    // Renders the current page at the current size and zoom and waits for it. The new bitmap
    // replaces the cached one only once it is complete; without a usable page or client area the
    // cache stays, and a page that draws too long or cannot be drawn shows the background.
    DrawingClient::Outcome RenderPage();

    // Where the cached bitmap is drawn: the page at the current size and zoom, centred, then
    // moved by the pan offset. Empty when nothing is drawn.
    QRect PageRect() const;

    // Marks on the page shown, in points from the top left of the page as drawn: the line of the
    // editor's caret, and what was found. A page turn takes them away.
    void SetMarks(const QList<QRectF>& line, const QList<QRectF>& found);
    const QList<QRectF>& LineMarks() const { return m_lineMarks; }
    const QList<QRectF>& FoundMarks() const { return m_foundMarks; }
    // The page drawn otherwise than the document has it (the layout-keeping save's preview), shown
    // in its place while page is shown, with the changed characters' boxes framed (in points from
    // the top left of the page as drawn) and a notice above the page. A page turn takes it away.
    void SetPreview(int page, const QImage& image, const QList<QRectF>& changed, const QString& notice);
    void ClearPreview();
    bool ShowsPreview() const { return !m_preview.isNull() && m_previewPage == m_pageIndex; }
    const QList<QRectF>& ChangedMarks() const { return m_changedMarks; }
    const QString& PreviewNotice() const { return m_previewNotice; }
    // The point of the page as drawn under a point of the view, in points; none off the page.
    std::optional<QPointF> PagePoint(QPoint viewPoint) const;

    // Turns or pans the page for a paging or arrow key; false when the key does nothing here.
    bool PageKey(int key);

    double Zoom() const { return m_zoom; }
    DrawingClient* Document() const { return m_document; }
    int PageIndex() const { return m_pageIndex; }
    int PageCount() const { return m_numPages; }
    QPoint PanOffset() const { return m_panOffset; }
    QSize BitmapSize() const;
    QScrollBar* HorizontalBar() const { return m_horizontalBar; }
    QScrollBar* VerticalBar() const { return m_verticalBar; }
    // A re-rendering waits for its timer or for the drawing process.
    bool RenderPending() const;

signals:
    // The 1-based page shown and the page count: after every page change and when the view is
    // given a document.
    void pageChanged(int page, int count);
    // A click on the page that moved it not, at this point of the page (PagePoint).
    void pageClicked(QPointF pagePoint);
    // The zoom changed, or the fit mode did.
    void zoomChanged();
    // The view's size changed: the page is drawn again to fit it.
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RestartRenderTimer();
    void PaintNotice(QPainter& painter);
    void OnRenderTimer();

    void OnPageDrawn();
    void Borrow(DrawingClient* document);
    void ChangeZoom(double zoom);
    // Once a page's size is known: the fit mode's zoom, and the edge a turn by the wheel shows.
    void ApplyPageSize();
    bool WheelScroll(int delta);
    void KeepPageOverView();
    void SyncScrollBars();
    void OnScrollBar(Qt::Orientation orientation, int value);

    // Borrowed; holds the cached bitmap. No bitmap: the next paint renders.
    DrawingClient* m_document = nullptr;
    int m_numPages = 0;
    int m_pageIndex = 0;
    double m_zoom = 1.0;
    QPoint m_panOffset;
    QPoint m_lastMouse;
    bool m_dragging = false;
    QPoint m_pressedAt;  // where the drag began: a release there is a click
    QList<QRectF> m_lineMarks;
    QList<QRectF> m_foundMarks;
    QImage m_preview;
    int m_previewPage = -1;
    QList<QRectF> m_changedMarks;
    QString m_previewNotice;
    Fit m_fit = Fit::None;
    enum class Edge { None, Top, Bottom };
    Edge m_showEdge = Edge::None;  // of the page turned to by the wheel, once it is drawn
    QScrollBar* m_horizontalBar = nullptr;
    QScrollBar* m_verticalBar = nullptr;

    QTimer m_renderTimer;
};
