// A filled-in form written from readable PDF source: labels drawn by the page, and beside them a
// text field, a combo box, check boxes, a password field and a FreeText note, each with a value
// and an appearance of its own.
#pragma once

#include <QByteArray>

namespace formpdf {

// One A4 page. The page's text: "Name:" (baseline 700), "Plan:" (660), "Agree:" (620), "News:"
// (600), "PIN:" (580) and "Remarks follow." (560), in Helvetica 12. Beside them: the text field
// "name" (at most 20 characters) with "Taro Yamada", the combo box "plan" with プランB (of プランA
// and プランB), the check box "agree" on (export value Yes), "news" off, the password field "pin"
// holding 1234, and below a FreeText note saying "Checked by Sato" and, on a second line, "OK".
// The combo box has no appearance of its own; needAppearances asks viewers to make them all.
QByteArray FilledForm(bool needAppearances = false);

// The same page with its fields and notes, none of them filled in.
QByteArray EmptyForm();

// Two pages, each with "Name:" (Helvetica 12, baseline 700) and beside it a widget of the one text
// field "name", which holds "Taro"; needAppearances asks viewers to make the widgets' appearances.
QByteArray SharedFieldForm(bool needAppearances = false);

// One page with "Size:" (Helvetica 12, baseline 660) and beside it the radio buttons S, M and L of
// the field "size", M on.
QByteArray RadioForm();

// One page with "Colour:" (Helvetica 12, baseline 700) and beside it the list box "colour" of
// Red, Green and Blue, Green chosen.
QByteArray ListForm();

}  // namespace formpdf
