#include "writer/layoutsave.h"

#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/extract.h"
#include "document/formvalues.h"
#include "pdfium/scoped.h"
#include "contentedit/fallbackfonts.h"
#include "contentedit/formfill.h"
#include "contentedit/pageedit.h"
#include "contentedit/qpdfdocument.h"
#include "contentedit/structuretext.h"
#include "writer/linediff.h"
#include "writer/pagelook.h"
#include "writer/replacefile.h"
#include "writer/savefailure.h"

#include <QtEndian>

#include <exception>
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
    std::vector<std::vector<FormValue>> values;  // each page's form values, read with them
};

// CleanText, keeping each unit's source beside it.
void CleanWithSources(QString& text, std::vector<int>& sources)
{
    QString cleaned = text;
    CleanText(cleaned);
    // An unchanged length counts as nothing removed, and both text and sources stay as they are.
    if (cleaned.size() == text.size())
        return;
    QString kept;
    std::vector<int> keptSources;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each unit is cleaned alone to learn whether it goes; its source goes with it. AddLines
        // cuts both by the same offsets, so they must stay in step.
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
    std::vector<FormValue> values;
};

// forms: the page is read with its form values, each unit of one having it as source.
SourcePage ReadSourcePage(FPDF_DOCUMENT document, int index, bool verticalColumns, FormValues* forms)
{
    SourcePage result;
    ScopedPdfPage page(FPDF_LoadPage(document, index));
    if (!page) {
        result.unmapped = true;
        return result;
    }
    ScopedPdfTextPage textPage(FPDFText_LoadPage(page.get()));
    if (textPage)
        AppendPageLines(page.get(), textPage.get(), result.text, result.sources, forms);
    if (forms)
        result.values = forms->OfPage(page.get());
    if (verticalColumns) {
        QString columns;
        AppendPageText(page.get(), columns, true, nullptr, forms);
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
             bool unmapped, std::vector<FormValue> values = {})
{
    source.pageFirstLine.push_back(int(source.lines.size()));
    AddLines(source, index, text, sources);
    source.unmapped.push_back(unmapped);
    source.values.push_back(std::move(values));
    if (index < pageCount - 1) {
        source.lines.push_back({});
        source.linePage.push_back(index);
    }
}

SourceDocument ReadSource(FPDF_DOCUMENT document, bool verticalColumns, FormValues* forms)
{
    SourceDocument source;
    const int pageCount = FPDF_GetPageCount(document);
    for (int i = 0; i < pageCount; ++i) {
        SourcePage page = ReadSourcePage(document, i, verticalColumns, forms);
        AddPage(source, i, pageCount, page.text, page.sources, page.unmapped, std::move(page.values));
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
    source.values[std::size_t(index)] = page.values;
    return true;
}

QStringList EditedLines(const QString& editedText)
{
    // Breaks are made uniform before the split, and the text is cleaned as the source was, so that
    // characters cleaning drops do not show up as edits.
    QString text = NormalizeLineBreaks(editedText);
    CleanText(text);
    return text.split(QStringLiteral("\r\n"));
}

// A form value the edit changes: the page's value number value (SourceDocument::values) becomes text.
struct FormEdit {
    int value = 0;
    QString text;
    QStringList shown;  // what else its appearance draws: a list box's options
};

struct PagePlan {
    PageEdits edits;
    std::vector<FormEdit> formEdits;  // taken out of edits.runs by TakeFormEdits
    QStringList expected;  // the page's edited lines
    bool changed = false;
    bool refused = false;
};

// Only the first unit is asked, because an inserted line takes its position and look from the
// first character of its anchor.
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
    // Deleting an already empty line ends here, as do identical lines that were paired by
    // position; neither makes the page count as changed.
    if (line.text == text)
        return;
    if (m_source.unmapped[std::size_t(page)]) {
        plan.refused = true;
        return;
    }
    // Only the differing stretch becomes a run, so the rest of the line can keep its objects. "cat
    // sat" edited to "cat ran" gives from 4, oldEnd 7 and the text "ran".
    const ChangedSpan span = FindChangedSpan(line.text, text);
    plan.edits.runs.push_back({Local(oldLine), span.from, span.oldEnd, text.mid(span.from, span.newEnd - span.from)});
    plan.changed = true;
}

void Planner::Insert(int afterOld, const QString& text)
{
    // Text before the first old line has afterOld -1 and goes to the first page.
    const int page = afterOld >= 0 ? m_source.linePage[std::size_t(afterOld)] : 0;
    PagePlan& plan = m_pages[std::size_t(page)];
    plan.expected.append(text);
    const int first = m_source.pageFirstLine[std::size_t(page)];
    const int end = m_source.pageFirstLine[std::size_t(page) + 1];
    int anchor = -1;
    bool above = false;
    // The nearest placeable line at or before the insertion point is preferred. Only if the page
    // has none does the second loop take the first one below it, and the new text then goes above
    // that line. The search never leaves the page.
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
        // Blank lines that cannot be placed are no loss, as the read-back ignores white space;
        // only visible text causes a refusal.
        plan.refused = plan.refused || !text.trimmed().isEmpty();
        return;
    }
    // Above and below the same anchor need separate keys: for anchor 0, below is 0 and above is
    // -1, so the two ranges never meet.
    const auto key = std::make_pair(page, above ? -1 - anchor : anchor);
    auto found = m_insertionAt.find(key);
    if (found == m_insertionAt.end()) {
        // The map holds an index, not a pointer, because push_back may move the insertions. Later
        // texts with the same key join this entry in reading order.
        found = m_insertionAt.emplace(key, plan.edits.insertions.size()).first;
        plan.edits.insertions.push_back({anchor - first, above, {}});
    }
    plan.edits.insertions[found->second].texts.append(text);
    // Blank lines alone do not mark the page as changed, which leaves its content as it is.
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
bool PlanFromOpenedText(FPDF_DOCUMENT document, const LayoutSaveOptions& options, FormValues* forms,
                        const QStringList& edited, SourceDocument& source, std::vector<LineStep>& steps,
                        std::vector<PagePlan>& plans)
{
    const int pageCount = FPDF_GetPageCount(document);
    if (options.openedPageStarts.isEmpty()
        || !SourceFromText(options.openedText, options.openedPageStarts, pageCount, source))
        return false;
    steps = AlignWithSource(source, edited);
    // Without sources every touched page is planned as changed or refused; which pages those are
    // depends on the text alone.
    const auto touches = [](const PagePlan& plan) { return plan.changed || plan.refused; };
    const std::vector<PagePlan> touched = Planner(source, edited).Plan(steps);
    for (int i = 0; i < pageCount; ++i) {
        if (touches(touched[std::size_t(i)])
            && !PlacePage(source, i, ReadSourcePage(document, i, options.verticalColumns, forms)))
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

// The form value a run of line edits: its number, and the units [first, end) of the value it
// replaces. -1 for a run on the page's own text, -2 for one that mixes the two or two values.
int RunValue(const SourceLine& line, const PageEdits::Run& run, const std::vector<FormValue>& values, int& first,
             int& end)
{
    const auto valueAt = [&](int u, int& value, int& unit) {
        return u >= 0 && std::size_t(u) < line.sources.size()
            && DecodeFormValueSource(line.sources[std::size_t(u)], value, unit) && std::size_t(value) < values.size();
    };
    const auto unitEnd = [&](int value, int unit) {
        const QString& text = values[std::size_t(value)].text;
        return unit + (unit + 1 < text.size() && text.at(unit).isHighSurrogate() ? 2 : 1);
    };
    int value = -1;
    int unit = 0;
    if (run.from == run.to) {
        // Text put in at a value's end or start goes into it.
        if (valueAt(run.from - 1, value, unit)) {
            first = end = unitEnd(value, unit);
            return value;
        }
        if (valueAt(run.to, value, unit)) {
            first = end = unit;
            return value;
        }
        return -1;
    }
    bool ownText = false;
    int found = -1;
    for (int u = run.from; u < run.to; ++u) {
        if (valueAt(u, value, unit)) {
            if (found >= 0 && found != value)
                return -2;
            if (found < 0) {
                first = unit;
                end = unitEnd(value, unit);
            }
            found = value;
            first = std::min(first, unit);
            end = std::max(end, unitEnd(value, unit));
        } else if (std::size_t(u) < line.sources.size() && line.sources[std::size_t(u)] >= 0) {
            ownText = true;
        }
    }
    return found >= 0 && ownText ? -2 : found;
}

// Takes the runs that edit form values out of plan's edits into its form edits, each value's new
// text whole; false when a run mixes a value with other text.
bool TakeFormEdits(const SourceDocument& source, int page, PagePlan& plan)
{
    const std::vector<FormValue>& values = source.values[std::size_t(page)];
    if (values.empty())
        return true;
    struct Piece {
        int first;
        int end;
        QString text;
    };
    std::map<int, std::vector<Piece>> pieces;
    std::vector<PageEdits::Run> kept;
    const int firstLine = source.pageFirstLine[std::size_t(page)];
    for (const PageEdits::Run& run : plan.edits.runs) {
        const SourceLine& line = source.lines[std::size_t(firstLine + run.line)];
        int first = 0;
        int end = 0;
        const int value = RunValue(line, run, values, first, end);
        if (value == -2)
            return false;
        if (value < 0)
            kept.push_back(run);
        else
            pieces[value].push_back({first, end, run.text});
    }
    for (auto& [value, list] : pieces) {
        // From the end, so that the earlier pieces' units stay where they were.
        std::sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) { return a.first > b.first; });
        QString text = values[std::size_t(value)].text;
        int limit = int(text.size());
        for (const Piece& piece : list) {
            if (piece.end > limit)
                return false;
            text = text.left(piece.first) + piece.text + text.mid(piece.end);
            limit = piece.first;
        }
        plan.formEdits.push_back({value, text, values[std::size_t(value)].options});
    }
    plan.edits.runs = std::move(kept);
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

bool PageReadsAs(FPDF_PAGE page, const QStringList& expected, bool spaces, FormValues* forms)
{
    QString text;
    AppendPageText(page, text, false, nullptr, forms);
    return SameText(text, expected, spaces);
}

std::vector<SourceLine> PageLines(const SourceDocument& source, int page)
{
    return {source.lines.begin() + source.pageFirstLine[std::size_t(page)],
            source.lines.begin() + source.pageFirstLine[std::size_t(page) + 1]};
}

// An edit keeps at least this share of the document's characters, or its text is at least this
// much the document's own; a text that is neither is another document's, or the document read in
// another order, and would wreck its pages.
constexpr double kLeastKeptShare = 0.5;
// Below this many characters one changed word is half of a document: too little text to tell.
constexpr qsizetype kFewestToJudge = 200;

// Whether the edited text keeps enough of the document's characters (white space aside): those
// of its unchanged lines, and the common start and end of each changed one. steps align the two.
bool IsAnEdit(const SourceDocument& source, const QStringList& edited, const std::vector<LineStep>& steps)
{
    const auto count = [](QStringView text) {
        return qsizetype(std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); }));
    };
    // Every old line is one step's, equal, changed or deleted: what is kept is all but what the
    // changed stretches and the deleted lines take away.
    qsizetype lost = 0;
    for (const LineStep& step : steps) {
        if (step.kind != LineStep::Delete && step.kind != LineStep::Change)
            continue;
        const QString& old = source.lines[std::size_t(step.oldLine)].text;
        if (step.kind == LineStep::Delete) {
            lost += count(old);
        } else if (step.kind == LineStep::Change) {
            const ChangedSpan span = FindChangedSpan(old, edited.at(step.newLine));
            lost += count(QStringView(old).mid(span.from, span.oldEnd - span.from));
        }
    }
    // Counting the document's characters stops once they are enough to judge and at least twice
    // what is lost: then at least half of them are kept.
    const qsizetype enough = std::max(kFewestToJudge, qsizetype(2) * lost);
    qsizetype before = 0;
    for (const SourceLine& line : source.lines) {
        before += count(line.text);
        if (before >= enough)
            return true;
    }
    qsizetype after = 0;
    for (const QString& line : edited)
        after += count(line);
    if (before < kFewestToJudge || after == 0)
        return true;
    const qsizetype kept = before - lost;
    return double(kept) >= kLeastKeptShare * double(before) || double(kept) >= kLeastKeptShare * double(after);
}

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
        // A value's appearance is drawn anew, all of its characters.
        for (const FormEdit& edit : plan.formEdits)
            for (const char32_t c : (edit.text + edit.shown.join(QString())).toUcs4())
                seen.insert(c);
    }
    QString characters;
    for (const char32_t c : seen)
        characters += QString::fromUcs4(&c, 1);
    return characters;
}

