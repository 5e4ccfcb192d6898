#include "editor/editorcontrol.h"

#include "document/cleantext.h"
#include "editor/droppedfiles.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// The document keeps a line break as one paragraph separator.
constexpr char16_t kBreak = QChar::ParagraphSeparator;

bool IsPasteKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    return event->key() == Qt::Key_V && (modifiers & Qt::ControlModifier)
           && !(modifiers & (Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

EditorControl::EditorControl(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("editor"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A run without break opportunities wraps too, so nothing ever needs horizontal scrolling.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    m_textFont = font();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorControl::verticalScroll);
    connect(document(), &QTextDocument::contentsChange, this, &EditorControl::OnContentsChange);
}

// Built from the raw text: the plain-text export would turn no-break spaces into spaces.
QString EditorControl::WindowText() const
{
    const QString raw = document()->toRawText();
    QString text;
    text.reserve(raw.size() + document()->blockCount());
    qsizetype from = 0;
    for (qsizetype at = raw.indexOf(QChar(kBreak)); at >= 0; at = raw.indexOf(QChar(kBreak), from)) {
        text.append(QStringView(raw).mid(from, at - from));
        text.append(u"\r\n");
        from = at + 1;
    }
    text.append(QStringView(raw).mid(from));
    return text;
}

void EditorControl::SetWindowText(const QString& text)
{
    // CR LF, a lone CR and a lone LF each become one line break of the document.
    setPlainText(text);
}

int EditorControl::WindowTextLength() const
{
    const QTextDocument* doc = document();
    return doc->characterCount() - 1 + doc->blockCount() - 1;
}

int EditorControl::ToWindowOffset(int position) const
{
    const QTextDocument* doc = document();
    position = std::clamp(position, 0, doc->characterCount() - 1);
    return position + doc->findBlock(position).blockNumber();
}

int EditorControl::ToPosition(int windowOffset) const
{
    const QTextDocument* doc = document();
    if (windowOffset <= 0)
        return 0;
    // The last block whose first character lies at or before the offset.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (doc->findBlockByNumber(mid).position() + mid <= windowOffset)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const int inLine = windowOffset - (block.position() + lo);
    return block.position() + std::min(inLine, block.length() - 1);
}

QList<int> EditorControl::LineStartsEvery(int n) const
{
    const QTextDocument* doc = document();
    LineIndex& index = m_lineIndex;
    if (index.every != n || index.blockCount != doc->blockCount() || index.characterCount != doc->characterCount())
        index = {n, doc->blockCount(), doc->characterCount(), {}, false};
    if (!index.complete) {
        // Line b of the window text starts after b CR LF pairs, each one position longer than the
        // paragraph separator it stands for.
        index.starts.reserve(doc->blockCount() / n + 1);
        for (int b = int(index.starts.size()) * n; b < doc->blockCount(); b += n)
            index.starts.append(doc->findBlockByNumber(b).position() + b);
        index.complete = true;
    }
    return index.starts;
}

// Lines before the one where a change begins keep their starts. Typing inside a line moves the
// starts after it by the same amount; any other change drops them, to be read again.
void EditorControl::OnContentsChange(int position, int removed, int added)
{
    LineIndex& index = m_lineIndex;
    if (index.every == 0)
        return;
    const QTextDocument* doc = document();
    const int delta = added - removed;
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid() || doc->characterCount() != index.characterCount + delta) {
        index.every = 0;
        return;
    }
    const qsizetype firstMoved = block.blockNumber() / index.every + 1;
    if (doc->blockCount() == index.blockCount && doc->findBlock(position + added) == block) {
        for (qsizetype page = firstMoved; page < index.starts.size(); ++page)
            index.starts[page] += delta;
    } else if (firstMoved < index.starts.size()) {
        index.starts.resize(firstMoved);
        index.complete = false;
    } else {
        index.complete = false;
    }
    index.blockCount = doc->blockCount();
    index.characterCount = doc->characterCount();
}

void EditorControl::ReplaceSelection(const QString& text)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

// The margins belong to the control's white page, as the text area's own edges.
void EditorControl::SetSideMargins(int pixels)
{
    setViewportMargins(pixels, 0, pixels, 0);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void EditorControl::SetTextFont(const QFont& font)
{
    m_textFont = font;
    ApplyFont();
}

void EditorControl::SetZoomRatio(int numerator, int denominator)
{
    if (numerator == 0 && denominator == 0) {  // no zoom
        numerator = 100;
        denominator = 100;
    }
    if (numerator <= 0 || denominator <= 0)
        return;
    m_zoomNumerator = numerator;
    m_zoomDenominator = denominator;
    ApplyFont();
}

void EditorControl::ApplyFont()
{
    QFont shown = m_textFont;
    if (m_textFont.pointSizeF() > 0)
        shown.setPointSizeF(m_textFont.pointSizeF() * m_zoomNumerator / m_zoomDenominator);
    setFont(shown);
}

bool EditorControl::event(QEvent* event)
{
    return EditorSubclassProc(event) || QPlainTextEdit::event(event);
}

// Drags arrive at the viewport, which passes them on from here.
bool EditorControl::viewportEvent(QEvent* event)
{
    return EditorSubclassProc(event) || QPlainTextEdit::viewportEvent(event);
}

bool EditorControl::EditorSubclassProc(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Ctrl+V is always ours, also when nothing can be inserted.
        if (!IsPasteKey(static_cast<QKeyEvent*>(event)))
            return false;
        if (!isReadOnly())
            paste();
        event->accept();
        return true;
    case QEvent::DragEnter:
        // A file dropped on the editor is opened exactly as one dropped beside it, never
        // inserted as text.
        if (!m_dropTarget || DroppedFiles(static_cast<QDragEnterEvent*>(event)->mimeData()).isEmpty())
            return false;
        event->ignore();
        return true;
    default:
        return false;
    }
}

// Every paste lands here: clipboard text comes in clean, with CR LF line breaks, as one
// undoable step. Anything else is left to the control.
void EditorControl::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    CleanText(text);
    text = NormalizeLineBreaks(text);
    if (isReadOnly())
        return;
    ReplaceSelection(text);
    ensureCursorVisible();
}
