#include "writer/layoutsave.h"

#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/extract.h"
#include "pdfium/scoped.h"
#include "writer/fontsubset.h"
#include "writer/glyphcoverage.h"
#include "writer/keepstreams.h"
#include "writer/linediff.h"
#include "writer/pagelook.h"
#include "writer/pagerewrite.h"
#include "writer/pdfmemorywriter.h"
#include "writer/replacefile.h"
#include "writer/savefailure.h"

#include <QFile>
#include <QRegularExpression>

#include <map>
#include <set>

namespace {

// The text of the document as the opening extraction gives it, line by line, each line knowing
// its page and where its characters came from.
struct SourceDocument {
    std::vector<SourceLine> lines;
    std::vector<int> linePage;
    std::vector<int> pageFirstLine;  // lines of page p: [pageFirstLine[p], pageFirstLine[p + 1])
    std::vector<bool> unmapped;      // read in columns: its characters cannot be placed
};

// CleanText, keeping each unit's source beside it.
void CleanWithSources(QString& text, std::vector<int>& sources)
{
    QString cleaned = text;
    CleanText(cleaned);
    if (cleaned.size() == text.size())
        return;
    QString kept;
    std::vector<int> keptSources;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text.at(i));
        CleanText(unit);
        if (unit.isEmpty())
            continue;
        kept += unit;
        keptSources.push_back(sources[std::size_t(i)]);
    }
    text = kept;
    sources = std::move(keptSources);
}

// Empty sources leave the lines without theirs: text only, nothing placed.
void AddLines(SourceDocument& source, int page, const QString& text, const std::vector<int>& sources)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(u"\r\n", start);
        const qsizetype stop = end < 0 ? text.size() : end;
        SourceLine line{text.mid(start, stop - start), {}};
        if (!sources.empty())
            line.sources.assign(sources.begin() + start, sources.begin() + stop);
        source.lines.push_back(std::move(line));
        source.linePage.push_back(page);
        if (end < 0)
            return;
        start = end + 2;
    }
}

// One page's text as the opening extraction gives it, with the source of each unit.
struct SourcePage {
    QString text;
    std::vector<int> sources;
    bool unmapped = false;  // read in columns, or not loaded: its characters cannot be placed
};

SourcePage ReadSourcePage(FPDF_DOCUMENT document, int index, bool verticalColumns)
{
    SourcePage result;
    ScopedPdfPage page(FPDF_LoadPage(document, index));
    if (!page) {
        result.unmapped = true;
        return result;
    }
    ScopedPdfTextPage textPage(FPDFText_LoadPage(page.get()));
    if (textPage)
        AppendPageLines(page.get(), textPage.get(), result.text, result.sources);
    if (verticalColumns) {
        QString columns;
        AppendPageText(page.get(), columns, true);
        if (columns != result.text) {
            result.text = columns;
            result.sources.assign(std::size_t(result.text.size()), -1);
            result.unmapped = true;
        }
    }
    CleanWithSources(result.text, result.sources);
    return result;
}

// Adds page index's lines, then the page separator's empty line, which counts to the page before it.
void AddPage(SourceDocument& source, int index, int pageCount, const QString& text, const std::vector<int>& sources,
             bool unmapped)
{
    source.pageFirstLine.push_back(int(source.lines.size()));
    AddLines(source, index, text, sources);
    source.unmapped.push_back(unmapped);
    if (index < pageCount - 1) {
        source.lines.push_back({});
        source.linePage.push_back(index);
    }
}

SourceDocument ReadSource(FPDF_DOCUMENT document, bool verticalColumns)
{
    SourceDocument source;
    const int pageCount = FPDF_GetPageCount(document);
    for (int i = 0; i < pageCount; ++i) {
        const SourcePage page = ReadSourcePage(document, i, verticalColumns);
        AddPage(source, i, pageCount, page.text, page.sources, page.unmapped);
    }
    source.pageFirstLine.push_back(int(source.lines.size()));
    return source;
}