// One changed page read again: its edited text, and its look but where the edit changed it.
PageRefusal CheckSavedPage(FPDF_PAGE before, FPDF_PAGE after, const PagePlan& plan, const PageEditResult& edit,
                           FormValues* forms)
{
    PageLook looks[2];
    if (!before || !after || !PageReadsAs(after, plan.expected, false, forms))
        return PageRefusal::TextDiffers;
    if (!DrawPageLook(before, looks[0]) || !DrawPageLook(after, looks[1])
        || !LooksAlike(after, looks[0], looks[1], edit.changed, edit.kept)
        || !std::all_of(edit.added.begin(), edit.added.end(),
                        [&](const AddedText& text) { return HasInk(after, looks[1], text.box, text.colour); }))
        return PageRefusal::LookDiffers;
    return PageRefusal::None;
}

// The saved bytes read again: every changed page must give its edited text and look as it did
// but where the edit changed it. refused gets the pages that do not, with the reason.
bool CheckSaved(FPDF_DOCUMENT original, const QByteArray& pdf, const QByteArray& password, bool formValues,
                const std::vector<PagePlan>& plans, const std::map<int, PageEditResult>& changed,
                QList<int>& refused, QList<PageRefusal>& reasons)
{
    const int pageCount = int(plans.size());
    ScopedPdfDocument saved(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()),
                                                   password.isNull() ? nullptr : password.constData()));
    if (!saved || FPDF_GetPageCount(saved.get()) != pageCount)
        return false;
    FormValues savedForms(saved.get());  // closed before the document
    for (int i = 0; i < pageCount; ++i) {
        // The pages edited, and those showing a field an edit changed.
        const auto boxes = changed.find(i);
        if (boxes == changed.end())
            continue;
        ScopedPdfPage before(FPDF_LoadPage(original, i));
        ScopedPdfPage after(FPDF_LoadPage(saved.get(), i));
        const PageRefusal reason = CheckSavedPage(before.get(), after.get(), plans[std::size_t(i)], boxes->second,
                                                  formValues ? &savedForms : nullptr);
        if (reason != PageRefusal::None) {
            refused.append(i + 1);
            reasons.append(reason);
        }
    }
    return true;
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

