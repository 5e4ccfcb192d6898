#pragma once

#include <QFont>
#include <QList>
#include <QPlainTextEdit>
#include <QTextBlock>

// The text editor: plain text, one format, lines wrapped at the control's width. Its window text
// has CR LF line breaks, while its character positions count a line break as one position. Every
// other unit of a text comes back from the window text as it went in.
class EditorControl : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit EditorControl(QWidget* parent = nullptr);

    // The whole text with CR LF line breaks, and its replacement (taken with any line breaks).
    QString WindowText() const;
    void SetWindowText(const QString& text);

    // The text of one line, and of the selection, as the window text has it: kept line and
    // paragraph separators read back as themselves, not as their stand-ins. Positions are the
    // editor's, unit for unit.
    static QString LineText(const QTextBlock& block);
    QString SelectedWindowText() const;

    // Length of the window text, without building it.
    int WindowTextLength() const;

    // Character position <-> window-text offset. A window offset on the LF of a CR LF pair maps
    // to the line break itself; both clamp to the text.
    int ToWindowOffset(int position) const;
    int ToPosition(int windowOffset) const;

    // Window-text offsets of lines 0, n, 2n, ...: what the page index computes from WindowText(),
    // read from the document's blocks without copying the text, and kept up to date through an
    // edit by keeping the starts before it.
    QList<int> LineStartsEvery(int n) const;

    // Replaces the selection with text given in window form (CR LF breaks) as one undoable step.
    void ReplaceSelection(const QString& text);

    // Inserts text given in window form at cursor, which may be any cursor on the document.
    void InsertWindowText(QTextCursor& cursor, const QString& text);

    // True when the text itself changed since the last call: typing, pasting, replacing, undoing.
    // An input method's uncommitted composition and an edit that changed nothing do not count.
    bool TakeContentChange();

    // Dropped files go to this ancestor's drop handling instead of the editor's.
    void SetDropTarget(QWidget* target) { m_dropTarget = target; }

    void SetSideMargins(int pixels);

    // The font every character is shown in, and the zoom as a ratio applied on top of it.
    void SetTextFont(const QFont& font);
    void SetZoomRatio(int numerator, int denominator);
    int ZoomNumerator() const { return m_zoomNumerator; }
    int ZoomDenominator() const { return m_zoomDenominator; }

signals:
    void verticalScroll();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Takes over the Ctrl+V key, so that every paste goes through insertFromMimeData, and
    // declines drags of files, so that they travel on to the drop target. True when handled.
    bool EditorSubclassProc(QEvent* event);

    void ApplyFont();
    // The units from position from to position to, line breaks written as lineBreak.
    QString TextBetween(int from, int to, QStringView lineBreak) const;
    void OnContentsChange(int position, int removed, int added);

    // The line starts known for the document size given; every == 0: none. Without complete,
    // only the leading starts are known.
    struct LineIndex {
        int every = 0;
        int blockCount = 0;
        int characterCount = 0;
        QList<int> starts;
        bool complete = false;
    };
    mutable LineIndex m_lineIndex;

    bool m_contentChanged = false;
    bool m_composing = false;  // an input method event that cannot change the text is running
    QWidget* m_dropTarget = nullptr;
    QFont m_textFont;
    int m_zoomNumerator = 100;
    int m_zoomDenominator = 100;
};