// The lines of the text the document was opened with, split at its page starts, none of them
// placed yet; false when the starts do not divide it into pageCount pages joined by separators.
bool SourceFromText(const QString& text, const QList<int>& pageStarts, int pageCount, SourceDocument& source)
{
    if (pageStarts.size() != pageCount || pageStarts.value(0, -1) != 0)
        return false;
    static const QString kSeparator = QStringLiteral("\r\n\r\n");
    for (int i = 0; i < pageCount; ++i) {
        const qsizetype end = i + 1 < pageCount ? pageStarts.at(i + 1) : text.size();
        if (end < pageStarts.at(i) || end > text.size())
            return false;
        QStringView page = QStringView(text).mid(pageStarts.at(i), end - pageStarts.at(i));
        if (i + 1 < pageCount) {
            if (!page.endsWith(kSeparator))
                return false;
            page.chop(kSeparator.size());
        }
        AddPage(source, i, pageCount, page.toString(), {}, false);
    }
    source.pageFirstLine.push_back(int(source.lines.size()));
    return true;
}

// Gives the lines of page index their sources when the page reads as the text said; false when not.
bool PlacePage(SourceDocument& source, int index, const SourcePage& page)
{
    const int first = source.pageFirstLine[std::size_t(index)];
    int end = source.pageFirstLine[std::size_t(index) + 1];
    if (index + 1 < int(source.unmapped.size()))
        --end;  // the separator
    QStringList said;
    for (int k = first; k < end; ++k)
        said.append(source.lines[std::size_t(k)].text);
    if (said.join(QStringLiteral("\r\n")) != page.text)
        return false;
    SourceDocument read;
    AddLines(read, index, page.text, page.sources);
    for (int k = first; k < end; ++k)
        source.lines[std::size_t(k)].sources = std::move(read.lines[std::size_t(k - first)].sources);
    source.unmapped[std::size_t(index)] = page.unmapped;
    return true;
}

QStringList EditedLines(const QString& editedText)
{
    QString text = NormalizeLineBreaks(editedText);
    CleanText(text);
    return text.split(QStringLiteral("\r\n"));
}

struct PagePlan {
    PageEdits edits;
    QStringList expected;  // the page's edited lines
    bool changed = false;
    bool refused = false;
};

bool HasSource(const SourceLine& line)
{
    return !line.sources.empty() && line.sources.front() >= 0;
}

class Planner {
public:
    Planner(const SourceDocument& source, const QStringList& edited) : m_source(source), m_edited(edited)
    {
        m_pages.resize(source.unmapped.size());
    }

    std::vector<PagePlan> Plan(const std::vector<LineStep>& steps);

private:
    int Local(int line) const { return line - m_source.pageFirstLine[std::size_t(m_source.linePage[std::size_t(line)])]; }
    void Change(int oldLine, const QString& text);
    void Insert(int afterOld, const QString& text);

    const SourceDocument& m_source;
    const QStringList& m_edited;
    std::vector<PagePlan> m_pages;
    std::map<std::pair<int, int>, std::size_t> m_insertionAt;  // (page, anchor line) -> insertion
};

void Planner::Change(int oldLine, const QString& text)
{
    const int page = m_source.linePage[std::size_t(oldLine)];
    PagePlan& plan = m_pages[std::size_t(page)];
    const SourceLine& line = m_source.lines[std::size_t(oldLine)];
    if (line.text == text)
        return;
    if (m_source.unmapped[std::size_t(page)]) {
        plan.refused = true;
        return;
    }
    const ChangedSpan span = FindChangedSpan(line.text, text);
    plan.edits.runs.push_back({Local(oldLine), span.from, span.oldEnd, text.mid(span.from, span.newEnd - span.from)});
    plan.changed = true;
}

