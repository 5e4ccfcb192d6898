/*
 * Turns the errno of a failed save into a Japanese sentence for the user and sets it under a
 * caller's headline.
 */
#include "writer/savefailure.h"

#include <cerrno>

QString SaveFailureReason(int error)
{
    switch (error) {
    case 0: return QStringLiteral("PDFを作成できませんでした。");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("ディスクの空きが足りません。");
    case EACCES:
    case EPERM: return QStringLiteral("書き込む権限がありません。");
    case EROFS: return QStringLiteral("読み取り専用の場所には保存できません。");
    // A missing part of the path, a part that is no folder and a loop of symbolic links all mean
    // the path cannot be resolved.
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return QStringLiteral("保存先が見つかりません。");
    case EISDIR: return QStringLiteral("同じ名前のフォルダーがあります。");
    case ENAMETOOLONG: return QStringLiteral("ファイル名が長すぎます。");
    case EFBIG: return QStringLiteral("ファイルが大きすぎて書き込めません。");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("保存先のファイルが使用中です。");
    case EIO: return QStringLiteral("ディスクへの書き込みでエラーが発生しました。");
    // An errno not listed above still gets a general sentence, so the message's second line is
    // never empty.
    default: return QStringLiteral("書き込み中にエラーが発生しました。");
    }
}

QString SaveFailedMessage(QStringView firstLine, int error)
{
    return firstLine.toString() + QLatin1Char('\n') + SaveFailureReason(error);
}
