/*
 * Turns the different ways an open can fail into one OpenFailure and that into the Japanese
 * message shown to the user. Causes come from errno or from PDFium's error code; a failure can
 * also travel as a plain number through EncodeOpenFailure and DecodeOpenFailure. Codes without a
 * case of their own end as Unknown, which has a general sentence.
 */
#include "document/openfailure.h"

#include "pdfium/fpdf.h"
#include "res/strings.h"

#include <cerrno>

OpenFailure OpenFailureOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return OpenFailure::NotFound;
    case EACCES:
    case EPERM: return OpenFailure::NoPermission;
    case EISDIR:
    case ENXIO:
    case ENODEV: return OpenFailure::NotAFile;
    case EIO: return OpenFailure::ReadError;
    case EFBIG:
    case EOVERFLOW: return OpenFailure::TooLarge;
    default: return OpenFailure::Unknown;
    }
}

OpenFailure OpenFailureOfPdfium(unsigned long error, bool withPassword)
{
    switch (error) {
    case FPDF_ERR_FILE:
    case FPDF_ERR_FORMAT: return OpenFailure::NotPdf;
    // PDFium gives the same code for a missing and a wrong password; only whether one was supplied
    // tells them apart.
    case FPDF_ERR_PASSWORD: return withPassword ? OpenFailure::WrongPassword : OpenFailure::Password;
    case FPDF_ERR_SECURITY: return OpenFailure::Security;
    default: return OpenFailure::Unknown;
    }
}

quint32 EncodeOpenFailure(OpenFailure failure)
{
    return quint32(failure);
}

OpenFailure DecodeOpenFailure(quint32 value)
{
    // The check takes Unconfined as the highest value: an enumerator placed above it would decode
    // as Unknown.
    return value <= quint32(OpenFailure::Unconfined) ? OpenFailure(value) : OpenFailure::Unknown;
}

QString OpenFailureReason(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::NotFound: return QStringLiteral("ファイルが見つかりません。");
    case OpenFailure::NoPermission: return QStringLiteral("読み取る権限がありません。");
    case OpenFailure::NotAFile: return QStringLiteral("通常のファイルではありません。");
    case OpenFailure::Empty: return QStringLiteral("ファイルが空です。");
    case OpenFailure::ReadError: return QStringLiteral("ファイルを読み取れませんでした。");
    case OpenFailure::NotPdf: return QStringLiteral("PDFファイルではないか、壊れています。");
    case OpenFailure::Password: return QStringLiteral("パスワードで保護されています。");
    case OpenFailure::WrongPassword: return QStringLiteral("パスワードが違います。");
    case OpenFailure::Security: return QStringLiteral("このPDFの暗号化には対応していません。");
    case OpenFailure::TooLarge: return QStringLiteral("ファイルが大きすぎます。");
    case OpenFailure::Limits: return QStringLiteral("読み込みが時間かメモリの上限を超えました。");
    case OpenFailure::Unconfined:
        return QStringLiteral("このシステムでは読み込むプロセスをサンドボックスに入れられません（seccompが使えません）。");
    // Leaves the switch for the general sentence below, which a value outside the enumerators gets
    // too.
    case OpenFailure::Unknown: break;
    }
    return QStringLiteral("読み込み中にエラーが発生しました。");
}

QString OpenFailedMessage(OpenFailure failure)
{
    // Unconfined has a first line of its own; the reason follows on the second line in either
    // case.
    const QStringView first = failure == OpenFailure::Unconfined ? kUnsafeOpenFailedText : kOpenFailedText;
    return first.toString() + QLatin1Char('\n') + OpenFailureReason(failure);
}
