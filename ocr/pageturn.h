// Turning a page image by quarter turns, for pages scanned on their side or upside down, and
// halving it for the cheaper look that finds which way up it is.
#pragma once

#include "ocr/greypage.h"

// The page turned clockwise by degrees (0, 90, 180 or 270) into turned. False when the memory
// for it cannot be had.
bool TurnGreyPage(const GreyPage& page, int degrees, GreyPage& turned);

// The page at half its resolution, each pixel the mean of four. False when the memory for it
// cannot be had or the page is too small to halve.
bool HalveGreyPage(const GreyPage& page, GreyPage& half);
