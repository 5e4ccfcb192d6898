// Reading pages set vertically: columns that run top to bottom and follow each other right to
// left. The page's characters come in text-page order; everything here is pure geometry.
#pragma once

#include <QString>

#include <vector>

struct PageChar {
    unsigned code = 0;
    double x = 0.0;  // origin
    double y = 0.0;
    // The loose box: the character's advance by its line height. For a vertically set character
    // it is the em square the column steps through.
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
    bool upright = true;  // drawn neither turned nor slanted
    int group = 0;  // the page's own text, or 1 + the number of the form value it shows
};

// The page's bounding box; gaps reaching outside it add few empty lines (EmptyLineBudget).
struct PageBox {
    bool valid = false;  // false: no box is known, gaps are bounded one by one only
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;
};

// True when most of the page's text clearly runs in columns: at least two thirds of its
// characters (spaces aside) lie in runs of three or more upright characters of one size, each
// 0.45 to 1.3 of its height below the last on the same centre line, and such runs outnumber
// the characters that follow each other across the page by two to one.
bool IsVerticalPage(const std::vector<PageChar>& chars);

// Appends the page's text in column order. The page falls into bands where an empty strip
// crosses it (tiers of columns, running heads, page numbers), read top to bottom. In a band,
// characters and short horizontal pieces (two digits set across a column) join the column whose
// centre line lies within half an em, by running mean; columns are read right to left, each one
// line, top to bottom, with empty lines for wide gaps as between text lines. Horizontal pieces
// wider than a column (running heads, a horizontal title, page numbers written out) are read as
// text lines, before the band's columns when they lie in its upper half, else after them.
void AppendColumns(const std::vector<PageChar>& chars, QString& text, const PageBox& box = {});
