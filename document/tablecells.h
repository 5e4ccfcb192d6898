// Reading tables whose cells the page's rules draw: a row of cells is one line, its cells apart
// by a space and each cell's wrapped lines joined, where the plain rebuild would run a cell's
// first line into the next cell and leave its second line alone below.
#pragma once

#include "document/columns.h"
#include "pdfium/fpdf.h"

#include <vector>

class PageLineBuilder;

// A straight piece of a path drawn on the page, in page units.
struct PathLine {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

// A cell: the rectangle between two horizontal and two vertical rules. row counts the table's
// rows from the top of the page.
struct TableCell {
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;
    int row = 0;
};

// The straight lines of the page's own path objects (not those inside forms), at most a few
// thousand: a page drawn with more is read without cells.
std::vector<PathLine> ReadPathLines(FPDF_PAGE page);

// The cells the horizontal and vertical lines enclose, in rows of two cells or more (a box
// around a paragraph is no table), top row first, each row left to right.
std::vector<TableCell> FindCells(const std::vector<PathLine>& lines);

// Adds the characters to builder: those inside cells as one line for each row, its cells'
// texts apart by a space, a cell's lines joined (without a space between Japanese characters);
// every other character as it comes. Without cells, every character as it comes.
void AddCharsInCells(const std::vector<PageChar>& chars, const std::vector<TableCell>& cells, PageLineBuilder& builder);
