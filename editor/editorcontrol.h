#pragma once

#include <QPlainTextEdit>

// The text editor: plain text, one format, lines wrapped at the control's width. Its window text
// has CR LF line breaks, while its character positions count a line break as one position.
class EditorControl : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit EditorControl(QWidget* parent = nullptr);

    // The whole text with CR LF line breaks, and its replacement (taken with any line breaks).
    QString WindowText() const;
    void SetWindowText(const QString& text);

    // Dropped files go to this window's drop handling instead of the editor's.
    void SetDropTarget(QWidget* target) { m_dropTarget = target; }

    void SetSideMargins(int pixels);

    // Shows the text at numerator / denominator times the 12-point base size.
    void SetZoomRatio(int numerator, int denominator);

signals:
    void VerticalScroll();

private:
    QWidget* m_dropTarget = nullptr;
};