void Planner::Insert(int afterOld, const QString& text)
{
    const int page = afterOld >= 0 ? m_source.linePage[std::size_t(afterOld)] : 0;
    PagePlan& plan = m_pages[std::size_t(page)];
    plan.expected.append(text);
    const int first = m_source.pageFirstLine[std::size_t(page)];
    const int end = m_source.pageFirstLine[std::size_t(page) + 1];
    int anchor = -1;
    bool above = false;
    for (int k = std::min(afterOld, end - 1); k >= first && anchor < 0; --k) {
        if (HasSource(m_source.lines[std::size_t(k)]))
            anchor = k;
    }
    for (int k = first; k < end && anchor < 0; ++k) {
        if (HasSource(m_source.lines[std::size_t(k)])) {
            anchor = k;
            above = true;
        }
    }
    if (anchor < 0 || m_source.unmapped[std::size_t(page)]) {
        plan.refused = plan.refused || !text.trimmed().isEmpty();
        return;
    }
    const auto key = std::make_pair(page, above ? -1 - anchor : anchor);
    auto found = m_insertionAt.find(key);
    if (found == m_insertionAt.end()) {
        found = m_insertionAt.emplace(key, plan.edits.insertions.size()).first;
        plan.edits.insertions.push_back({anchor - first, above, {}});
    }
    plan.edits.insertions[found->second].texts.append(text);
    plan.changed = plan.changed || !text.trimmed().isEmpty();
}

std::vector<PagePlan> Planner::Plan(const std::vector<LineStep>& steps)
{
    for (const LineStep& step : steps) {
        switch (step.kind) {
        case LineStep::Equal:
            m_pages[std::size_t(m_source.linePage[std::size_t(step.oldLine)])].expected.append(m_edited.at(step.newLine));
            break;
        case LineStep::Change:
            m_pages[std::size_t(m_source.linePage[std::size_t(step.oldLine)])].expected.append(m_edited.at(step.newLine));
            Change(step.oldLine, m_edited.at(step.newLine));
            break;
        case LineStep::Delete:
            Change(step.oldLine, QString());
            break;
        case LineStep::Insert:
            Insert(step.oldLine, m_edited.at(step.newLine));
            break;
        }
    }
    return std::move(m_pages);
}

std::vector<LineStep> AlignWithSource(const SourceDocument& source, const QStringList& edited)
{
    QStringList oldLines;
    oldLines.reserve(qsizetype(source.lines.size()));
    for (const SourceLine& line : source.lines)
        oldLines.append(line.text);
    return AlignLines(oldLines, edited);
}

// The plans from the text the document was opened with: only the pages the edit touches are
// extracted, and each must read as that text says. False when the text is not at hand or does
// not hold for a touched page; the caller then reads every page.
bool PlanFromOpenedText(FPDF_DOCUMENT document, const LayoutSaveOptions& options, const QStringList& edited,
                        SourceDocument& source, std::vector<PagePlan>& plans)
{
    const int pageCount = FPDF_GetPageCount(document);
    if (options.openedPageStarts.isEmpty()
        || !SourceFromText(options.openedText, options.openedPageStarts, pageCount, source))
        return false;
    const std::vector<LineStep> steps = AlignWithSource(source, edited);
    // Without sources every touched page is planned as changed or refused; which pages those are
    // depends on the text alone.
    const auto touches = [](const PagePlan& plan) { return plan.changed || plan.refused; };
    const std::vector<PagePlan> touched = Planner(source, edited).Plan(steps);
    for (int i = 0; i < pageCount; ++i) {
        if (touches(touched[std::size_t(i)])
            && !PlacePage(source, i, ReadSourcePage(document, i, options.verticalColumns)))
            return false;
    }
    plans = Planner(source, edited).Plan(steps);
    // Placed pages only: a page rewritten without its characters' sources could not be placed.
    for (int i = 0; i < pageCount; ++i) {
        if (touches(plans[std::size_t(i)]) && !touches(touched[std::size_t(i)]))
            return false;
    }
    return true;
}

