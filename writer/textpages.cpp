#include "writer/textpages.h"

#include "document/pageindex.h"
#include "pdfium/scoped.h"
#include "pdfium/strings.h"
#include "writer/fontsubset.h"
#include "writer/glyphcoverage.h"
#include "writer/textlayout.h"

#include <QSet>

#include <algorithm>
#include <vector>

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

// The fonts of one document's pages and what decides which of them sets a character.
struct PageFonts {
    FPDF_FONT main = nullptr;
    FPDF_FONT fallback = nullptr;  // null: every character in the main font
    const QSet<char32_t>* fallbackCharacters = nullptr;
    // The glyphs of the fonts as loaded, which are their character codes, and their advances.
    const GlyphMap* mainGlyphs = nullptr;
    const GlyphMap* fallbackGlyphs = nullptr;
    bool tabs = false;           // whether any line holds a tab
    bool supplementary = false;  // or a character beyond the Basic Multilingual Plane
};

// Tab stops, in thousandths of the font size: eight half-width cells of 500.
constexpr qint64 kTabStop = 4000;

// Colours the new text object and places it on the page at (x, y).
bool Insert(ScopedPdfPageObject object, FPDF_PAGE page, double x, double y)
{
    FPDFPageObj_SetFillColor(object.get(), 0, 0, 0, 255);
    FPDFPageObj_Transform(object.get(), 1, 0, 0, 1, x, y);
    FPDFPage_InsertObject(page, object.release());
    return true;
}

bool PlaceText(FPDF_DOCUMENT document, FPDF_FONT font, FPDF_PAGE page, const QString& text, double x, double y)
{
    ScopedPdfPageObject object(FPDFPageObj_CreateTextObj(document, font, kFontSize));
    return object && FPDFText_SetText(object.get(), pdfium::ToWide(text).data())
           && Insert(std::move(object), page, x, y);
}

bool PlaceGlyphs(FPDF_DOCUMENT document, FPDF_FONT font, FPDF_PAGE page, const std::vector<uint32_t>& codes, double x,
                 double y)
{
    ScopedPdfPageObject object(FPDFPageObj_CreateTextObj(document, font, kFontSize));
    return object && FPDFText_SetCharcodes(object.get(), codes.data(), codes.size())
           && Insert(std::move(object), page, x, y);
}

bool DrawnFromFallback(const PageFonts& fonts, char32_t c)
{
    return fonts.fallback && fonts.fallbackCharacters->contains(c);
}

// Whether a line is set piece by piece. PDFium encodes no character beyond the Basic
// Multilingual Plane from text, so a line holding one is set by glyphs.
bool NeedsPieces(const PageFonts& fonts, QStringView line)
{
    for (const char32_t c : line.toUcs4()) {
        if (c == U'\t' || c > 0xFFFF || DrawnFromFallback(fonts, c))
            return true;
    }
    return false;
}

// Sets a line piece by piece: each run of characters of one font between tabs is a text object
// of the glyphs of its characters, placed where the advances of what stands before it end.
bool PlacePieces(FPDF_DOCUMENT document, const PageFonts& fonts, FPDF_PAGE page, QStringView line, double y)
{
    qint64 x = 0;
    qint64 pieceX = 0;
    qsizetype pieceStart = 0;
    FPDF_FONT pieceFont = nullptr;
    std::vector<uint32_t> codes;
    const auto place = [&](qsizetype end) {
        const bool ok = end == pieceStart
                        || PlaceGlyphs(document, pieceFont, page, codes, kLeftMargin + double(pieceX) * kFontSize / 1000.0,
                                       y);
        pieceStart = end;
        pieceX = x;
        codes.clear();
        return ok;
    };
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype length = line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(line[i], line[i + 1]) : line[i].unicode();
        if (c == U'\t') {
            if (!place(i))
                return false;
            x = (x / kTabStop + 1) * kTabStop;
            pieceStart = i + 1;
            pieceX = x;
        } else {
            FPDF_FONT font = DrawnFromFallback(fonts, c) ? fonts.fallback : fonts.main;
            if (font != pieceFont && !place(i))
                return false;
            pieceFont = font;
            const GlyphMap& glyphs = font == fonts.fallback ? *fonts.fallbackGlyphs : *fonts.mainGlyphs;
            codes.push_back(glyphs.Glyph(c));
            x += glyphs.Advance(codes.back());
        }
        i += length;
    }
    return place(line.size());
}

