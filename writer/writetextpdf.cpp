#include "writer/writetextpdf.h"

#include "document/attachment.h"
#include "pdfium/scoped.h"
#include "writer/fonttextmeasure.h"
#include "writer/pdfmemorywriter.h"
#include "writer/replacefile.h"
#include "writer/sharedresources.h"
#include "writer/textlayout.h"
#include "writer/textpages.h"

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

int PageCount(const QByteArray& pdf)
{
    ScopedPdfDocument document(FPDF_LoadMemDocument64(pdf.constData(), size_t(pdf.size()), nullptr));
    return document ? FPDF_GetPageCount(document.get()) : -1;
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
    QByteArray fontBytes;  // declared first: the measure reads it until it is gone
    ScopedPdfDocument document(FPDF_CreateNewDocument());
    if (!document)
        return WriteResult::Failed;
    switch (ReadFontFile(font.path, fontBytes)) {
    case FontRead::Missing: return WriteResult::FontMissing;
    case FontRead::Empty: return WriteResult::Failed;
    case FontRead::Read: break;
    }
    if (!CanLoadTextFont(fontBytes))
        return WriteResult::FontNotLoadable;

    std::optional<FontTextMeasure> measure;
    if (a4Layout) {
        measure.emplace(fontBytes, dpi);
        if (!measure->IsValid())
            return WriteResult::Failed;
    }
    const QStringList lines = LayoutLines(text, measure ? &*measure : nullptr);
    if (!BuildTextPages(document.get(), fontBytes, lines))
        return WriteResult::Failed;
    if (!WriteEditTextAttachment(document.get(), text))
        return WriteResult::Failed;
    PdfMemoryWriter writer;
    if (!FPDF_SaveAsCopy(document.get(), &writer, FPDF_NO_INCREMENTAL))
        return WriteResult::Failed;
    pdf = writer.bytes;
    // Pages built in runs bring one copy of the font each; the file keeps the first. A merged file
    // that PDFium does not read back with every page is not used.
    QByteArray merged;
    if (MergeDuplicateResources(pdf, merged) && PageCount(merged) == FPDF_GetPageCount(document.get()))
        pdf = merged;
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
