/*
 * Turns a text offset or a scroll position into a page number that is at least 1.
 */
#include "editor/textpage.h"

#include <algorithm>

int TextPageAt(const QList<int>& pageStarts, int offset)
{
    const auto after = std::upper_bound(pageStarts.begin(), pageStarts.end(), offset);
    return std::max(1, int(after - pageStarts.begin()));
}

int TextPageFromScroll(int position, int range, int pageCount)
{
    int page = 1;
    if (range > 0) {
        const double fraction = std::clamp(double(position) / range, 0.0, 1.0);
        // Position 30 of 100 with 5 pages: 4 * 0.3 + 0.5 = 1.7, cut to 1, gives page 2.
        page = int((pageCount - 1) * fraction + 0.5) + 1;
    }
    return std::clamp(page, 1, std::max(1, pageCount));
}
