// Writes a changed form value back into the document being written: a field's value (/V) with the
// appearance of each of its widgets made anew, or a FreeText note's contents and appearance. The
// field stays a field; the appearance keeps what the old one drew besides its text (border,
// background) and sets the new text in a fallback font, in the size and colour the field asks.
#pragma once

#include "contentedit/pageedit.h"
#include "contentedit/refusal.h"
#include "document/formvalues.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QString>

#include <set>

// annotation is the widget or note whose value the page showed; kind what it is. A check box or
// radio button takes the export value of one of its field's widgets (on) or nothing (off), a list
// box one of its options, shown as its list with that one marked; any other value is refused
// (FieldValue). shown gets the annotations whose look changed: every widget of the field, on
// whatever page.
PageRefusal WriteFormValue(QPDF& qpdf, QPDFObjectHandle annotation, FormValue::Kind kind, const QString& value,
                           const FallbackFont& fallback, std::set<QPDFObjGen>& shown);

// A form that asks viewers to make its appearances (/NeedAppearances) has them drawn from each
// field's value in its default font, which may lack the new characters: once every widget of
// the document has an appearance of its own, the form asks no more.
void SettleAppearances(QPDF& qpdf);