// White space is left out of the comparison: whether the text page finds a space between two
// words depends on gaps that content generation may round differently, on lines nobody touched.
// A page whose text was all set anew must not read with many more spaces than it did: set without
// the spacing operators that placed them, letters spaced wide would each read as a word.
bool SameText(const QString& pageText, const QStringList& expected, bool spaces)
{
    QString cleaned = pageText;
    CleanText(cleaned);
    const QString wanted = expected.join(u' ');
    if (WithoutWhiteSpace(cleaned) != WithoutWhiteSpace(wanted))
        return false;
    const auto words = [](const QString& text) { return text.simplified().count(u' '); };
    return !spaces || words(cleaned) <= words(wanted) + words(wanted) / 20 + 2;
}

bool PageReadsAs(FPDF_PAGE page, const QStringList& expected, bool spaces)
{
    QString text;
    AppendPageText(page, text);
    return SameText(text, expected, spaces);
}

std::vector<SourceLine> PageLines(const SourceDocument& source, int page)
{
    return {source.lines.begin() + source.pageFirstLine[std::size_t(page)],
            source.lines.begin() + source.pageFirstLine[std::size_t(page) + 1]};
}

// The fallback font, cut once to every character that new text brings, with the glyphs of the
// cut font known by their codes (it is loaded as a CID font whose codes are its glyph numbers).
class FallbackLoader {
public:
    FallbackLoader(FPDF_DOCUMENT document, const QString& path, const QByteArray& data, const QString& characters)
        : m_document(document), m_path(path), m_data(data), m_characters(characters)
    {
    }

