// ファイル > 文書のプロパティ: the file, its pages, its metadata, fonts and security, as the reading
// process finds them; the window parses nothing of the file itself.
#include "app/korvatelledlg.h"
#include "app/waitcursor.h"
#include "engine/propertiesworker.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {

const QString kPropertiesFailed = QStringLiteral("文書のプロパティを読み取れませんでした。");
const QString kNone = QStringLiteral("なし");

QString Or(const QString& value, const QString& absent = QStringLiteral("(なし)"))
{
    return value.isEmpty() ? absent : value;
}

QString FileSize(qint64 bytes)
{
    // The exact count is grouped the Japanese way whatever the user's locale: 1536 bytes give "1.5
    // KB (1,536 バイト)".
    const QString exact = QStringLiteral("%1 バイト").arg(QLocale(QLocale::Japanese, QLocale::Japan).toString(bytes));
    if (bytes < 1024)
        return exact;
    const double kb = bytes / 1024.0;
    const QString rounded = kb < 1024 ? QStringLiteral("%1 KB").arg(kb, 0, 'f', 1)
                                      : QStringLiteral("%1 MB").arg(kb / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 (%2)").arg(rounded, exact);
}

// Millimetres, with the paper's name where it is one of the common ones, upright or turned.
QString PageSize(QSizeF points, bool differ)
{
    // A point is 1/72 inch and an inch 25.4 mm, so 595 x 842 points come to about 209.9 x 297.0
    // mm.
    const double w = points.width() * 25.4 / 72.0;
    const double h = points.height() * 25.4 / 72.0;
    struct Paper {
        const char* name;
        double w, h;
    };
    // Upright sizes in millimetres; B4 and B5 are the JIS ones, which are larger than ISO's.
    static const Paper kPapers[] = {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210},
                                    {"B4", 257, 364}, {"B5", 182, 257}, {"レター", 215.9, 279.4}};
    QString name;
    for (const Paper& paper : kPapers) {
        // The 1.5 mm of play takes up sizes rounded to whole points. The papers differ from each
        // other by more than twice that on at least one side, so no page matches two of them, and
        // none is square enough to match both ways.
        const bool upright = std::abs(w - paper.w) < 1.5 && std::abs(h - paper.h) < 1.5;
        const bool turned = std::abs(w - paper.h) < 1.5 && std::abs(h - paper.w) < 1.5;
        if (upright || turned)
            name = QStringLiteral(" (%1%2)").arg(QString::fromUtf8(paper.name), turned ? QStringLiteral(" 横") : QString());
    }
    // The name brings its own leading space and brackets, so a size that matches no paper ends
    // plainly after "mm".
    QString text = QStringLiteral("%1 x %2 mm%3").arg(w, 0, 'f', 0).arg(h, 0, 'f', 0).arg(name);
    if (differ)
        text += QStringLiteral("、ページによって異なります");
    return text;
}

QString Fonts(const DocumentProperties& p)
{
    QStringList lines;
    // Both values go into a single arg() call, which replaces the markers in one pass; with
    // chained calls, a "%2" inside a font's name would be taken for the second marker.
    for (const DocumentProperties::Font& font : p.fonts)
        lines.append(QStringLiteral("%1 (%2)").arg(Or(font.name, QStringLiteral("名前なし")),
                                                   font.embedded ? QStringLiteral("埋め込み") : QStringLiteral("埋め込みなし")));
    if (lines.isEmpty())
        lines.append(QStringLiteral("(なし)"));
    // This line also follows "(なし)", which then means no font in the pages read, not in the whole
    // document.
    if (p.fontPagesRead < p.pageCount)
        lines.append(QStringLiteral("(最初の %1 ページから)").arg(p.fontPagesRead));
    return lines.join(QLatin1Char('\n'));
}

