/*
 * Takes keys and pasted text into a fixed array and paints one dot for each character. The first
 * m_length units are the text and the units after them are zero; appending, erasing and wiping all
 * keep it so. Each change of the text asks for a repaint, and painting reads only the units'
 * kinds, never showing them. Surrogate pairs are added, erased and counted as one character.
 */
#include "platform/passwordline.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstring>

namespace {

constexpr int kTextMargin = 4;  // pixels between the frame and the dots

}  // namespace

PasswordLine::PasswordLine(QWidget* parent) : QWidget(parent)
{
    // A plain QWidget takes no focus by default, and without it no key would arrive.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);  // an input method would show what is typed
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

PasswordLine::~PasswordLine()
{
    Wipe();
}

// The copy has to be made before the wipe; from then on it is the caller's to look after.
QString PasswordLine::TakeText()
{
    QString text(reinterpret_cast<const QChar*>(m_units.data()), m_length);
    Wipe();
    update();
    return text;
}

// Clears the whole array, not just the used part. explicit_bzero is used because a compiler may
// drop a plain memset on memory that is not read again, as in the destructor.
void PasswordLine::Wipe()
{
    ::explicit_bzero(m_units.data(), sizeof m_units);
    m_length = 0;
}

// Units beyond the buffer are dropped whole characters at a time, line breaks and controls never
// taken in.
void PasswordLine::Append(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        // A line break ends the input, so pasting "abc" and "def" on two lines takes "abc". With
        // 1023 units held, a pair would make 1025 and stops the loop, while a single unit still
        // fits.
        if (text[i] == u'\n' || text[i] == u'\r' || m_length + units > kMaxUnits)
            break;
        // Other controls, such as a tab, are skipped and the text after them is still taken.
        if (text[i].category() == QChar::Other_Control)
            continue;
        m_units[size_t(m_length++)] = text[i].unicode();
        if (pair)
            m_units[size_t(m_length++)] = text[++i].unicode();
    }
    update();
}

// Erases a surrogate pair as a whole: a letter followed by an emoji is 3 units, and one Backspace
// leaves 1. Half a pair left behind would be an invalid character.
void PasswordLine::EraseLast()
{
    if (m_length == 0)
        return;
    qsizetype erase = 1;
    if (m_length >= 2 && QChar::isLowSurrogate(m_units[size_t(m_length - 1)])
        && QChar::isHighSurrogate(m_units[size_t(m_length - 2)]))
        erase = 2;
    // The length shrinks first, so that the wipe below starts exactly at the erased units.
    m_length -= erase;
    ::explicit_bzero(m_units.data() + m_length, size_t(erase) * sizeof(char16_t));
    update();
}

// Keys the line has no use for (Enter, Escape, Tab) go on to the dialog.
void PasswordLine::keyPressEvent(QKeyEvent* event)
{
    // Tested before the text check, which would turn Ctrl+V away for its modifier.
    if (event->matches(QKeySequence::Paste)) {
        QString pasted = QGuiApplication::clipboard()->text();
        Append(pasted);
        pasted.fill(QChar(0));
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        EraseLast();
        return;
    }
    // Shift and Alt are let through, as they can be part of typing a character; Ctrl and Meta mark
    // shortcuts.
    const QString text = event->text();
    const bool printable = !text.isEmpty() && !text.at(0).isNull() && text.at(0).category() != QChar::Other_Control
        && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (!printable) {
        event->ignore();
        return;
    }
    Append(text);
}

void PasswordLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this)
                           .adjusted(kTextMargin, 0, -kTextMargin, 0);
    // Low surrogates are not counted, so a pair gets one dot: 4 units with one pair among them
    // give 3.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < m_length; ++i)
        characters += QChar::isLowSurrogate(m_units[size_t(i)]) ? 0 : 1;
    const QChar dot(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &frame, this));
    const QString dots(characters, dot);
    const QFontMetrics metrics = fontMetrics();
    // The end stays in view, as in a line edit whose cursor is at the end.
    const int width = metrics.horizontalAdvance(dots);
    // When the dots are too wide, x moves left of the area and the clip hides the start: width 150
    // in an area from 4 to 103 gives x = -47.
    const int x = width > area.width() ? area.right() - width : area.left();
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(x, area.top(), width + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, dots);
    if (hasFocus()) {
        // Once the dots overflow, the cursor would fall just outside the clip, so it is held at
        // the right edge.
        const int cursorX = qMin(x + width + 1, area.right());
        const int top = area.top() + (area.height() - metrics.height()) / 2;
        painter.drawLine(cursorX, top, cursorX, top + metrics.height());
    }
}

void PasswordLine::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The cursor is drawn only with focus, so gaining or losing it needs a repaint.
    update();
}

void PasswordLine::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

QSize PasswordLine::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    // Room for 17 times the width of an x plus both margins: at 8 pixels each, 136 + 8 = 144. The
    // style then adds its frame.
    const QSize text(metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kTextMargin, metrics.height() + 2);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, this);
}

// Same as the hint, so a layout does not squeeze the line below its preferred size.
QSize PasswordLine::minimumSizeHint() const
{
    return sizeHint();
}