    // The font if it has a glyph for every character of text but white space.
    FallbackFace For(const QString& text)
    {
        static const QRegularExpression space(QStringLiteral("\\s"));
        if (!Load() || !MissingCharacters(m_cut, QString(text).remove(space)).isEmpty())
            return {};
        return {m_loaded.get(), [this](const QString& t, std::vector<uint32_t>& codes, double& width) {
                    return Glyphs(t, codes, width);
                }};
    }

private:
    bool Load()
    {
        if (m_tried)
            return m_loaded != nullptr;
        m_tried = true;
        QByteArray bytes = m_data;
        if (bytes.isEmpty() && !m_path.isEmpty()) {
            QFile file(m_path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        if (bytes.isEmpty())
            return false;
        QByteArray subset;
        m_cut = SubsetFont(bytes, m_characters, subset) ? subset : bytes;
        m_glyphs = std::make_unique<GlyphMap>(m_cut);
        m_loaded.reset(FPDFText_LoadFont(m_document, reinterpret_cast<const uint8_t*>(m_cut.constData()),
                                         uint32_t(m_cut.size()), FPDF_FONT_TRUETYPE, 1));
        return m_loaded != nullptr;
    }

    bool Glyphs(const QString& text, std::vector<uint32_t>& codes, double& width) const
    {
        codes.clear();
        width = 0.0;
        for (const char32_t c : text.toUcs4()) {
            const quint32 glyph = m_glyphs->Glyph(c);
            if (glyph == 0)
                return false;
            codes.push_back(glyph);
            width += m_glyphs->Advance(glyph);
        }
        return true;
    }

    FPDF_DOCUMENT m_document;
    QString m_path;
    QByteArray m_data;
    QString m_characters;
    bool m_tried = false;
    QByteArray m_cut;                   // the bytes the font and the glyph map read
    std::unique_ptr<GlyphMap> m_glyphs;  // declared before the font that was loaded from its bytes
    ScopedPdfFont m_loaded;
};

QString NewCharacters(const std::vector<PagePlan>& plans)
{
    std::set<char32_t> seen;
    for (const PagePlan& plan : plans) {
        for (const PageEdits::Run& run : plan.edits.runs)
            for (const char32_t c : run.text.toUcs4())
                seen.insert(c);
        for (const PageEdits::Insertion& insertion : plan.edits.insertions)
            for (const QString& text : insertion.texts)
                for (const char32_t c : text.toUcs4())
                    seen.insert(c);
    }
    QString characters;
    for (const char32_t c : seen)
        characters += QString::fromUcs4(&c, 1);
    return characters;
}

// Marks every object of the page changed, so that content generation writes all of its content
// streams and not only those holding touched objects. Kept streams can depend on the ones written
// anew: a page split into several streams may break one in the middle of an operator. Colours are
// set again as the RGB they are drawn in: content generation writes RGB colours only and would
// draw grey, CMYK or calibrated ones black.
void TouchAllObjects(FPDF_PAGE page)
{
    const int count = FPDFPage_CountObjects(page);
    for (int i = 0; i < count; ++i) {
        FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, i);
        FS_MATRIX matrix;
        if (FPDFPageObj_GetMatrix(object, &matrix))
            FPDFPageObj_SetMatrix(object, &matrix);
        unsigned r, g, b, a;
        if (FPDFPageObj_GetFillColor(object, &r, &g, &b, &a))
            FPDFPageObj_SetFillColor(object, r, g, b, a);
        if (FPDFPageObj_GetStrokeColor(object, &r, &g, &b, &a))
            FPDFPageObj_SetStrokeColor(object, r, g, b, a);
    }
}

// What the check of a saved page compares with: the page as it looked, and where it changed.
struct PageCheck {
    PageLook before;
    std::vector<FS_RECTF> changed;
    bool spaces = false;  // its spaces counted too
};

// Rewrites one page and generates its content when it reads back as planned; a page that does
// not is dropped unchanged (closed without its content generated).
bool RewritePage(FPDF_DOCUMENT document, int index, const SourceDocument& source, const PagePlan& plan,
                 const FallbackFont& fallback, FontCodes& codes, bool fallbackOnly, bool wholePage, PageCheck& check)
{
    ScopedPdfPage page(FPDF_LoadPage(document, index));
    if (!page || !DrawPageLook(page.get(), check.before))
        return false;
    check.changed.clear();
    const std::vector<SourceLine> lines = PageLines(source, index);
    if (!RewritePageText(document, page.get(), lines, plan.edits, fallback, codes, {fallbackOnly, wholePage},
                         check.changed))
        return false;
    check.spaces = wholePage;  // its text set anew: spaces come from gaps alone
    if (!PageReadsAs(page.get(), plan.expected, check.spaces))
        return false;
    if (wholePage)
        TouchAllObjects(page.get());
    return FPDFPage_GenerateContent(page.get()) != 0;
}

bool LooksAsBefore(FPDF_PAGE page, const PageCheck& check)
{
    PageLook after;
    return DrawPageLook(page, after) && LooksAlike(page, check.before, after, check.changed);
}

// The saved bytes read again: every changed page must give its edited text and look as it did
// but where the edit changed it.
bool CheckSaved(const QByteArray& pdf, int pageCount, const std::vector<PagePlan>& plans,
                const std::map<int, PageCheck>& checks, QList<int>& refused)
{
    ScopedPdfDocument saved(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()), nullptr));
    if (!saved || FPDF_GetPageCount(saved.get()) != pageCount)
        return false;
    for (int i = 0; i < pageCount; ++i) {
        if (!plans[std::size_t(i)].changed)
            continue;
        ScopedPdfPage page(FPDF_LoadPage(saved.get(), i));
        const auto check = checks.find(i);
        if (!page || check == checks.end()
            || !PageReadsAs(page.get(), plans[std::size_t(i)].expected, check->second.spaces)
            || !LooksAsBefore(page.get(), check->second))
            refused.append(i + 1);
    }
    return true;
}

}  // namespace