// Sets the lines of one page; an empty line keeps its slot but gets no text object. PDFium reads
// a line only up to its first NUL, and refuses a text that ends before it starts, so a line with
// nothing before its first NUL counts as empty (the attachment keeps the whole text).
bool FillPage(FPDF_DOCUMENT document, const PageFonts& fonts, FPDF_PAGE page, const QStringList& lines,
              qsizetype first, qsizetype count)
{
    for (qsizetype k = 0; k < count; ++k) {
        const QString& line = lines.at(first + k);
        if (line.isEmpty() || line.front() == QChar(0))
            continue;
        const double y = LineBaseline(int(k) + 1);
        if (!fonts.tabs && !fonts.supplementary && !fonts.fallback) {
            if (!PlaceText(document, fonts.main, page, line, kLeftMargin, y))
                return false;
            continue;
        }
        const qsizetype nul = line.indexOf(QChar(0));
        const QStringView shown = QStringView(line).first(nul < 0 ? line.size() : nul);
        if (!(NeedsPieces(fonts, shown) ? PlacePieces(document, fonts, page, shown, y)
                                        : PlaceText(document, fonts.main, page, line, kLeftMargin, y)))
            return false;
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

// The fonts and cuts a document's pages are set in. fallbackCut is empty without a fallback.
struct Cuts {
    const QByteArray& fontBytes;
    QByteArray cut;
    const FallbackGlyphs& fallback;
    QByteArray fallbackCut = {};
    QSet<char32_t> fallbackCharacters = {};
    bool tabs = false;
    bool supplementary = false;
};

// Builds pageCount pages from lines[firstLine] on as the first pages of the empty document, in
// the fonts cut. A fallback that PDFium refuses leaves its characters to the main font.
bool BuildRun(FPDF_DOCUMENT document, const Cuts& cuts, const QStringList& lines, qsizetype firstLine, int pageCount,
              PagesDone& pagesDone)
{
    const TextFont font = LoadTextFont(document, cuts.fontBytes, cuts.cut);
    if (!font.handle)
        return false;
    const TextFont fallback =
        cuts.fallbackCut.isEmpty() ? TextFont{} : LoadTextFont(document, cuts.fallback.bytes, cuts.fallbackCut);
    const GlyphMap mainGlyphs(font.bytes);
    const GlyphMap fallbackGlyphs(fallback.bytes);
    const PageFonts fonts{font.handle.get(), fallback.handle.get(), &cuts.fallbackCharacters, &mainGlyphs,
                          &fallbackGlyphs,   cuts.tabs,            cuts.supplementary};
    for (int p = 0; p < pageCount; ++p) {
        ScopedPdfPage page(FPDFPage_New(document, p, kPageWidth, kPageHeight));
        if (!page)
            return false;
        const qsizetype first = firstLine + qsizetype(p) * kLinesPerPage;
        const qsizetype count = qMin<qsizetype>(kLinesPerPage, lines.size() - first);
        if (!FillPage(document, fonts, page.get(), lines, first, count))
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
                    const WriteProgress& progress, const FallbackGlyphs& fallback)
{
    pagesPerRun = qMax(1, pagesPerRun);
    const int pageCount = LayoutPageCount(lines.size());
    PagesDone pagesDone{progress, pageCount};
    // One cut for the whole text: every run carries the same font, so the copies that importing
    // makes are alike to the byte and the saved file keeps one of them.
    const QString characters = lines.join(QString());
    Cuts cuts{fontBytes, CutFont(fontBytes, characters), fallback};
    cuts.tabs = characters.contains(u'\t');
    cuts.supplementary = std::any_of(characters.cbegin(), characters.cend(), [](QChar c) { return c.isSurrogate(); });
    if (!fallback.characters.isEmpty() && !fallback.bytes.isEmpty()) {
        cuts.fallbackCut = CutFont(fallback.bytes, fallback.characters);
        for (const char32_t c : fallback.characters.toUcs4())
            cuts.fallbackCharacters.insert(c);
    }
    // A font that cannot be cut would go whole into every run.
    if (pageCount <= pagesPerRun || cuts.cut == fontBytes || (!fallback.bytes.isEmpty() && cuts.fallbackCut == fallback.bytes))
        return BuildRun(document, cuts, lines, 0, pageCount, pagesDone);
    // Each run is imported as a whole, so its pages share one copy of each font.
    for (int first = 0; first < pageCount; first += pagesPerRun) {
        ScopedPdfDocument run(FPDF_CreateNewDocument());
        if (!run)
            return false;
        const int count = qMin(pagesPerRun, pageCount - first);
        if (!BuildRun(run.get(), cuts, lines, qsizetype(first) * kLinesPerPage, count, pagesDone))
            return false;
        if (!FPDF_ImportPagesByIndex(document, run.get(), nullptr, 0, first))
            return false;
        if (progress)
            progress(pagesDone.done, pageCount);
    }
    return true;
}
