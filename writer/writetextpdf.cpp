#include "writer/writetextpdf.h"

#include "document/attachment.h"
#include "pdfium/scoped.h"
#include "writer/fonttextmeasure.h"
#include "writer/glyphcoverage.h"
#include "writer/pagetextmeasure.h"
#include "writer/pdfmemorywriter.h"
#include "writer/replacefile.h"
#include "writer/sharedresources.h"
#include "writer/textlayout.h"
#include "writer/textpages.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace {

const QString kIpaMinchoPath = QStringLiteral("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf");
const QString kSystemMinchoPath = QStringLiteral("/usr/share/fonts/truetype/fonts-japanese-mincho.ttf");
// By the makers of IPA Mincho and in its design, with glyphs for some 58,000 characters, those
// beyond the Basic Multilingual Plane among them; TrueType outlines, cut and embedded as the
// main font is.
const QString kIpaMjMinchoPath = QStringLiteral("/usr/share/fonts/truetype/ipamj/ipamjm.ttf");
const QString kIpaGothicPath = QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");

enum class FontRead { Read, Missing, Empty };

FontRead ReadFontFile(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FontRead::Missing;
    bytes = file.readAll();
    return bytes.isEmpty() ? FontRead::Empty : FontRead::Read;
}

// Every embedded file's name and bytes, in order; nothing when one cannot be read.
std::optional<QList<QByteArray>> Attachments(FPDF_DOCUMENT document)
{
    QList<QByteArray> files;
    const int count = FPDFDoc_GetAttachmentCount(document);
    for (int i = 0; i < count; ++i) {
        FPDF_ATTACHMENT attachment = FPDFDoc_GetAttachment(document, i);
        if (!attachment)
            return std::nullopt;
        QByteArray name(qsizetype(FPDFAttachment_GetName(attachment, nullptr, 0)), '\0');
        FPDFAttachment_GetName(attachment, reinterpret_cast<FPDF_WCHAR*>(name.data()), static_cast<unsigned long>(name.size()));
        unsigned long size = 0;
        if (!FPDFAttachment_GetFile(attachment, nullptr, 0, &size))
            return std::nullopt;
        QByteArray bytes(qsizetype(size), '\0');
        unsigned long written = 0;
        if (!FPDFAttachment_GetFile(attachment, bytes.data(), size, &written) || written != size)
            return std::nullopt;
        files.append(name);
        files.append(bytes);
    }
    return files;
}

// The characters PDFium reads from a page; one that cannot be read gives a value no page's text has.
QList<uint> PageText(FPDF_DOCUMENT document, int index)
{
    ScopedPdfPage page(FPDF_LoadPage(document, index));
    ScopedPdfTextPage textPage(page ? FPDFText_LoadPage(page.get()) : nullptr);
    const int count = textPage ? FPDFText_CountChars(textPage.get()) : -1;
    if (count < 0)
        return {0xFFFFFFFF};
    QList<uint> text(count);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = FPDFText_GetUnicode(textPage.get(), int(i));
    return text;
}

}  // namespace

bool PdfsReadAlike(const QByteArray& first, const QByteArray& second, const WriteProgress& progress, int pageStep)
{
    ScopedPdfDocument a(FPDF_LoadMemDocument64(first.constData(), size_t(first.size()), nullptr));
    ScopedPdfDocument b(FPDF_LoadMemDocument64(second.constData(), size_t(second.size()), nullptr));
    if (!a || !b)
        return false;
    const int count = FPDF_GetPageCount(b.get());
    if (FPDF_GetPageCount(a.get()) != count)
        return false;
    const std::optional<QList<QByteArray>> files = Attachments(a.get());
    if (!files || files != Attachments(b.get()))
        return false;
    const auto sameText = [&](int p) {
        const bool same = PageText(a.get(), p) == PageText(b.get(), p);
        if (progress)
            progress(p + 1, count);
        return same;
    };
    pageStep = qMax(1, pageStep);
    for (int p = 0; p < count; p += pageStep) {
        if (!sameText(p))
            return false;
    }
    return count == 0 || (count - 1) % pageStep == 0 || sameText(count - 1);
}