namespace {

// One attempt at the whole document: the changed pages rewritten (those in wholePages with all
// their content generated anew), the attachment, the saved bytes and their check. refusedPages
// gets the pages that cannot be rewritten or do not read back from the bytes.
class Attempt {
public:
    Attempt(const SourceDocument& source, const std::vector<PagePlan>& plans, const QString& editedText,
            const LayoutSaveOptions& options)
        : m_source(source), m_plans(plans), m_editedText(editedText), m_options(options)
    {
    }

    // readBack tells whether the bytes were saved and read again.
    LayoutSaveStatus Run(FPDF_DOCUMENT document, const std::vector<bool>& wholePages, int& done, int count,
                         QByteArray& pdf, QList<int>& refusedPages, bool& readBack) const;

private:
    const SourceDocument& m_source;
    const std::vector<PagePlan>& m_plans;
    const QString& m_editedText;
    const LayoutSaveOptions& m_options;
};

LayoutSaveStatus Attempt::Run(FPDF_DOCUMENT document, const std::vector<bool>& wholePages, int& done, int count,
                              QByteArray& pdf, QList<int>& refusedPages, bool& readBack) const
{
    readBack = false;
    const QString characters = NewCharacters(m_plans);
    FallbackLoader serif(document, m_options.fallbackFont.path, m_options.fallbackFontData, characters);
    FallbackLoader sans(document, m_options.sansFallbackFont.path, m_options.sansFallbackFontData, characters);
    FallbackLoader rare(document, m_options.fallbackFont.fallbackPath, m_options.rareFallbackFontData, characters);
    // The sans-serif face where it draws the text, else the serif one, else the one for the rarer
    // characters, which has the serif design.
    const FallbackFont fallback = [&](bool sansSerif, const QString& text) {
        FallbackFace face = sansSerif ? sans.For(text) : FallbackFace{};
        if (!face.font)
            face = serif.For(text);
        if (!face.font)
            face = rare.For(text);
        return face;
    };
    const int pageCount = int(m_plans.size());
    std::map<int, PageCheck> checks;
    FontCodes codes(document);
    for (int i = 0; i < pageCount; ++i) {
        const PagePlan& plan = m_plans[std::size_t(i)];
        if (!plan.changed && !plan.refused)
            continue;
        const bool whole = wholePages[std::size_t(i)];
        // A page the original fonts cannot redo is tried once more with all new text in the
        // fallback font.
        PageCheck check;
        if (plan.refused
            || (!RewritePage(document, i, m_source, plan, fallback, codes, false, whole, check)
                && !RewritePage(document, i, m_source, plan, fallback, codes, true, whole, check)))
            refusedPages.append(i + 1);
        else
            checks.emplace(i, std::move(check));
        if (m_options.pageDone && !m_options.pageDone(++done, count))
            return LayoutSaveStatus::Cancelled;
    }
    if (!refusedPages.isEmpty())
        return LayoutSaveStatus::Refused;
    if (!RemoveEditTextAttachments(document) || !WriteEditTextAttachment(document, m_editedText)
        || !WriteLayoutSaveMark(document))
        return LayoutSaveStatus::Failed;
    const bool encrypted = FPDF_GetSecurityHandlerRevision(document) >= 0;
    PdfMemoryWriter writer;
    if (!FPDF_SaveAsCopy(document, &writer, encrypted ? FPDF_REMOVE_SECURITY : FPDF_NO_INCREMENTAL))
        return LayoutSaveStatus::Failed;
    // A file laid out otherwise keeps those streams compressed: the same content, other bytes.
    if (!m_options.original.isEmpty())
        KeepPlainStreams(m_options.original, writer.bytes);
    if (!CheckSaved(writer.bytes, pageCount, m_plans, checks, refusedPages))
        return LayoutSaveStatus::Failed;
    readBack = true;
    if (!refusedPages.isEmpty())
        return LayoutSaveStatus::Refused;
    pdf = std::move(writer.bytes);
    return LayoutSaveStatus::Saved;
}

}  // namespace

