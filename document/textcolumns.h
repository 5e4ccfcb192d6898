// Reading horizontal pages set in two or more columns: column by column, each top to bottom,
// columns left to right, with pieces that run across the columns read where they stand.
#pragma once

#include "document/columns.h"

#include <QString>

#include <vector>

// An empty strip between two columns, in page units.
struct Gutter {
    double left = 0.0;
    double right = 0.0;
};

// The gutters of a page set in columns, left to right; none for any other page. A gutter is an
// empty strip at least 0.8 em wide that no row of text crosses along at least half of the text's
// height, with text on both sides. Every column it makes must be at least 8 em wide, filled (most
// of its lines span three quarters of it) and set as text: lines at most 1.6 em apart as a rule,
// most of them in runs of three or more between empty strips across the page. So tables, grids
// and forms (narrow, ragged or spaced-out cells) and indents (nothing on one side) find none.
std::vector<Gutter> FindGutters(const std::vector<PageChar>& chars);

// For a page set in columns (FindGutters), appends its text in reading order and returns true;
// appends nothing to any other page and returns false. Rows that cross a gutter (titles,
// headings across, captions, page numbers) and empty strips across the whole page split it into
// groups, read top to bottom; a group's columns are read left to right. Lines and the empty lines
// of gaps within each piece are rebuilt as on any other page; a column ends without empty lines.
bool AppendTextColumns(const std::vector<PageChar>& chars, QString& text, const PageBox& box = {});