namespace {

// Writes the page's changed form values into its annotations.
PageRefusal WriteFormEdits(QPDF& qpdf, QPDFObjectHandle page, const std::vector<FormValue>& values,
                           const std::vector<FormEdit>& edits, const FallbackFont& fallback,
                           std::set<QPDFObjGen>& shown)
{
    if (edits.empty())
        return PageRefusal::None;
    try {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        for (const FormEdit& edit : edits) {
            const FormValue& value = values[std::size_t(edit.value)];
            if (!annotations.isArray() || value.annotation >= annotations.getArrayNItems())
                return PageRefusal::Mapping;
            const PageRefusal refusal =
                WriteFormValue(qpdf, annotations.getArrayItem(value.annotation), value.kind, edit.text, fallback, shown);
            if (refusal != PageRefusal::None)
                return refusal;
        }
    } catch (const std::exception&) {  // qpdf reports damage by exceptions
        return PageRefusal::Mapping;
    }
    return PageRefusal::None;
}

// Edits each changed page's content in the document qpdf holds; refused gets the pages that
// cannot be, with the reason. changed gets, for each edited page, where it may look different.
LayoutSaveStatus EditPages(FPDF_DOCUMENT document, QPDF& qpdf, FallbackFonts& fonts, const SourceDocument& source,
                           const std::vector<PagePlan>& plans, const LayoutSaveOptions& options, int count,
                           std::map<int, PageEditResult>& changed, LayoutSaveResult& result)
{
    const FallbackFont fallback = [&fonts](bool sans, const QString& text) { return fonts.For(sans, text); };
    FontCodes codes(document);
    StructureTexts structure(qpdf, document);
    std::set<QPDFObjGen> shown;  // the annotations whose look a changed value changed
    std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    if (pages.size() != plans.size())
        return LayoutSaveStatus::Failed;
    int done = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const PagePlan& plan = plans[i];
        if (!plan.changed && !plan.refused)
            continue;
        PageRefusal refusal = PageRefusal::Unplaced;
        if (!plan.refused) {
            ScopedPdfPage page(FPDF_LoadPage(document, int(i)));
            if (page) {
                PageEditResult edit;
                if (!plan.edits.runs.empty() || !plan.edits.insertions.empty())
                    edit = EditPageContent(qpdf, pages[i], page.get(), PageLines(source, int(i)), plan.edits,
                                           fallback, codes);
                refusal = edit.refusal;
                if (refusal == PageRefusal::None)
                    refusal = WriteFormEdits(qpdf, pages[i], source.values[i], plan.formEdits, fallback, shown);
                if (refusal == PageRefusal::None) {
                    structure.Note(pages[i], page.get(), edit);
                    changed.emplace(int(i), edit);
                }
            }
        }
        if (refusal != PageRefusal::None) {
            result.refusedPages.append(int(i) + 1);
            result.refusalReasons.append(refusal);
        }
        if (options.pageDone && !options.pageDone(++done, count))
            return LayoutSaveStatus::Cancelled;
    }
    structure.Write();
    // A field shown on other pages too changes there as well: those pages are checked with the rest.
    try {
        if (!shown.empty())
            SettleAppearances(qpdf);
        for (std::size_t i = 0; i < pages.size() && !shown.empty(); ++i) {
            QPDFObjectHandle annotations = pages[i].getKey("/Annots");
            for (int k = 0; annotations.isArray() && k < annotations.getArrayNItems(); ++k) {
                if (shown.count(annotations.getArrayItem(k).getObjGen()))
                    changed.emplace(int(i), PageEditResult{});
            }
        }
    } catch (const std::exception&) {  // qpdf reports damage by exceptions
        return LayoutSaveStatus::Failed;
    }
    return result.refusedPages.isEmpty() ? LayoutSaveStatus::Saved : LayoutSaveStatus::Refused;
}

