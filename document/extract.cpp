#include "document/extract.h"

#include "pdfium/scoped.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLineTolerance = 2.0;
constexpr double kInitialBest = 1e30;
constexpr double kGapThreshold = 22.5;
constexpr double kEmptyLinePitch = 15.0;

void AppendCode(QString& text, unsigned code)
{
    if (code <= 0xFFFF) {
        text.append(QChar(char16_t(code)));
        return;
    }
    if (code > 0x10FFFF) {  // no character: its "surrogate pair" would be stray units
        text.append(QChar(QChar::ReplacementCharacter));
        return;
    }
    text.append(QChar(char16_t(0xD800 + ((code - 0x10000) >> 10))));
    text.append(QChar(char16_t(0xDC00 + (code & 0x3FF))));
}

int EmptyLinesForGap(double gap)
{
    if (!(gap > kGapThreshold))
        return 0;
    // Every whole line pitch in the gap after the first is one empty line.
    const double pitches = std::min(gap / kEmptyLinePitch, double(PageLineBuilder::kMaxEmptyLinesPerGap + 1));
    return std::clamp(int(pitches) - 1, 0, PageLineBuilder::kMaxEmptyLinesPerGap);
}

}  // namespace

void PageLineBuilder::Add(unsigned code, double x, double y)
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
        line.chars.push_back({code, x});
        // The mean moved by less than the tolerance: re-sort the entry, reusing its node.
        const auto hint = std::next(nearest);
        auto node = m_byHeight.extract(nearest);
        node.value().y = line.y;
        m_byHeight.insert(hint, std::move(node));
        return;
    }
    m_lines.push_back({y, {{code, x}}});
    m_byHeight.insert({y, int(m_lines.size() - 1)});
}

void PageLineBuilder::SetPageBox(double bottom, double top)
{
    m_bounded = true;
    if (!std::isfinite(bottom) || !std::isfinite(top) || !(top > bottom)) {
        m_boxBottom = m_boxTop = 0;
        m_outsideBudget = 0;
        return;
    }
    m_boxBottom = bottom;
    m_boxTop = top;
    m_outsideBudget = int(std::min((top - bottom) / kEmptyLinePitch, kCoordinateLimit));
}

PageLineBuilder::HeightIndex::const_iterator PageLineBuilder::FindNearestLine(double y) const
{
    // Only lines within the tolerance can win; the margin keeps rounding at the window's edges
    // from hiding a line that the exact distance test below would accept.
    const double margin = kLineTolerance + 1e-9 * (1.0 + std::fabs(y));
    auto best = m_byHeight.end();
    double bestDistance = kInitialBest;
    for (auto it = m_byHeight.lower_bound({y - margin, -1}); it != m_byHeight.end() && it->y <= y + margin; ++it) {
        const double d = std::fabs(m_lines[it->line].y - y);
        if (d >= kLineTolerance)
            continue;
        if (d < bestDistance || (d == bestDistance && it->line < best->line)) {
            bestDistance = d;
            best = it;
        }
    }
    return best;
}

void PageLineBuilder::AppendTo(QString& text)
{
    std::sort(m_lines.begin(), m_lines.end(), [](const TextLine& a, const TextLine& b) { return a.y > b.y; });
    double prevY = 0.0;
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        TextLine& line = m_lines[k];
        std::stable_sort(line.chars.begin(), line.chars.end(),
                         [](const PlacedChar& a, const PlacedChar& b) { return a.x < b.x; });
        if (k > 0) {
            text.append(u"\r\n");
            int empty = EmptyLinesForGap(prevY - line.y);
            if (m_bounded && !(Inside(prevY) && Inside(line.y))) {
                empty = std::min(empty, m_outsideBudget);
                m_outsideBudget -= empty;
            }
            for (int e = empty; e > 0; --e)
                text.append(u"\r\n");
        }
        for (const PlacedChar& c : line.chars)
            AppendCode(text, c.code);
        prevY = line.y;
    }
    m_lines.clear();
    m_byHeight.clear();
}

void AppendPageText(FPDF_PAGE page, QString& text)
{
    ScopedPdfTextPage textPage(FPDFText_LoadPage(page));
    if (!textPage)
        return;
    PageLineBuilder builder;
    FS_RECTF box{};
    if (FPDF_GetPageBoundingBox(page, &box))
        builder.SetPageBox(std::min(box.bottom, box.top), std::max(box.bottom, box.top));
    else
        builder.SetPageBox(0, 0);
    const int count = FPDFText_CountChars(textPage.get());
    for (int j = 0; j < count; ++j) {
        const unsigned code = FPDFText_GetUnicode(textPage.get(), j);
        if (code == 0 || code == 10 || code == 13)
            continue;
        double x = 0.0;
        double y = 0.0;
        if (!FPDFText_GetCharOrigin(textPage.get(), j, &x, &y))
            continue;
        builder.Add(code, x, y);
    }
    builder.AppendTo(text);
}

void ExtractPdfText(FPDF_DOCUMENT document, QString& text, QList<int>& pageStarts)
{
    text.clear();
    pageStarts.clear();
    const int pageCount = FPDF_GetPageCount(document);
    if (pageCount <= 0)
        return;
    pageStarts.reserve(pageCount);
    for (int i = 0; i < pageCount; ++i) {
        pageStarts.append(int(text.size()));
        ScopedPdfPage page(FPDF_LoadPage(document, i));
        if (!page)
            continue;
        AppendPageText(page.get(), text);
        page.reset();
        if (i < pageCount - 1)
            text.append(u"\r\n\r\n");
    }
}
