#include "editor/editorcontrol.h"

#include <QScrollBar>

EditorControl::EditorControl(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorControl::VerticalScroll);
}

QString EditorControl::WindowText() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void EditorControl::SetWindowText(const QString& text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(plain);
}

void EditorControl::SetSideMargins(int pixels)
{
    setViewportMargins(pixels, 0, pixels, 0);
}

void EditorControl::SetZoomRatio(int numerator, int denominator)
{
    constexpr double kBasePoints = 12.0;
    if (numerator <= 0 || denominator <= 0)
        return;
    QFont zoomed = font();
    zoomed.setPointSizeF(kBasePoints * numerator / denominator);
    setFont(zoomed);
}
