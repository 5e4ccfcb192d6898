#include "editor/editorcontrol.h"

#include "document/cleantext.h"
#include "editor/droppedfiles.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {

// The document keeps a line break as one paragraph separator.
constexpr char16_t kBreak = QChar::ParagraphSeparator;

// Units the document would take for structure (line and paragraph separators, frame marks) and
// so show as a line break the window text does not have. Each is kept as a stand-in character
// whose format remembers the unit: one position, as in the window text, and shown as a mark.
constexpr char16_t kStandIn = 0xFFFD;
constexpr int kOriginalUnit = QTextFormat::UserProperty + 1;

bool IsStructureUnit(char16_t u)
{
    return u == QChar::LineSeparator || u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1;
}

bool HasStructureUnit(QStringView text)
{
    for (const QChar c : text) {
        if (IsStructureUnit(c.unicode()))
            return true;
    }
    return false;
}

// Typed or composed line and paragraph separators are line breaks; frame marks cannot be typed.
QString TypedBreaksAsLineFeeds(QString text)
{
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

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

QString EditorControl::WindowText() const
{
    return TextBetween(0, document()->characterCount() - 1, u"\r\n");
}

// Built from the raw text: the plain-text export would turn no-break spaces into spaces.
QString EditorControl::TextBetween(int from, int to, QStringView lineBreak) const
{
    const QTextDocument* doc = document();
    const QString raw = doc->toRawText();
    from = std::clamp(from, 0, int(raw.size()));
    to = std::clamp(to, from, int(raw.size()));
    // Stand-ins by position, read from the formats only when the text holds the stand-in unit.
    QList<std::pair<int, char16_t>> originals;
    if (QStringView(raw).mid(from, to - from).contains(QChar(kStandIn))) {
        for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QVariant unit = fragment.charFormat().property(kOriginalUnit);
                if (!unit.isValid())
                    continue;
                for (int p = fragment.position(); p < fragment.position() + fragment.length(); ++p) {
                    if (p >= from && p < to && raw.at(p) == QChar(kStandIn))
                        originals.append({p, char16_t(unit.toUInt())});
                }
            }
        }
    }
    QString text;
    text.reserve(to - from + doc->blockCount());
    auto original = originals.cbegin();
    qsizetype start = from;
    auto flush = [&](qsizetype end) {
        for (; original != originals.cend() && original->first < end; ++original) {
            text.append(QStringView(raw).mid(start, original->first - start));
            text.append(QChar(original->second));
            start = original->first + 1;
        }
        text.append(QStringView(raw).mid(start, end - start));
    };
    for (qsizetype at = raw.indexOf(QChar(kBreak), from); at >= 0 && at < to; at = raw.indexOf(QChar(kBreak), at + 1)) {
        flush(at);
        text.append(lineBreak);
        start = at + 1;
    }
    flush(to);
    return text;
}

QString EditorControl::LineText(const QTextBlock& block)
{
    QString text = block.text();
    if (!text.contains(QChar(kStandIn)))
        return text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QVariant unit = fragment.charFormat().property(kOriginalUnit);
        if (!unit.isValid())
            continue;
        const int end = fragment.position() + fragment.length() - block.position();
        for (int i = fragment.position() - block.position(); i < end && i < text.size(); ++i) {
            if (text.at(i) == QChar(kStandIn))
                text[i] = QChar(char16_t(unit.toUInt()));
        }
    }
    return text;
}

QString EditorControl::SelectedWindowText() const
{
    const QTextCursor cursor = textCursor();
    return TextBetween(cursor.selectionStart(), cursor.selectionEnd(), u"\r\n");
}

void EditorControl::SetWindowText(const QString& text)
{
    // The new text takes the cursor's format: left on a stand-in of the old text, it would make
    // every U+FFFD of the new one read back as that stand-in's unit.
    setCurrentCharFormat(QTextCharFormat());
    // CR LF, a lone CR and a lone LF each become one line break of the document.
    if (!HasStructureUnit(text)) {
        setPlainText(text);
        return;
    }
    setPlainText(QString());
    QTextDocument* doc = document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);  // a new text, as setPlainText starts one
    QTextCursor cursor(doc);
    InsertWindowText(cursor, text);
    doc->setUndoRedoEnabled(undo);
    cursor.setPosition(0);
    setTextCursor(cursor);
}

// Inserts a window-form text at the cursor: line breaks become the document's, structure units
// stand-ins, and nothing takes over the format of the character before the cursor.
void EditorControl::InsertWindowText(QTextCursor& cursor, const QString& text)
{
    const QTextCharFormat plain;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (!IsStructureUnit(u))
            continue;
        if (i > start)
            cursor.insertText(text.mid(start, i - start), plain);
        QTextCharFormat standIn;
        standIn.setProperty(kOriginalUnit, uint(u));
        cursor.insertText(QString(QChar(kStandIn)), standIn);
        start = i + 1;
    }
    if (start < text.size() || text.isEmpty())
        cursor.insertText(text.mid(start), plain);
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
    if (!m_composing)
        m_contentChanged = true;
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
    InsertWindowText(cursor, text);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

bool EditorControl::TakeContentChange()
{
    return std::exchange(m_contentChanged, false);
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

void EditorControl::keyPressEvent(QKeyEvent* event)
{
    // A typed stand-in character must not take over the format of a stand-in before it.
    if (event->text().contains(QChar(kStandIn)) && !isReadOnly()) {
        ReplaceSelection(event->text());
        event->accept();
        return;
    }
    // Shift+Enter, or a typed separator, breaks the line as Enter does.
    if (event->matches(QKeySequence::InsertLineSeparator) || (!event->text().isEmpty() && HasStructureUnit(event->text()))) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), event->isAutoRepeat());
        QPlainTextEdit::keyPressEvent(&enter);
        event->setAccepted(enter.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// A composition shows pre-edit text inside the line without it being part of the text; only a
// commit (or the replacement or removal that comes with one) changes the text.
void EditorControl::inputMethodEvent(QInputMethodEvent* event)
{
    const bool edits = !event->commitString().isEmpty() || event->replacementLength() > 0 || textCursor().hasSelection();
    m_composing = !edits;
    if (HasStructureUnit(event->commitString())) {
        QInputMethodEvent committed(event->preeditString(), event->attributes());
        committed.setCommitString(TypedBreaksAsLineFeeds(event->commitString()), event->replacementStart(),
                                  event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&committed);
        event->setAccepted(committed.isAccepted());
    } else {
        QPlainTextEdit::inputMethodEvent(event);
    }
    m_composing = false;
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

// Copied and dragged text is the window text's, with the platform's line feeds.
QMimeData* EditorControl::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd(), u"\n"));
    return data;
}

