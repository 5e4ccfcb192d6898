#include "writer/textpages.h"

#include "document/pageindex.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"
#include "writer/fontsubset.h"
#include "writer/textlayout.h"

namespace {

// A font loaded into one document, with the bytes it was loaded from.
struct TextFont {
    QByteArray bytes;  // declared first: the font is closed before its bytes go
    ScopedPdfFont handle;
};

FPDF_FONT LoadTrueType(FPDF_DOCUMENT document, const QByteArray& bytes)
{
    return FPDFText_LoadFont(document, reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()),
                             FPDF_FONT_TRUETYPE, 1);
}

// The font cut down to the characters of a text, or the whole font when it cannot be cut, so
// that cutting never fails a save. PDFium refuses a font that maps no character, so the cut keeps
// the space even for a text without one.
QByteArray CutFont(const QByteArray& fontBytes, const QString& characters)
{
    QByteArray cut;
    return SubsetFont(fontBytes, characters + QLatin1Char(' '), cut) ? cut : fontBytes;
}

// The bytes loaded into document, or the whole font when PDFium refuses the cut.
TextFont LoadTextFont(FPDF_DOCUMENT document, const QByteArray& fontBytes, const QByteArray& cut)
{
    TextFont font;
    font.bytes = cut;
    font.handle.reset(LoadTrueType(document, font.bytes));
    if (font.handle || cut == fontBytes)
        return font;
    font.bytes = fontBytes;
    font.handle.reset(LoadTrueType(document, font.bytes));
    return font;
}

// Sets the lines of one page; an empty line keeps its slot but gets no text object. PDFium reads
// a line only up to its first NUL, and refuses a text that ends before it starts, so a line with
// nothing before its first NUL counts as empty (the attachment keeps the whole text).
bool FillPage(FPDF_DOCUMENT document, FPDF_FONT font, FPDF_PAGE page, const QStringList& lines, qsizetype first,
              qsizetype count)
{
    for (qsizetype k = 0; k < count; ++k) {
        const QString& line = lines.at(first + k);
        if (line.isEmpty() || line.front() == QChar(0))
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

// Counts the pages built for the progress callback.
struct PagesDone {
    const WriteProgress& progress;
    int count;
    int done = 0;

    void Add()
    {
        ++done;
        if (progress)
            progress(done, count);
    }
};

// Builds pageCount pages from lines[firstLine] on as the first pages of the empty document, in
// the font cut.
bool BuildRun(FPDF_DOCUMENT document, const QByteArray& fontBytes, const QByteArray& cut, const QStringList& lines,
              qsizetype firstLine, int pageCount, PagesDone& pagesDone)
{
    const TextFont font = LoadTextFont(document, fontBytes, cut);
    if (!font.handle)
        return false;
    for (int p = 0; p < pageCount; ++p) {
        ScopedPdfPage page(FPDFPage_New(document, p, kPageWidth, kPageHeight));
        if (!page)
            return false;
        const qsizetype first = firstLine + qsizetype(p) * kLinesPerPage;
        const qsizetype count = qMin<qsizetype>(kLinesPerPage, lines.size() - first);
        if (!FillPage(document, font.handle.get(), page.get(), lines, first, count))
            return false;
        if (!FPDFPage_GenerateContent(page.get()))
            return false;
        pagesDone.Add();
    }
    return true;
}

}  // namespace

bool CanLoadTextFont(const QByteArray& fontBytes)
{
    ScopedPdfDocument probe(FPDF_CreateNewDocument());
    return probe && LoadTextFont(probe.get(), fontBytes, CutFont(fontBytes, QString())).handle;
}

bool BuildTextPages(FPDF_DOCUMENT document, const QByteArray& fontBytes, const QStringList& lines, int pagesPerRun,
                    const WriteProgress& progress)
{
    pagesPerRun = qMax(1, pagesPerRun);
    const int pageCount = LayoutPageCount(lines.size());
    PagesDone pagesDone{progress, pageCount};
    // One cut for the whole text: every run carries the same font, so the copies that importing
    // makes are alike to the byte and the saved file keeps one of them.
    const QByteArray cut = CutFont(fontBytes, lines.join(QString()));
    // A font that cannot be cut would go whole into every run.
    if (pageCount <= pagesPerRun || cut == fontBytes)
        return BuildRun(document, fontBytes, cut, lines, 0, pageCount, pagesDone);
    // Each run is imported as a whole, so its pages share one copy of the font.
    for (int first = 0; first < pageCount; first += pagesPerRun) {
        ScopedPdfDocument run(FPDF_CreateNewDocument());
        if (!run)
            return false;
        const int count = qMin(pagesPerRun, pageCount - first);
        if (!BuildRun(run.get(), fontBytes, cut, lines, qsizetype(first) * kLinesPerPage, count, pagesDone))
            return false;
        if (!FPDF_ImportPagesByIndex(document, run.get(), nullptr, 0, first))
            return false;
        if (progress)
            progress(pagesDone.done, pageCount);
    }
    return true;
}
