// What a page's filled-in form fields show and what its FreeText notes say, with where each is
// drawn, so that the line rebuild reads them among the page's own text.
#pragma once

#include "pdfium/fpdfforms.h"

#include <QString>
#include <QStringList>

#include <vector>

struct FormValue {
    enum Kind { Text, Choice, List, Check, Note };  // Choice: a combo box; List: a list box
    Kind kind = Text;
    int annotation = 0;  // its index in the page's /Annots
    QString text;        // line breaks as the value has them
    // The annotation's rectangle, in page coordinates.
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;
    double size = 0.0;  // its font size; 0: not given (sized to fit)
    bool multiline = false;
    QStringList options;  // a list box's option labels, which it shows
};

// The values of one document's pages. The form-fill environment is made the first time a page
// has a widget, so a document without fields never makes one.
class FormValues {
public:
    explicit FormValues(FPDF_DOCUMENT document);
    FormValues(const FormValues&) = delete;
    FormValues& operator=(const FormValues&) = delete;

    // The page's values in annotation order: text and choice fields with a value, check boxes and
    // radio buttons that are on (as their export value), FreeText notes with contents. Hidden
    // annotations, password fields, buttons and signatures are left out.
    std::vector<FormValue> OfPage(FPDF_PAGE page);
    // Whether OfPage would give anything.
    bool PageHasValues(FPDF_PAGE page);

private:
    // The form, having seen page: its check boxes tell their state only then.
    class PageView;
    FPDF_FORMHANDLE Form();
    bool Read(PageView& view, int index, FormValue& value);

    FPDF_DOCUMENT m_document;
    FPDF_FORMFILLINFO m_info{};  // the form handle points to it
    ScopedPdfFormHandle m_form;
    bool m_formMade = false;
};

// The line rebuild's source of unit `unit` of the page's value number `value`: below -1, apart
// from the text page's characters (0 and up) and the units of no source (-1). A value beyond
// kMaxFormValues, or a unit beyond kMaxFormValueUnits, has none (-1): it cannot be saved back.
inline constexpr int kMaxFormValues = 2046;
inline constexpr int kMaxFormValueUnits = 1 << 20;
int FormValueSource(int value, int unit);
// The value and unit a source names; false for a text page character or no source.
bool DecodeFormValueSource(int source, int& value, int& unit);

// A character of a value, placed for the line rebuild in the coordinates the page is read in.
struct FormChar {
    unsigned code = 0;
    double x = 0.0;  // origin
    double y = 0.0;
    double left = 0.0;  // box
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
    int source = -1;  // FormValueSource
    int group = 0;    // 1 + the value's number: characters of different groups stand a space apart
};

// The characters of values, whose rectangles are given in reading coordinates, each line of a
// value set along its rectangle from the left. A one-line value sits on the baseline of the
// page's text that runs through its rectangle (the nearest of baselines, ascending, within it),
// else centred in it as a field draws it; the lines of a value of several lines, or of a
// multi-line field, run down from its top at 1.2 times the font size.
std::vector<FormChar> PlaceFormValues(const std::vector<FormValue>& values, const std::vector<double>& baselines);
