// ヘルプ > Korvatelleについて: the version and the libraries the program is built on, with their
// licences.
#include "app/korvatelledlg.h"
#include "contentedit/qpdfbytes.h"
#include "ocr/tessdata.h"
#include "platform/platform.h"

#include <QtGlobal>

void CKorvatelleDlg::OnHelpAbout()
{
    // KORVATELLE_VERSION has to be a string literal macro, since QStringLiteral builds its data at
    // compile time. qVersion() names the Qt loaded at run time, which can differ from the one
    // compiled against. The qpdf and Tesseract versions come from calls too; the remaining rows
    // are fixed text, to be edited by hand when a library or its licence changes.
    const Platform::InfoRows rows = {
        {QStringLiteral("Korvatelle"), QStringLiteral("バージョン %1\nPDFの文字を編集するデスクトップアプリケーション").arg(QStringLiteral(KORVATELLE_VERSION))},
        {QStringLiteral("PDFium"), QStringLiteral("PDFの読み込みと描画。BSD 3-Clause License (一部 Apache License 2.0)")},
        {QStringLiteral("Qt"), QStringLiteral("%1。ウィンドウと画面表示。GNU LGPL v3").arg(QLatin1String(qVersion()))},
        {QStringLiteral("qpdf"), QStringLiteral("%1。元のレイアウトで保存するPDFの読み書き。Apache License 2.0")
                                     .arg(QpdfVersion())},
        {QStringLiteral("Tesseract"), QStringLiteral("%1。文字認識。Apache License 2.0").arg(RecognitionEngineVersion())},
        {QStringLiteral("HarfBuzz"), QStringLiteral("保存するフォントの切り出し。MIT License")},
        {QStringLiteral("FreeType"), QStringLiteral("フォントの読み込み。FreeType License")},
        {QStringLiteral("IPA明朝・IPAmj明朝"), QStringLiteral("編集画面と保存するPDFの書体。IPAフォントライセンス v1.0")},
    };
    m_platform.ShowInformation(this, QStringLiteral("Korvatelleについて"), rows);
}
