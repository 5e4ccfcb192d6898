// Why a page could not be saved with its layout, in words its user understands.
#pragma once

#include <QString>

enum class PageRefusal {
    None,
    Unplaced,     // the page was read in columns, or its characters could not be placed
    Mapping,      // the page's text could not be matched with its content
    Encoding,     // the font's codes cannot be told apart
    Room,         // the new text does not fit beside the text that stays
    Font,         // no font draws the new characters
    Outside,      // the new text would leave the page
    TextDiffers,  // the saved page reads otherwise than the edit
    LookDiffers,  // the saved page looks different outside the edit
    FieldValue,   // a form field cannot take the new value
};

QString RefusalText(PageRefusal reason);
