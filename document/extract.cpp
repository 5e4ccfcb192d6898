#include "document/extract.h"

#include "document/columns.h"
#include "document/formvalues.h"
#include "document/tablecells.h"
#include "document/textcolumns.h"
#include "pdfium/scoped.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLineTolerance = 2.0;
constexpr double kInitialBest = 1e30;

}  // namespace

void AppendCodePoint(QString& text, unsigned code)
{
    if (code <= 0xFFFF) {
        text.append(QChar(char16_t(code)));
        return;
    }
    if (code > 0x10FFFF) {  // no character: its "surrogate pair" would be stray units
        text.append(QChar(QChar::ReplacementCharacter));
        return;
    }
    // U+1F600 gives 0xF600 >> 10 = 0x3D, so D83D, then 0x200, so DE00. The low half needs no
    // subtraction, since 0x10000 is a multiple of 0x400.
    text.append(QChar(char16_t(0xD800 + ((code - 0x10000) >> 10))));
    text.append(QChar(char16_t(0xDC00 + (code & 0x3FF))));
}

void PageLineBuilder::Add(unsigned code, double x, double y, int source, int group)
{
    if (code == 0 || code == 10 || code == 13)
        return;
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    x = std::clamp(x, -kCoordinateLimit, kCoordinateLimit);
    y = std::clamp(y, -kCoordinateLimit, kCoordinateLimit);

    const auto nearest = FindNearestLine(y);
    if (nearest != m_byHeight.end()) {
        TextLine& line = m_lines[nearest->line];
        const double k = double(line.chars.size());
        line.y = (k * line.y + y) / (k + 1);
        line.chars.push_back({code, x, source, group});
        // The mean moved by less than the tolerance: re-sort the entry, reusing its node.
        const auto hint = std::next(nearest);
        auto node = m_byHeight.extract(nearest);
        node.value().y = line.y;
        m_byHeight.insert(hint, std::move(node));
        return;
    }
    m_lines.push_back({y, {{code, x, source, group}}, {}, 0.0});
    m_byHeight.insert({y, int(m_lines.size() - 1)});
}

void PageLineBuilder::AddFixedLine(const QString& line, double y, double bottom)
{
    if (line.isEmpty() || !std::isfinite(y) || !std::isfinite(bottom))
        return;
    m_lines.push_back({std::clamp(y, -kCoordinateLimit, kCoordinateLimit), {}, line,
                       std::clamp(std::min(y, bottom), -kCoordinateLimit, kCoordinateLimit)});
}

PageLineBuilder::HeightIndex::const_iterator PageLineBuilder::FindNearestLine(double y) const
{
    // Only lines within the tolerance can win; the margin keeps rounding at the window's edges
    // from hiding a line that the exact distance test below would accept.
    const double margin = kLineTolerance + 1e-9 * (1.0 + std::fabs(y));
    auto best = m_byHeight.end();
    double bestDistance = kInitialBest;
    // Line -1 sorts before every real index, so an entry exactly at the lower edge is still
    // visited.
    for (auto it = m_byHeight.lower_bound({y - margin, -1}); it != m_byHeight.end() && it->y <= y + margin; ++it) {
        const double d = std::fabs(m_lines[it->line].y - y);
        if (d >= kLineTolerance)
            continue;
        // The walk goes by height, so a tie needs the index test: with lines at 99 and 101 and a
        // character at 100, the line created first wins.
        if (d < bestDistance || (d == bestDistance && it->line < best->line)) {
            bestDistance = d;
            best = it;
        }
    }
    return best;
}

void PageLineBuilder::AppendTo(QString& text, EmptyLineBudget& budget, std::vector<int>* sources)
{
    std::sort(m_lines.begin(), m_lines.end(), [](const TextLine& a, const TextLine& b) { return a.y > b.y; });
    double prevY = 0.0;
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        TextLine& line = m_lines[k];
        std::stable_sort(line.chars.begin(), line.chars.end(),
                         [](const PlacedChar& a, const PlacedChar& b) { return a.x < b.x; });
        if (k > 0) {
            text.append(u"\r\n");
            for (int e = budget.ForGap(prevY, line.y); e > 0; --e)
                text.append(u"\r\n");
            if (sources)
                sources->resize(std::size_t(text.size()), -1);
        }
        text.append(line.fixed);
        if (sources)
            sources->resize(std::size_t(text.size()), -1);
        for (std::size_t j = 0; j < line.chars.size(); ++j) {
            const PlacedChar& c = line.chars[j];
            if (j > 0 && c.group != line.chars[j - 1].group && c.code != u' ' && line.chars[j - 1].code != u' ') {
                text.append(u' ');
                if (sources)
                    sources->resize(std::size_t(text.size()), -1);
            }
            AppendCodePoint(text, c.code);
            if (sources)
                sources->resize(std::size_t(text.size()), c.source);  // line breaks before it stay -1
        }
        prevY = line.fixed.isEmpty() ? line.y : line.bottom;
    }
    m_lines.clear();
    m_byHeight.clear();
}

