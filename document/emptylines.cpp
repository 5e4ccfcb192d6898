#include "document/emptylines.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGapThreshold = 22.5;
constexpr double kEmptyLinePitch = 15.0;
// Far beyond any page; keeps the budget an int.
constexpr double kMaxBudget = 1.0e6;

}  // namespace

int EmptyLinesForGap(double gap)
{
    if (!(gap > kGapThreshold))
        return 0;
    // Every whole line pitch in the gap after the first is one empty line.
    const double pitches = std::min(gap / kEmptyLinePitch, double(kMaxEmptyLinesPerGap + 1));
    return std::clamp(int(pitches) - 1, 0, kMaxEmptyLinesPerGap);
}

void EmptyLineBudget::SetBox(double low, double high)
{
    m_bounded = true;
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) {
        m_low = m_high = 0.0;
        m_left = 0;
        return;
    }
    m_low = low;
    m_high = high;
    m_left = int(std::min((high - low) / kEmptyLinePitch, kMaxBudget));
}

int EmptyLineBudget::ForGap(double a, double b)
{
    int empty = EmptyLinesForGap(std::fabs(a - b));
    if (m_bounded && !(Inside(a) && Inside(b))) {
        empty = std::min(empty, m_left);
        m_left -= empty;
    }
    return empty;
}