QByteArray EditTextBytes(const QString& text)
{
    QByteArray content(2 + 2 * text.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(content.data());
    qToLittleEndian<quint16>(0xFEFF, out);
    qToLittleEndian<quint16>(text.utf16(), text.size(), out + 2);
    return content;
}

}  // namespace

LayoutSaveResult BuildLayoutPdf(FPDF_DOCUMENT document, const QString& editedText, QByteArray& pdf,
                                const LayoutSaveOptions& options)
{
    LayoutSaveResult result;
    if (!(FPDF_GetDocPermissions(document) & FPDF_PERM_MODIFY)) {
        result.status = LayoutSaveStatus::Forbidden;
        return result;
    }
    const int pageCount = FPDF_GetPageCount(document);
    if (pageCount <= 0 || options.original.isEmpty())
        return result;

    const QStringList edited = EditedLines(editedText);
    SourceDocument source;
    std::vector<LineStep> steps;
    std::vector<PagePlan> plans;
    // A file this save wrote, opened from its edited text, is read as that text was: with form
    // values or without, whatever the item says now.
    const bool formValues = options.openedPageStarts.isEmpty() && HasLayoutSaveMark(document)
            && HasEditTextAttachment(document)
        ? LayoutSaveMarkSaysFormValues(document)
        : options.formValues;
    FormValues forms(document);
    FormValues* values = formValues ? &forms : nullptr;
    if (!PlanFromOpenedText(document, options, values, edited, source, steps, plans)) {
        source = ReadSource(document, options.verticalColumns, values);
        steps = AlignWithSource(source, edited);
        plans = Planner(source, edited).Plan(steps);
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].changed && !plans[i].refused && !TakeFormEdits(source, int(i), plans[i]))
            plans[i].refused = true;
    }
    for (const PagePlan& plan : plans)
        result.changedPages += plan.changed || plan.refused ? 1 : 0;
    if (!IsAnEdit(source, edited, steps)) {
        result.status = LayoutSaveStatus::NotAnEdit;
        return result;
    }

    QPDF qpdf;
    if (!LoadOriginal(qpdf, options.original, options.password))
        return result;
    // The fonts' own documents hold what the copies of them read when the file is written.
    FallbackFonts fonts(qpdf, NewCharacters(plans), {options.fallbackFont.path, options.fallbackFontData},
                        {options.sansFallbackFont.path, options.sansFallbackFontData},
                        {options.fallbackFont.fallbackPath, options.rareFallbackFontData});
    std::map<int, PageEditResult> changed;
    result.status = EditPages(document, qpdf, fonts, source, plans, options, result.changedPages, changed, result);
    if (result.status != LayoutSaveStatus::Saved)
        return result;
    result.status = LayoutSaveStatus::Failed;
    QByteArray bytes;
    if (!ReplaceAttachment(qpdf, QString::fromUtf16(kEditTextAttachmentName), EditTextBytes(editedText))
        || !ReplaceAttachment(qpdf, QString::fromUtf16(kLayoutSaveMarkName),
                              formValues ? QByteArray(kLayoutSaveMarkFormValues) : QByteArray("1"))
        || !WriteDocument(qpdf, bytes)
        || !CheckSaved(document, bytes, options.password, formValues, plans, changed, result.refusedPages,
                       result.refusalReasons))
        return result;
    result.status = result.refusedPages.isEmpty() ? LayoutSaveStatus::Saved : LayoutSaveStatus::Refused;
    if (result.status == LayoutSaveStatus::Saved)
        pdf = std::move(bytes);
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
        // A message box lists the first pages only: a refusal of every page of a long document
        // would not fit on the screen.
        constexpr qsizetype kListed = 10;
        const qsizetype count = result.refusedPages.size();
        QStringList pages;
        QString reasons;
        for (qsizetype k = 0; k < std::min(count, kListed); ++k) {
            pages.append(QString::number(result.refusedPages.at(k)));
            const QString why = RefusalText(result.refusalReasons.value(k, PageRefusal::None));
            if (!why.isEmpty())
                reasons += QStringLiteral("%1 ページ: %2\n").arg(result.refusedPages.at(k)).arg(why);
        }
        QString listed = pages.join(QStringLiteral(", "));
        if (count > kListed)
            listed += QStringLiteral(" ほか %1 ページ").arg(count - kListed);
        return QStringLiteral("次のページはレイアウトを保って保存できませんでした: %1。\n%2"
                              "これらのページも保存するには「名前を付けて保存」で新しいPDFとして保存してください。")
            .arg(listed, reasons);
    }
    case LayoutSaveStatus::Forbidden:
        return QStringLiteral("このPDFは作成者によって変更が禁止されているため、元のレイアウトで保存できません。");
    case LayoutSaveStatus::Encrypted:
        return QStringLiteral("暗号化されたPDFは、暗号化を解除しなければ元のレイアウトで保存できません。");
    case LayoutSaveStatus::NotAnEdit:
        return QStringLiteral("編集後の文章は元のPDFの文章の半分も残さず、その半分も元のPDFの文章ではないため、元のPDFの編集として保存できません。\n"
                              "別の文書の文章や、別の読み順で読んだ文章ではありませんか。"
                              "新しいPDFとして保存するには「名前を付けて保存」を使ってください。");
    case LayoutSaveStatus::Failed:
        break;
    }
    return SaveFailedMessage(u"元のレイアウトでのPDF保存に失敗しました。", result.writeError);
}

