#include "writer/writetextpdf.h"

#include "document/attachment.h"
#include "document/pageindex.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"
#include "writer/fonttextmeasure.h"
#include "writer/pdfmemorywriter.h"
#include "writer/replacefile.h"
#include "writer/textlayout.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const QString kIpaMinchoPath = QStringLiteral("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf");
const QString kSystemMinchoPath = QStringLiteral("/usr/share/fonts/truetype/fonts-japanese-mincho.ttf");

enum class FontRead { Read, Missing, Empty };

FontRead ReadFontFile(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FontRead::Missing;
    bytes = file.readAll();
    return bytes.isEmpty() ? FontRead::Empty : FontRead::Read;
}

// Sets the lines of one page; an empty line keeps its slot but gets no text object.
bool FillPage(FPDF_DOCUMENT document, FPDF_FONT font, FPDF_PAGE page, const QStringList& lines, qsizetype first,
              qsizetype count)
{
    for (qsizetype k = 0; k < count; ++k) {
        const QString& line = lines.at(first + k);
        if (line.isEmpty())
            continue;
        ScopedPdfPageObject object(FPDFPageObj_CreateTextObj(document, font, kFontSize));
        if (!object)
            return false;
        const auto wide = pdfium::ToWide(line);
        if (!FPDFText_SetText(object.get(), wide.data()))
            return false;
        FPDFPageObj_SetFillColor(object.get(), 0, 0, 0, 255);
        FPDFPageObj_Transform(object.get(), 1, 0, 0, 1, kLeftMargin, LineBaseline(int(k) + 1));
        FPDFPage_InsertObject(page, object.release());
    }
    return true;
}

// Each content generation walks the whole object graph of the document once (PDFium checks which
// objects are shared before it rewrites a page), so building grows with the square of the page
// count. No order or grouping of the public calls avoids it: a page generated outside the
// document can only come in by import, which copies the embedded font with every call.
bool BuildPages(FPDF_DOCUMENT document, FPDF_FONT font, const QStringList& lines)
{
    const int pageCount = LayoutPageCount(lines.size());
    for (int p = 0; p < pageCount; ++p) {
        ScopedPdfPage page(FPDFPage_New(document, p, kPageWidth, kPageHeight));
        if (!page)
            return false;
        const qsizetype first = qsizetype(p) * kLinesPerPage;
        const qsizetype count = qMin<qsizetype>(kLinesPerPage, lines.size() - first);
        if (!FillPage(document, font, page.get(), lines, first, count))
            return false;
        if (!FPDFPage_GenerateContent(page.get()))
            return false;
    }
    return true;
}

}  // namespace

WriterFont MinchoFont()
{
    if (!QFileInfo::exists(kIpaMinchoPath) && QFileInfo::exists(kSystemMinchoPath))
        return {kSystemMinchoPath, QStringLiteral("明朝")};
    return {kIpaMinchoPath, QStringLiteral("IPA明朝")};
}

WriteResult BuildTextPdf(const QString& text, bool a4Layout, int dpi, const WriterFont& font, QByteArray& pdf)
{
    QByteArray fontBytes;  // declared first: PDFium and the measure read it until they are gone
    ScopedPdfDocument document(FPDF_CreateNewDocument());
    if (!document)
        return WriteResult::Failed;
    switch (ReadFontFile(font.path, fontBytes)) {
    case FontRead::Missing: return WriteResult::FontMissing;
    case FontRead::Empty: return WriteResult::Failed;
    case FontRead::Read: break;
    }
    ScopedPdfFont pdfFont(FPDFText_LoadFont(document.get(), reinterpret_cast<const uint8_t*>(fontBytes.constData()),
                                            uint32_t(fontBytes.size()), FPDF_FONT_TRUETYPE, 1));
    if (!pdfFont)
        return WriteResult::FontNotLoadable;

    std::optional<FontTextMeasure> measure;
    if (a4Layout) {
        measure.emplace(fontBytes, dpi);
        if (!measure->IsValid())
            return WriteResult::Failed;
    }
    const QStringList lines = LayoutLines(text, measure ? &*measure : nullptr);
    if (!BuildPages(document.get(), pdfFont.get(), lines))
        return WriteResult::Failed;
    if (!WriteEditTextAttachment(document.get(), text))
        return WriteResult::Failed;
    PdfMemoryWriter writer;
    if (!FPDF_SaveAsCopy(document.get(), &writer, FPDF_NO_INCREMENTAL))
        return WriteResult::Failed;
    pdf = writer.bytes;
    return WriteResult::Written;
}

WriteResult WriteTextPdf(const QString& text, const QString& path, bool a4Layout, int dpi, const WriterFont& font)
{
    QByteArray pdf;
    const WriteResult result = BuildTextPdf(text, a4Layout, dpi, font, pdf);
    if (result != WriteResult::Written)
        return result;
    return ReplaceFileContents(path, pdf) ? WriteResult::Written : WriteResult::Failed;
}

QString FontFailureMessage(WriteResult result, const WriterFont& font)
{
    switch (result) {
    case WriteResult::FontMissing: return QFileInfo(font.path).fileName() + QStringLiteral("が見つかりません。");
    case WriteResult::FontNotLoadable: return font.name + QStringLiteral("フォントをPDFに読み込めません。");
    default: return {};
    }
}
