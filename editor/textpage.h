#pragma once

#include <QList>

// The 1-based text page holding a window-text offset: the number of page starts at or before it,
// at least 1. A caret on a page's first character belongs to that page.
int TextPageAt(const QList<int>& pageStarts, int offset);

// The text page that a vertical scroll position stands for: position over range (the largest
// position), rounded to the nearest of pageCount pages. A range of 0 or less gives page 1.
int TextPageFromScroll(int position, int range, int pageCount);