// The permission bits of the standard security handler (bit 3 = 1 << 2, ...).
QString Permissions(quint32 bits)
{
    struct Permission {
        const char* name;
        quint32 bit;
    };
    // Bits outside this table are not shown. With only 1 << 2 and 1 << 4 set, 印刷 and コピー read 可
    // and the other four 不可.
    static const Permission kPermissions[] = {{"印刷", 1u << 2},          {"内容の変更", 1u << 3},
                                              {"コピー", 1u << 4},        {"注釈", 1u << 5},
                                              {"フォーム入力", 1u << 8}, {"ページの組み立て", 1u << 10}};
    QStringList parts;
    for (const Permission& p : kPermissions)
        parts.append(QStringLiteral("%1: %2").arg(QString::fromUtf8(p.name), bits & p.bit ? QStringLiteral("可") : QStringLiteral("不可")));
    return parts.join(QStringLiteral("、"));
}

QString OwnText(const DocumentProperties& p)
{
    // Tested first, so a document with both the layout mark and edit text is described by the
    // mark.
    if (p.layoutMark)
        return QStringLiteral("あり (元のレイアウトで保存)");
    return p.editText ? QStringLiteral("あり") : kNone;
}

}  // namespace

void CKorvatelleDlg::OnFileProperties()
{
    if (!m_document || !m_documentFile)
        return;
    // The reading below runs the event loop, so this command could be entered again before it
    // returns; the flag it sets there ends such a call here.
    if (m_opening || m_saving)
        return;
    // After 元のレイアウトで保存 the window holds the file written: that is the one described.
    const PdfFile& shown = m_savedLayoutFile ? *m_savedLayoutFile : *m_documentFile;
    DocumentProperties p;
    bool read = false;
    {
        // The window repaints while it waits; closing it or dropping a file waits, as during an open.
        WaitCursor wait;
        // Set before the reading starts, because its callback may deliver events to the window at
        // once.
        m_opening = true;
        const ProcessLimits limits{m_readLimits.addressSpaceBytes, m_readLimits.cpuSeconds};
        // Each callback handles pending events for at most 50 ms. Key and mouse events are held
        // back, not dropped, and arrive once the normal loop runs again.
        read = RunPropertiesReading(shown.Descriptor(), m_documentPassword, limits, p, [] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        });
        // Cleared whether the reading succeeded or not; left set, it would block this command and
        // printing from then on. The block ends before either dialog opens, so the wait cursor
        // object is gone by then.
        m_opening = false;
    }
    if (!read) {
        m_platform.ShowWarning(this, kPropertiesFailed);
        return;
    }
    const QFileInfo file(m_filePath);
    // A negative revision stands for no encryption; the permission bits are then ignored and the
    // row says 制限なし.
    const bool encrypted = p.securityRevision >= 0;
    // Name and folder come from the window's path, the size from the file chosen above, the rest
    // from the reading. The version is held as tens and units: 17 shows as 1.7, and 0 or less as
    // 不明.
    Platform::InfoRows rows = {
        {QStringLiteral("ファイル名"), file.fileName()},
        {QStringLiteral("場所"), file.absolutePath()},
        {QStringLiteral("ファイルサイズ"), FileSize(shown.Size())},
        {QStringLiteral("ページ数"), QString::number(p.pageCount)},
        {QStringLiteral("ページサイズ"), p.firstPageSize.isEmpty() ? kNone : PageSize(p.firstPageSize, p.pageSizesDiffer)},
        {QStringLiteral("PDFバージョン"), p.pdfVersion > 0 ? QStringLiteral("%1.%2").arg(p.pdfVersion / 10).arg(p.pdfVersion % 10) : QStringLiteral("不明")},
        {QStringLiteral("タイトル"), Or(p.title)},
        {QStringLiteral("作成者"), Or(p.author)},
        {QStringLiteral("アプリケーション"), Or(p.creator)},
        {QStringLiteral("PDF変換"), Or(p.producer)},
        {QStringLiteral("作成日時"), Or(FormatPdfDate(p.created))},
        {QStringLiteral("更新日時"), Or(FormatPdfDate(p.modified))},
        {QStringLiteral("フォント"), Fonts(p)},
        {QStringLiteral("暗号化"), encrypted ? QStringLiteral("あり (標準セキュリティ、リビジョン %1)").arg(p.securityRevision) : kNone},
        {QStringLiteral("権限"), encrypted ? Permissions(p.permissions) : QStringLiteral("制限なし")},
        {QStringLiteral("Korvatelleのテキスト"), OwnText(p)},
    };
    m_platform.ShowInformation(this, QStringLiteral("文書のプロパティ"), rows);
}
