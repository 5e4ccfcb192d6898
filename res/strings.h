// Message texts that the window and korvatelle-text both show.
#pragma once

#include <QStringView>

inline constexpr QStringView kOpenFailedText = u"PDFを開けませんでした。";
inline constexpr QStringView kUnsafeOpenFailedText = u"PDFを安全に開けませんでした。";
inline constexpr QStringView kSaveFailedText = u"PDF保存に失敗しました。";
inline constexpr QStringView kA4SaveFailedText = u"A4形式のPDF保存に失敗しました。";
