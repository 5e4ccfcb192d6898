// The empty lines that gaps between lines add to a page's text, for the line rebuild and the
// column reading alike.
#pragma once

// A gap wider than 22.5 units adds one empty line for every whole 15-unit line pitch after the
// first; one gap adds at most kMaxEmptyLinesPerGap.
inline constexpr int kMaxEmptyLinesPerGap = 200;
int EmptyLinesForGap(double gap);

// The empty lines of one page along one axis (heights for lines, x for vertical columns). A gap
// between two lines inside the page's box adds EmptyLinesForGap; inside the box those add up to
// no more than the box's extent / 15. Gaps that reach outside the box draw together on a budget
// of that many lines, so that text placed far off the page cannot fill the text with empty
// lines. Without a box every gap counts by EmptyLinesForGap alone; an empty box allows none
// outside it.
class EmptyLineBudget {
public:
    void SetBox(double low, double high);

    // The empty lines for the gap between lines at positions a and b, taken from the budget.
    int ForGap(double a, double b);

private:
    bool Inside(double position) const { return position >= m_low && position <= m_high; }

    bool m_bounded = false;
    double m_low = 0.0;
    double m_high = 0.0;
    int m_left = 0;
};