bool MayRewrite(FPDF_DOCUMENT document, const LayoutSaveOptions& options, LayoutSaveResult& result)
{
    if (!(FPDF_GetDocPermissions(document) & FPDF_PERM_MODIFY)) {
        result.status = LayoutSaveStatus::Forbidden;
        return false;
    }
    if (FPDF_GetSecurityHandlerRevision(document) >= 0 && !options.removeSecurity) {
        result.status = LayoutSaveStatus::Encrypted;
        return false;
    }
    return true;
}

LayoutSaveResult BuildLayoutPdf(FPDF_DOCUMENT document, const QString& editedText, QByteArray& pdf,
                                const LayoutSaveOptions& options)
{
    LayoutSaveResult result;
    if (!MayRewrite(document, options, result))
        return result;
    const int pageCount = FPDF_GetPageCount(document);
    if (pageCount <= 0)
        return result;

    const QStringList edited = EditedLines(editedText);
    SourceDocument source;
    std::vector<PagePlan> plans;
    if (!PlanFromOpenedText(document, options, edited, source, plans)) {
        source = ReadSource(document, options.verticalColumns);
        plans = Planner(source, edited).Plan(AlignWithSource(source, edited));
    }
    for (const PagePlan& plan : plans)
        result.changedPages += plan.changed || plan.refused ? 1 : 0;

    const Attempt attempt(source, plans, editedText, options);
    std::vector<bool> wholePages(std::size_t(pageCount), false);
    int done = 0;
    bool readBack = false;
    result.status = attempt.Run(document, wholePages, done, result.changedPages, pdf, result.refusedPages, readBack);
    if (result.status != LayoutSaveStatus::Refused || !readBack || !options.reopen)
        return result;
    // Pages that were rewritten but read back wrong from the bytes, or do not look as they did,
    // are tried again, in a fresh copy, with all of their content generated and all of their
    // text set anew; the rest are rewritten as before.
    ScopedPdfDocument fresh = options.reopen();
    if (!fresh)
        return result;
    for (const int page : result.refusedPages)
        wholePages[std::size_t(page - 1)] = true;
    result.refusedPages.clear();
    result.status = attempt.Run(fresh.get(), wholePages, done, result.changedPages * 2, pdf, result.refusedPages, readBack);
    return result;
}

LayoutSaveResult WriteLayoutPdf(FPDF_DOCUMENT document, const QString& editedText, const QString& path,
                                const LayoutSaveOptions& options)
{
    QByteArray pdf;
    LayoutSaveResult result = BuildLayoutPdf(document, editedText, pdf, options);
    if (result.status == LayoutSaveStatus::Saved && !ReplaceFileContents(path, pdf, &result.writeError))
        result.status = LayoutSaveStatus::Failed;
    return result;
}

QString LayoutSaveMessage(const LayoutSaveResult& result)
{
    switch (result.status) {
    case LayoutSaveStatus::Saved:
    case LayoutSaveStatus::Cancelled:
        return {};
    case LayoutSaveStatus::Refused: {
        QStringList pages;
        for (const int page : result.refusedPages)
            pages.append(QString::number(page));
        return QStringLiteral("次のページはレイアウトを保って保存できませんでした: %1。\n"
                              "これらのページも保存するには「名前を付けて保存」で新しいPDFとして保存してください。")
            .arg(pages.join(QStringLiteral(", ")));
    }
    case LayoutSaveStatus::Forbidden:
        return QStringLiteral("このPDFは作成者によって変更が禁止されているため、元のレイアウトで保存できません。");
    case LayoutSaveStatus::Encrypted:
        return QStringLiteral("暗号化されたPDFは、暗号化を解除しなければ元のレイアウトで保存できません。");
    case LayoutSaveStatus::Failed:
        break;
    }
    return SaveFailedMessage(u"元のレイアウトでのPDF保存に失敗しました。", result.writeError);
}