struct LayoutPreviewer::Source {
    SourceDocument document;
    bool everyPage = false;  // read from every page, all lines placed
    std::set<int> placed;    // pages of the opened text whose lines are placed
};

LayoutPreviewer::LayoutPreviewer(FPDF_DOCUMENT document, LayoutSaveOptions options)
    : m_document(document), m_options(std::move(options)), m_source(std::make_unique<Source>()),
      m_codes(std::make_unique<FontCodes>(document))
{
    if (m_options.formValues)
        m_forms = std::make_unique<FormValues>(document);
    if (m_options.openedPageStarts.isEmpty()
        || !SourceFromText(m_options.openedText, m_options.openedPageStarts, FPDF_GetPageCount(document),
                           m_source->document))
        ReadEveryPage();
}

LayoutPreviewer::~LayoutPreviewer() = default;

void LayoutPreviewer::ReadEveryPage()
{
    m_source->document = ReadSource(m_document, m_options.verticalColumns, m_forms.get());
    m_source->everyPage = true;
    m_source->placed.clear();
}

// The page's lines given their sources; a page that does not read as the opened text says has
// every page read instead, as the save does. False when the lines changed with it.
bool LayoutPreviewer::Place(int page)
{
    if (m_source->everyPage || m_source->placed.count(page))
        return true;
    if (PlacePage(m_source->document, page, ReadSourcePage(m_document, page, m_options.verticalColumns, m_forms.get()))) {
        m_source->placed.insert(page);
        return true;
    }
    ReadEveryPage();
    return false;
}

