#include "writer/layoutsave.h"

#include "document/attachment.h"
#include "document/cleantext.h"
#include "document/extract.h"
#include "pdfium/scoped.h"
#include "contentedit/fallbackfonts.h"
#include "contentedit/pageedit.h"
#include "contentedit/qpdfdocument.h"
#include "writer/linediff.h"
#include "writer/pagelook.h"
#include "writer/replacefile.h"
#include "writer/savefailure.h"

#include <QtEndian>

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

// An edit keeps at least this share of the document's characters, or its text is at least this
// much the document's own; a text that is neither is another document's, or the document read in
// another order, and would wreck its pages.
constexpr double kLeastKeptShare = 0.5;
// Below this many characters one changed word is half of a document: too little text to tell.
constexpr qsizetype kFewestToJudge = 200;

// Whether the edited text keeps enough of the document's characters (white space aside): those
// of its unchanged lines, and the common start and end of each changed one.
bool IsAnEdit(const SourceDocument& source, const QStringList& edited)
{
    const auto count = [](QStringView text) {
        return qsizetype(std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); }));
    };
    qsizetype before = 0;
    for (const SourceLine& line : source.lines)
        before += count(line.text);
    qsizetype after = 0;
    for (const QString& line : edited)
        after += count(line);
    if (before < kFewestToJudge || after == 0)
        return true;
    qsizetype kept = 0;
    for (const LineStep& step : AlignWithSource(source, edited)) {
        const QString& old = source.lines[std::size_t(step.oldLine)].text;
        if (step.kind == LineStep::Equal) {
            kept += count(old);
        } else if (step.kind == LineStep::Change) {
            const ChangedSpan span = FindChangedSpan(old, edited.at(step.newLine));
            kept += count(QStringView(old).left(span.from)) + count(QStringView(old).mid(span.oldEnd));
        }
    }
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
    }
    QString characters;
    for (const char32_t c : seen)
        characters += QString::fromUcs4(&c, 1);
    return characters;
}

// The saved bytes read again: every changed page must give its edited text and look as it did
// but where the edit changed it. refused gets the pages that do not, with the reason.
bool CheckSaved(FPDF_DOCUMENT original, const QByteArray& pdf, const QByteArray& password,
                const std::vector<PagePlan>& plans, const std::map<int, PageEditResult>& changed,
                QList<int>& refused, QList<PageRefusal>& reasons)
{
    const int pageCount = int(plans.size());
    ScopedPdfDocument saved(FPDF_LoadMemDocument64(pdf.constData(), std::size_t(pdf.size()),
                                                   password.isNull() ? nullptr : password.constData()));
    if (!saved || FPDF_GetPageCount(saved.get()) != pageCount)
        return false;
    for (int i = 0; i < pageCount; ++i) {
        const auto boxes = changed.find(i);
        if (!plans[std::size_t(i)].changed || boxes == changed.end())
            continue;
        ScopedPdfPage before(FPDF_LoadPage(original, i));
        ScopedPdfPage after(FPDF_LoadPage(saved.get(), i));
        PageRefusal reason = PageRefusal::None;
        PageLook looks[2];
        if (!before || !after || !PageReadsAs(after.get(), plans[std::size_t(i)].expected, false))
            reason = PageRefusal::TextDiffers;
        else if (!DrawPageLook(before.get(), looks[0]) || !DrawPageLook(after.get(), looks[1])
                 || !LooksAlike(after.get(), looks[0], looks[1], boxes->second.changed, boxes->second.kept)
                 || !std::all_of(boxes->second.added.begin(), boxes->second.added.end(),
                                 [&](const AddedText& text) {
                                     return HasInk(after.get(), looks[1], text.box, text.colour);
                                 }))
            reason = PageRefusal::LookDiffers;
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

// Edits each changed page's content in the document qpdf holds; refused gets the pages that
// cannot be, with the reason. changed gets, for each edited page, where it may look different.
LayoutSaveStatus EditPages(FPDF_DOCUMENT document, QPDF& qpdf, FallbackFonts& fonts, const SourceDocument& source,
                           const std::vector<PagePlan>& plans, const LayoutSaveOptions& options, int count,
                           std::map<int, PageEditResult>& changed, LayoutSaveResult& result)
{
    const FallbackFont fallback = [&fonts](bool sans, const QString& text) { return fonts.For(sans, text); };
    FontCodes codes(document);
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
                const PageEditResult edit = EditPageContent(qpdf, pages[i], page.get(), PageLines(source, int(i)),
                                                            plan.edits, fallback, codes);
                refusal = edit.refusal;
                if (refusal == PageRefusal::None)
                    changed.emplace(int(i), edit);
            }
        }
        if (refusal != PageRefusal::None) {
            result.refusedPages.append(int(i) + 1);
            result.refusalReasons.append(refusal);
        }
        if (options.pageDone && !options.pageDone(++done, count))
            return LayoutSaveStatus::Cancelled;
    }
    return result.refusedPages.isEmpty() ? LayoutSaveStatus::Saved : LayoutSaveStatus::Refused;
}

QByteArray EditTextBytes(const QString& text)
{
    QByteArray content(2 + 2 * text.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(content.data());
    qToLittleEndian<quint16>(0xFEFF, out);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), out + 2 + 2 * i);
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
    std::vector<PagePlan> plans;
    if (!PlanFromOpenedText(document, options, edited, source, plans)) {
        source = ReadSource(document, options.verticalColumns);
        plans = Planner(source, edited).Plan(AlignWithSource(source, edited));
    }
    for (const PagePlan& plan : plans)
        result.changedPages += plan.changed || plan.refused ? 1 : 0;
    if (!IsAnEdit(source, edited)) {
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
        || (!HasAttachment(qpdf, QString::fromUtf16(kLayoutSaveMarkName))
            && !ReplaceAttachment(qpdf, QString::fromUtf16(kLayoutSaveMarkName), "1"))
        || !WriteDocument(qpdf, bytes)
        || !CheckSaved(document, bytes, options.password, plans, changed, result.refusedPages, result.refusalReasons))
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
