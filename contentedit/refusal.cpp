/*
 * Turns a page's refusal reason into the Japanese message for the user; PageRefusal::None gives an
 * empty string, so emptiness means nothing was refused.
 */
#include "contentedit/refusal.h"

QString RefusalText(PageRefusal reason)
{
    // With no default case, a compiler can warn when a new reason lacks its message; a value
    // outside the enumerators falls through to the empty string.
    switch (reason) {
    case PageRefusal::None:
        return {};
    case PageRefusal::Unplaced:
        return QStringLiteral("文字の位置が分からない");
    case PageRefusal::Mapping:
        return QStringLiteral("文字と描画命令の対応が取れない");
    case PageRefusal::Encoding:
        return QStringLiteral("対応していない文字コードのフォント");
    case PageRefusal::Room:
        return QStringLiteral("文字が収まらない");
    case PageRefusal::Font:
        return QStringLiteral("新しい文字を描けるフォントがない");
    case PageRefusal::Outside:
        return QStringLiteral("文字がページからはみ出す");
    case PageRefusal::TextDiffers:
        return QStringLiteral("保存後の文字が編集と合わない");
    case PageRefusal::LookDiffers:
        return QStringLiteral("編集した箇所の外で見た目が変わる");
    case PageRefusal::FieldValue:
        return QStringLiteral("フォームの欄に入れられない値");
    }
    return {};
}