FallbackGlyphs ReadFallbackGlyphs(const QByteArray& fontBytes, const QString& fallbackPath, const QString& text)
{
    const QString missing = MissingCharacters(fontBytes, text);
    FallbackGlyphs fallback;
    if (missing.isEmpty() || fallbackPath.isEmpty() || ReadFontFile(fallbackPath, fallback.bytes) != FontRead::Read)
        return {};
    const QList<uint> lacking = MissingCharacters(fallback.bytes, missing).toUcs4();
    const QSet<uint> lackingSet(lacking.cbegin(), lacking.cend());
    for (const uint c : missing.toUcs4()) {
        if (!lackingSet.contains(c))
            fallback.characters += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }
    return fallback.characters.isEmpty() ? FallbackGlyphs{} : fallback;
}

WriterFont MinchoFont()
{
    if (!QFileInfo::exists(kIpaMinchoPath) && QFileInfo::exists(kSystemMinchoPath))
        return {kSystemMinchoPath, QStringLiteral("明朝"), kIpaMjMinchoPath};
    return {kIpaMinchoPath, QStringLiteral("IPA明朝"), kIpaMjMinchoPath};
}

WriterFont GothicFont()
{
    return {QFileInfo::exists(kIpaGothicPath) ? kIpaGothicPath : QString(), QStringLiteral("IPAゴシック")};
}

WriteResult BuildTextPdf(const QString& text, bool a4Layout, int dpi, const WriterFont& font, QByteArray& pdf,
                         const WriteProgress& progress, int* pageCount)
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

    const FallbackGlyphs fallback = ReadFallbackGlyphs(fontBytes, font.fallbackPath, text);
    QStringList lines;
    if (a4Layout) {
        const FontTextMeasure measure(fontBytes, dpi, fallback.bytes);
        if (!measure.IsValid())
            return WriteResult::Failed;
        lines = LayoutLines(text, &measure);
    } else {
        // A line that would run past the page's edge continues on the next lines.
        lines = PageLines(text, PageTextMeasure(fontBytes, fallback.bytes, fallback.characters), kPageRoom);
    }
    if (!BuildTextPages(document.get(), fontBytes, lines, kPagesPerRun, progress, fallback))
        return WriteResult::Failed;
    const int pages = LayoutPageCount(lines.size());
    if (pageCount)
        *pageCount = pages;
    const auto allBuilt = [&] {
        if (progress)
            progress(pages, pages);
    };
    if (!WriteEditTextAttachment(document.get(), text))
        return WriteResult::Failed;
    allBuilt();
    PdfMemoryWriter writer;
    if (!FPDF_SaveAsCopy(document.get(), &writer, FPDF_NO_INCREMENTAL))
        return WriteResult::Failed;
    pdf = writer.bytes;
    document.reset();
    allBuilt();
    // Pages built in runs bring one copy of the font each; the file keeps the first. Merging
    // changes only font and graphics-state references, so a merged file that PDFium does not read
    // back as the unmerged one was merged wrongly and is not used. The pages of a run share their
    // resources, so the first page of each run (and the last page) are read: reading every page
    // would double the time of a long save.
    QByteArray merged;
    if (MergeDuplicateResources(pdf, merged) && PdfsReadAlike(merged, pdf, [&](int, int) { allBuilt(); }, kPagesPerRun))
        pdf = merged;
    return WriteResult::Written;
}

WriteResult WriteTextPdf(const QString& text, const QString& path, bool a4Layout, int dpi, const WriterFont& font,
                         const WriteProgress& progress, int* writeError)
{
    if (writeError)
        *writeError = 0;
    QByteArray pdf;
    const WriteResult result = BuildTextPdf(text, a4Layout, dpi, font, pdf, progress);
    if (result != WriteResult::Written)
        return result;
    return ReplaceFileContents(path, pdf, writeError) ? WriteResult::Written : WriteResult::Failed;
}

QString FontFailureMessage(WriteResult result, const WriterFont& font)
{
    switch (result) {
    case WriteResult::FontMissing: return QFileInfo(font.path).fileName() + QStringLiteral("が見つかりません。");
    case WriteResult::FontNotLoadable: return font.name + QStringLiteral("フォントをPDFに読み込めません。");
    default: return {};
    }
}
