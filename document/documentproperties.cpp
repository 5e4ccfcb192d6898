#include "document/documentproperties.h"

#include "document/attachment.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"

#include <QDataStream>
#include <QIODevice>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace {

constexpr quint32 kFormat = 1;
constexpr unsigned long kMaxMetaBytes = 1 << 20;
constexpr double kSameSize = 0.5;  // points: sizes closer than this are one size
constexpr int kMaxFormDepth = 16;  // nested forms beyond this are not looked into

QString MetaText(FPDF_DOCUMENT document, const char* tag)
{
    const unsigned long bytes = FPDF_GetMetaText(document, tag, nullptr, 0);
    if (bytes <= 2 || bytes > kMaxMetaBytes)
        return {};
    std::vector<FPDF_WCHAR> buffer((bytes + 1) / 2, 0);
    if (FPDF_GetMetaText(document, tag, buffer.data(), bytes) != bytes)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(bytes / 2 - 1));
}

void AddFont(FPDF_FONT font, QList<DocumentProperties::Font>& fonts)
{
    if (!font)
        return;
    const DocumentProperties::Font entry{QString::fromUtf8(pdfium::BaseFontName(font)), FPDFFont_GetIsEmbedded(font) == 1};
    if (!fonts.contains(entry))
        fonts.append(entry);
}

void AddFonts(FPDF_PAGEOBJECT object, QList<DocumentProperties::Font>& fonts, int depth)
{
    const int type = FPDFPageObj_GetType(object);
    if (type == FPDF_PAGEOBJ_TEXT) {
        AddFont(FPDFTextObj_GetFont(object), fonts);  // the document's font, not ours to close
    } else if (type == FPDF_PAGEOBJ_FORM && depth < kMaxFormDepth) {
        const int count = FPDFFormObj_CountObjects(object);
        for (int i = 0; i < count; ++i)
            AddFonts(FPDFFormObj_GetObject(object, static_cast<unsigned long>(i)), fonts, depth + 1);
    }
}

}  // namespace

DocumentProperties ReadDocumentProperties(FPDF_DOCUMENT document)
{
    DocumentProperties p;
    FPDF_GetFileVersion(document, &p.pdfVersion);
    p.pageCount = FPDF_GetPageCount(document);
    for (int page = 0; page < p.pageCount; ++page) {
        double width = 0;
        double height = 0;
        if (!FPDF_GetPageSizeByIndex(document, page, &width, &height))
            continue;
        if (p.firstPageSize.isEmpty())
            p.firstPageSize = QSizeF(width, height);
        else if (std::abs(width - p.firstPageSize.width()) > kSameSize || std::abs(height - p.firstPageSize.height()) > kSameSize)
            p.pageSizesDiffer = true;
    }
    p.title = MetaText(document, "Title");
    p.author = MetaText(document, "Author");
    p.creator = MetaText(document, "Creator");
    p.producer = MetaText(document, "Producer");
    p.created = MetaText(document, "CreationDate");
    p.modified = MetaText(document, "ModDate");
    for (; p.fontPagesRead < p.pageCount && p.fontPagesRead < kPropertiesFontPages; ++p.fontPagesRead) {
        const ScopedPdfPage page(FPDF_LoadPage(document, p.fontPagesRead));
        if (!page)
            continue;
        const int count = FPDFPage_CountObjects(page.get());
        for (int i = 0; i < count; ++i)
            AddFonts(FPDFPage_GetObject(page.get(), i), p.fonts, 0);
    }
    p.securityRevision = FPDF_GetSecurityHandlerRevision(document);
    p.permissions = quint32(FPDF_GetDocPermissions(document));
    p.editText = HasEditTextAttachment(document);
    p.layoutMark = HasLayoutSaveMark(document);
    return p;
}

QByteArray EncodeProperties(const DocumentProperties& p)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kFormat << qint32(p.pdfVersion) << qint32(p.pageCount) << p.firstPageSize << p.pageSizesDiffer << p.title
        << p.author << p.creator << p.producer << p.created << p.modified << qint32(p.fonts.size());
    for (const DocumentProperties::Font& font : p.fonts)
        out << font.name << font.embedded;
    out << qint32(p.fontPagesRead) << qint32(p.securityRevision) << p.permissions << p.editText << p.layoutMark;
    return bytes;
}

bool DecodeProperties(const QByteArray& bytes, DocumentProperties& p)
{
    QDataStream in(bytes);
    quint32 format = 0;
    qint32 version = 0, pages = 0, fonts = 0, fontPages = 0, revision = 0;
    DocumentProperties read;
    in >> format;
    if (format != kFormat)
        return false;
    in >> version >> pages >> read.firstPageSize >> read.pageSizesDiffer >> read.title >> read.author >> read.creator
        >> read.producer >> read.created >> read.modified >> fonts;
    if (in.status() != QDataStream::Ok || fonts < 0 || fonts > bytes.size())
        return false;
    for (qint32 i = 0; i < fonts; ++i) {
        DocumentProperties::Font font;
        in >> font.name >> font.embedded;
        read.fonts.append(font);
    }
    in >> fontPages >> revision >> read.permissions >> read.editText >> read.layoutMark;
    if (in.status() != QDataStream::Ok)
        return false;
    read.pdfVersion = version;
    read.pageCount = pages;
    read.fontPagesRead = fontPages;
    read.securityRevision = revision;
    p = read;
    return true;
}

QString FormatPdfDate(const QString& date)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?(?:([Zz])|([+-])(\d{2})'?(\d{2})?'?)?$)"));
    const QRegularExpressionMatch m = pattern.match(date.trimmed());
    if (!m.hasMatch())
        return date;
    const auto part = [&m](int i, const char* absent) {
        return m.captured(i).isEmpty() ? QString::fromLatin1(absent) : m.captured(i);
    };
    QString text = QStringLiteral("%1-%2-%3 %4:%5:%6")
                       .arg(m.captured(1), part(2, "01"), part(3, "01"), part(4, "00"), part(5, "00"), part(6, "00"));
    if (!m.captured(7).isEmpty())
        text += QStringLiteral(" UTC");
    else if (!m.captured(8).isEmpty())
        text += QStringLiteral(" %1%2:%3").arg(m.captured(8), m.captured(9), part(10, "00"));
    return text;
}