LayoutPreview LayoutPreviewer::Preview(const QString& editedText, int page)
{
    LayoutPreview preview;
    if (!(FPDF_GetDocPermissions(m_document) & FPDF_PERM_MODIFY)) {
        preview.status = LayoutSaveStatus::Forbidden;
        return preview;
    }
    const int pageCount = FPDF_GetPageCount(m_document);
    const SourceDocument& source = m_source->document;
    if (page < 0 || page >= pageCount || m_options.original.isEmpty()
        || source.pageFirstLine.size() != std::size_t(pageCount) + 1)
        return preview;
    const QStringList edited = EditedLines(editedText);
    std::vector<LineStep> steps = AlignWithSource(source, edited);
    PagePlan plan = Planner(source, edited).Plan(steps)[std::size_t(page)];
    if ((plan.changed || plan.refused) && !m_source->everyPage && !m_source->placed.count(page)) {
        if (!Place(page))
            steps = AlignWithSource(source, edited);
        plan = Planner(source, edited).Plan(steps)[std::size_t(page)];
    }
    if (plan.changed && !plan.refused && !TakeFormEdits(source, page, plan))
        plan.refused = true;
    if (!IsAnEdit(source, edited, steps)) {
        preview.status = LayoutSaveStatus::NotAnEdit;
        return preview;
    }
    preview.changed = plan.changed || plan.refused;
    preview.status = LayoutSaveStatus::Refused;
    preview.refusal = PageRefusal::Unplaced;
    if (!preview.changed) {
        preview.status = LayoutSaveStatus::Saved;
        preview.refusal = PageRefusal::None;
        return preview;
    }
    ScopedPdfPage original(FPDF_LoadPage(m_document, page));
    if (plan.refused || !original)
        return preview;

    QPDF qpdf;
    if (!LoadOriginal(qpdf, m_options.original, m_options.password)) {
        preview.status = LayoutSaveStatus::Failed;
        return preview;
    }
    FallbackFonts fonts(qpdf, NewCharacters({plan}), {m_options.fallbackFont.path, m_options.fallbackFontData},
                        {m_options.sansFallbackFont.path, m_options.sansFallbackFontData},
                        {m_options.fallbackFont.fallbackPath, m_options.rareFallbackFontData});
    const FallbackFont fallback = [&fonts](bool sans, const QString& text) { return fonts.For(sans, text); };
    std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    if (pages.size() != std::size_t(pageCount)) {
        preview.status = LayoutSaveStatus::Failed;
        return preview;
    }
    PageEditResult edit;
    if (!plan.edits.runs.empty() || !plan.edits.insertions.empty())
        edit = EditPageContent(qpdf, pages[std::size_t(page)], original.get(), PageLines(source, page), plan.edits,
                               fallback, *m_codes);
    std::set<QPDFObjGen> shown;
    if (edit.refusal == PageRefusal::None)
        edit.refusal = WriteFormEdits(qpdf, pages[std::size_t(page)], source.values[std::size_t(page)],
                                      plan.formEdits, fallback, shown);
    preview.refusal = edit.refusal;
    if (edit.refusal != PageRefusal::None)
        return preview;
    try {
        if (!shown.empty())
            SettleAppearances(qpdf);
    } catch (const std::exception&) {  // qpdf reports damage by exceptions
        preview.status = LayoutSaveStatus::Failed;
        return preview;
    }
    preview.status = LayoutSaveStatus::Failed;
    if (!WriteDocument(qpdf, preview.pdf))
        return preview;
    preview.document.reset(FPDF_LoadMemDocument64(preview.pdf.constData(), std::size_t(preview.pdf.size()),
                                                  m_options.password.isNull() ? nullptr
                                                                              : m_options.password.constData()));
    if (!preview.document || FPDF_GetPageCount(preview.document.get()) != pageCount)
        return preview;
    FormValues savedForms(preview.document.get());  // closed before the document
    ScopedPdfPage saved(FPDF_LoadPage(preview.document.get(), page));
    preview.refusal = CheckSavedPage(original.get(), saved.get(), plan, edit, m_forms ? &savedForms : nullptr);
    preview.status = preview.refusal == PageRefusal::None ? LayoutSaveStatus::Saved : LayoutSaveStatus::Refused;
    preview.changedBoxes = edit.changed;
    return preview;
}
