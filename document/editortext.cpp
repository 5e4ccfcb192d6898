#include "document/editortext.h"

#include "document/cleantext.h"

#include <QLocale>

QString EditorText(const QString& text)
{
    QString shown = NormalizeLineBreaks(text);
    CleanText(shown);
    return shown;
}

bool FitsEditor(const QString& editorText)
{
    if (editorText.size() > kEditorMaxUnits)
        return false;
    qsizetype lines = 1;
    qsizetype lineStart = 0;
    const char16_t* units = reinterpret_cast<const char16_t*>(editorText.constData());
    const auto lineFits = [&](qsizetype end) {
        if (end > lineStart && units[end - 1] == u'\r')
            --end;
        return end - lineStart <= kEditorMaxLineUnits;
    };
    for (qsizetype i = 0; i < editorText.size(); ++i) {
        if (units[i] != u'\n')
            continue;
        // The line that ends here is measured before the next one is counted. In "ab\r\ncd" the
        // feed at 3 closes a line of 2 units.
        if (!lineFits(i) || ++lines > kEditorMaxLines)
            return false;
        lineStart = i + 1;
    }
    // The last line has no feed to close it; empty text passes as one empty line.
    return lineFits(editorText.size());
}

namespace {

QString EditorLimits()
{
    const QLocale grouped(QLocale::English);  // 20,000,000
    return QStringLiteral("（編集できるのは %1 文字、%2 行、1 行 %3 文字までです。）")
        .arg(grouped.toString(kEditorMaxUnits), grouped.toString(kEditorMaxLines),
             grouped.toString(kEditorMaxLineUnits));
}

}  // namespace

QString TooLargeText()
{
    return QStringLiteral("PDFのテキストが大きすぎるため開けませんでした。\n") + EditorLimits();
}

QString TooLargeToSaveText()
{
    return QStringLiteral("テキストが大きすぎます。") + EditorLimits();
}