namespace {

// Quarter turns clockwise, as a page's /Rotate turns its content on screen: (x, y) of the page
// becomes (x, y) as shown, up to a shift that no ordering or gap depends on.
void Turn(int quarters, double& x, double& y)
{
    const double ox = x;
    const double oy = y;
    switch (quarters & 3) {
    case 1: x = oy; y = -ox; break;
    case 2: x = -ox; y = -oy; break;
    case 3: x = -oy; y = ox; break;
    default: break;
    }
}

// Neither turned, mirrored nor slanted, after the glyph's axes are turned by quarters.
bool IsUpright(const FS_MATRIX& m, int quarters)
{
    double a = m.a, b = m.b, c = m.c, d = m.d;
    Turn(quarters, a, b);
    Turn(quarters, c, d);
    return a > 0 && d > 0 && std::fabs(b) <= 0.05 * a && std::fabs(c) <= 0.05 * d;
}

// The quarter turns a page is read with: its /Rotate when more of its characters read upright as
// it is shown than as its content draws them (a landscape table or an upside-down page drawn
// turned to stand upright on screen), else none: every other page is read in its own coordinates.
int ReadingTurn(FPDF_PAGE page, FPDF_TEXTPAGE textPage)
{
    const int rotation = FPDFPage_GetRotation(page);
    if (rotation <= 0 || rotation > 3)
        return 0;
    int shownUpright = 0;
    int ownUpright = 0;
    const int count = FPDFText_CountChars(textPage);
    for (int j = 0; j < count; ++j) {
        FS_MATRIX m{};
        if (!FPDFText_GetMatrix(textPage, j, &m))
            continue;
        shownUpright += IsUpright(m, rotation);
        ownUpright += IsUpright(m, 0);
    }
    return shownUpright > ownUpright ? rotation : 0;
}

// A page whose box cannot be read gets an empty one: gaps outside it add nothing.
PageBox BoundingBox(FPDF_PAGE page, int quarters)
{
    FS_RECTF box{};
    if (!FPDF_GetPageBoundingBox(page, &box))
        return {true, 0.0, 0.0, 0.0, 0.0};
    double x1 = box.left, y1 = box.bottom, x2 = box.right, y2 = box.top;
    Turn(quarters, x1, y1);
    Turn(quarters, x2, y2);
    return {true, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The page's form values placed in the coordinates it is read in (turned by quarters), on the
// baselines of its characters where a one-line value meets them.
std::vector<FormChar> ReadFormChars(FPDF_PAGE page, FormValues& forms, int quarters, std::vector<double> baselines)
{
    std::vector<FormValue> values = forms.OfPage(page);
    if (values.empty())
        return {};
    for (FormValue& value : values) {
        double x1 = value.left, y1 = value.bottom, x2 = value.right, y2 = value.top;
        Turn(quarters, x1, y1);
        Turn(quarters, x2, y2);
        value.left = std::min(x1, x2);
        value.right = std::max(x1, x2);
        value.bottom = std::min(y1, y2);
        value.top = std::max(y1, y2);
    }
    std::sort(baselines.begin(), baselines.end());
    return PlaceFormValues(values, baselines);
}

void AppendLines(FPDF_PAGE page, FPDF_TEXTPAGE textPage, QString& text, std::vector<int>* sources = nullptr,
                 FormValues* forms = nullptr)
{
    const int turn = ReadingTurn(page, textPage);
    PageLineBuilder builder;
    const PageBox box = BoundingBox(page, turn);
    builder.SetPageBox(box.bottom, box.top);
    std::vector<double> baselines;
    const int count = FPDFText_CountChars(textPage);
    for (int j = 0; j < count; ++j) {
        const unsigned code = FPDFText_GetUnicode(textPage, j);
        if (code == 0 || code == 10 || code == 13)
            continue;
        double x = 0.0;
        double y = 0.0;
        if (!FPDFText_GetCharOrigin(textPage, j, &x, &y))
            continue;
        Turn(turn, x, y);
        builder.Add(code, x, y, j);
        if (forms)
            baselines.push_back(y);
    }
    if (forms) {
        for (const FormChar& c : ReadFormChars(page, *forms, turn, std::move(baselines)))
            builder.Add(c.code, c.x, c.y, c.source, c.group);
    }
    builder.AppendTo(text, sources);
}

// The characters the line rebuild takes, in the same order, with their boxes and orientation,
// turned by quarters.
std::vector<PageChar> ReadPageChars(FPDF_TEXTPAGE textPage, int quarters)
{
    std::vector<PageChar> chars;
    const int count = FPDFText_CountChars(textPage);
    chars.reserve(std::size_t(std::max(count, 0)));
    for (int j = 0; j < count; ++j) {
        PageChar c;
        c.code = FPDFText_GetUnicode(textPage, j);
        if (c.code == 0 || c.code == 10 || c.code == 13)
            continue;
        if (!FPDFText_GetCharOrigin(textPage, j, &c.x, &c.y))
            continue;
        Turn(quarters, c.x, c.y);
        FS_RECTF box{};
        if (FPDFText_GetLooseCharBox(textPage, j, &box)) {
            double x1 = box.left, y1 = box.bottom, x2 = box.right, y2 = box.top;
            Turn(quarters, x1, y1);
            Turn(quarters, x2, y2);
            c.left = std::min(x1, x2);
            c.right = std::max(x1, x2);
            c.bottom = std::min(y1, y2);
            c.top = std::max(y1, y2);
        } else {
            c.left = c.right = c.bottom = c.top = std::nan("");
        }
        FS_MATRIX m{};
        // Turned, mirrored or slanted glyphs never make a column.
        c.upright = FPDFText_GetMatrix(textPage, j, &m) && IsUpright(m, quarters);
        chars.push_back(c);
    }
    return chars;
}

// The page's form values as characters among its own, for the column reading.
void AddFormChars(FPDF_PAGE page, FormValues& forms, int quarters, std::vector<PageChar>& chars)
{
    std::vector<double> baselines;
    baselines.reserve(chars.size());
    for (const PageChar& c : chars)
        baselines.push_back(c.y);
    for (const FormChar& f : ReadFormChars(page, forms, quarters, std::move(baselines))) {
        PageChar c;
        c.code = f.code;
        c.x = f.x;
        c.y = f.y;
        c.left = f.left;
        c.right = f.right;
        c.bottom = f.bottom;
        c.top = f.top;
        c.group = f.group;
        chars.push_back(c);
    }
}

}  // namespace

void AppendPageText(FPDF_PAGE page, QString& text, bool readingOrder, bool* readsVertically, FormValues* forms)
{
    ScopedPdfTextPage textPage(FPDFText_LoadPage(page));
    if (!textPage)
        return;
    if (!readingOrder) {
        AppendLines(page, textPage.get(), text, nullptr, forms);
        if (readsVertically) {
            const int turn = ReadingTurn(page, textPage.get());
            *readsVertically = (FPDFPage_GetRotation(page) == 0 || turn != 0)
                && IsVerticalPage(ReadPageChars(textPage.get(), turn));
        }
        return;
    }
    const int turn = ReadingTurn(page, textPage.get());
    std::vector<PageChar> chars = ReadPageChars(textPage.get(), turn);
    if (forms)
        AddFormChars(page, *forms, turn, chars);
    const PageBox box = BoundingBox(page, turn);
    // A page shown turned whose text is not drawn turned with it reads across what its content
    // calls columns.
    if ((FPDFPage_GetRotation(page) == 0 || turn != 0) && IsVerticalPage(chars)) {
        AppendColumns(chars, text, box);
        return;
    }
    if (AppendTextColumns(chars, text, box))
        return;
    std::vector<PathLine> lines = ReadPathLines(page);
    for (PathLine& line : lines) {
        Turn(turn, line.x1, line.y1);
        Turn(turn, line.x2, line.y2);
    }
    PageLineBuilder builder;
    builder.SetPageBox(box.bottom, box.top);
    AddCharsInCells(chars, FindCells(lines), builder);
    builder.AppendTo(text);
}

void AppendPageLines(FPDF_PAGE page, FPDF_TEXTPAGE textPage, QString& text, std::vector<int>& sources,
                     FormValues* forms)
{
    AppendLines(page, textPage, text, &sources, forms);
    sources.resize(std::size_t(text.size()), -1);
}

void ExtractPdfText(FPDF_DOCUMENT document, QString& text, QList<int>& pageStarts, bool readingOrder,
                    bool formValues)
{
    text.clear();
    pageStarts.clear();
    const int pageCount = FPDF_GetPageCount(document);
    if (pageCount <= 0)
        return;
    pageStarts.reserve(pageCount);
    FormValues forms(document);
    for (int i = 0; i < pageCount; ++i) {
        pageStarts.append(int(text.size()));
        ScopedPdfPage page(FPDF_LoadPage(document, i));
        if (!page)
            continue;
        AppendPageText(page.get(), text, readingOrder, nullptr, formValues ? &forms : nullptr);
        page.reset();
        if (i < pageCount - 1)
            text.append(u"\r\n\r\n");
    }
}
