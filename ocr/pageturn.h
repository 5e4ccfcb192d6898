// Turning a page image by quarter turns, for pages scanned on their side or upside down.
#pragma once

#include "ocr/greypage.h"

// The page turned clockwise by degrees (0, 90, 180 or 270) into turned. False when the memory
// for it cannot be had.
bool TurnGreyPage(const GreyPage& page, int degrees, GreyPage& turned);
