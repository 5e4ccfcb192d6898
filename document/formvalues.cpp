#include "document/formvalues.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The size a field without one is read at, and the line pitch of a value of several lines.
constexpr double kDefaultSize = 12.0;
constexpr double kLinePitch = 1.2;
// A field's text starts this far inside its rectangle (its border and padding).
constexpr double kInset = 2.0;

QString FromUtf16(const std::vector<FPDF_WCHAR>& buffer, unsigned long bytes)
{
    if (bytes < 2 || bytes > buffer.size() * 2)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(bytes / 2 - 1));
}

// PDFium's two calls for a string: its size in bytes, then the string.
template <typename Call>
QString ReadString(Call call)
{
    const unsigned long bytes = call(nullptr, 0);
    if (bytes < 2)
        return {};
    std::vector<FPDF_WCHAR> buffer((bytes + 1) / 2);
    if (call(buffer.data(), bytes) != bytes)
        return {};
    return FromUtf16(buffer, bytes);
}

// The size a default appearance string sets with Tf ("/Helv 12 Tf 0 g"); 0 when it sets none.
double DefaultAppearanceSize(const QString& appearance)
{
    const QStringList tokens = appearance.simplified().split(u' ');
    for (qsizetype k = 1; k < tokens.size(); ++k) {
        if (tokens.at(k) == QLatin1String("Tf")) {
            bool ok = false;
            const double size = tokens.at(k - 1).toDouble(&ok);
            return ok && std::isfinite(size) && size > 0.0 ? size : 0.0;
        }
    }
    return 0.0;
}

bool IsShown(FPDF_ANNOTATION annot)
{
    constexpr int kNotShown = FPDF_ANNOT_FLAG_INVISIBLE | FPDF_ANNOT_FLAG_HIDDEN | FPDF_ANNOT_FLAG_NOVIEW;
    return (FPDFAnnot_GetFlags(annot) & kNotShown) == 0;
}

// Whether the widget's field may have a value: /V on the widget, or a parent field (which PDFium
// does not open for an annotation) that may hold it. Asked before the form is: a form of fields
// nobody filled in then costs no form-fill environment, and no page view.
bool MayHaveValue(FPDF_ANNOTATION widget)
{
    return FPDFAnnot_HasKey(widget, "V") || FPDFAnnot_HasKey(widget, "Parent");
}

}  // namespace

FormValues::FormValues(FPDF_DOCUMENT document) : m_document(document)
{
    m_info.version = 1;
}

class FormValues::PageView {
public:
    PageView(FormValues& values, FPDF_PAGE page) : m_values(values), m_page(page) {}
    ~PageView()
    {
        if (m_form)
            FORM_OnBeforeClosePage(m_page, m_form);
    }
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    FPDF_PAGE Page() const { return m_page; }
    FPDF_FORMHANDLE Form()
    {
        if (!m_form && (m_form = m_values.Form()))
            FORM_OnAfterLoadPage(m_page, m_form);
        return m_form;
    }

private:
    FormValues& m_values;
    FPDF_PAGE m_page;
    FPDF_FORMHANDLE m_form = nullptr;
};

FPDF_FORMHANDLE FormValues::Form()
{
    if (!m_formMade) {
        m_formMade = true;
        m_form.reset(FPDFDOC_InitFormFillEnvironment(m_document, &m_info));
    }
    return m_form.get();
}

bool FormValues::Read(PageView& view, int index, FormValue& value)
{
    ScopedPdfAnnotation annot(FPDFPage_GetAnnot(view.Page(), index));
    if (!annot || !IsShown(annot.get()))
        return false;
    const int subtype = FPDFAnnot_GetSubtype(annot.get());
    if (subtype != FPDF_ANNOT_WIDGET && subtype != FPDF_ANNOT_FREETEXT)
        return false;
    FS_RECTF rect{};
    if (!FPDFAnnot_GetRect(annot.get(), &rect))
        return false;
    value.annotation = index;
    value.left = std::min(rect.left, rect.right);
    value.right = std::max(rect.left, rect.right);
    value.bottom = std::min(rect.bottom, rect.top);
    value.top = std::max(rect.bottom, rect.top);
    FPDF_ANNOTATION handle = annot.get();
    if (subtype == FPDF_ANNOT_FREETEXT) {
        value.kind = FormValue::Note;
        value.multiline = true;
        value.text = ReadString([&](FPDF_WCHAR* b, unsigned long n) { return FPDFAnnot_GetStringValue(handle, "Contents", b, n); });
        value.size = DefaultAppearanceSize(
            ReadString([&](FPDF_WCHAR* b, unsigned long n) { return FPDFAnnot_GetStringValue(handle, "DA", b, n); }));
        return !value.text.isEmpty();
    }
    if (!MayHaveValue(handle))
        return false;
    FPDF_FORMHANDLE form = view.Form();
    if (!form)
        return false;
    const int type = FPDFAnnot_GetFormFieldType(form, handle);
    const int flags = FPDFAnnot_GetFormFieldFlags(form, handle);
    if (type == FPDF_FORMFIELD_CHECKBOX || type == FPDF_FORMFIELD_RADIOBUTTON) {
        if (!FPDFAnnot_IsChecked(form, handle))
            return false;
        value.kind = FormValue::Check;
        value.text = ReadString(
            [&](FPDF_WCHAR* b, unsigned long n) { return FPDFAnnot_GetFormFieldExportValue(form, handle, b, n); });
    } else if (type == FPDF_FORMFIELD_TEXTFIELD || type == FPDF_FORMFIELD_COMBOBOX || type == FPDF_FORMFIELD_LISTBOX) {
        // A password field shows dots, never its value.
        if (type == FPDF_FORMFIELD_TEXTFIELD && (flags & FPDF_FORMFLAG_TEXT_PASSWORD))
            return false;
        value.kind = type == FPDF_FORMFIELD_TEXTFIELD ? FormValue::Text
                     : type == FPDF_FORMFIELD_COMBOBOX ? FormValue::Choice
                                                       : FormValue::List;
        value.multiline = type == FPDF_FORMFIELD_TEXTFIELD && (flags & FPDF_FORMFLAG_TEXT_MULTILINE);
        value.text = ReadString(
            [&](FPDF_WCHAR* b, unsigned long n) { return FPDFAnnot_GetFormFieldValue(form, handle, b, n); });
        const int options = value.kind == FormValue::List ? FPDFAnnot_GetOptionCount(form, handle) : 0;
        for (int k = 0; k < options; ++k)
            value.options.append(ReadString(
                [&](FPDF_WCHAR* b, unsigned long n) { return FPDFAnnot_GetOptionLabel(form, handle, k, b, n); }));
    } else {
        return false;
    }
    float size = 0.0f;
    if (FPDFAnnot_GetFontSize(form, handle, &size) && std::isfinite(size) && size > 0.0f)
        value.size = size;
    return !value.text.isEmpty();
}

std::vector<FormValue> FormValues::OfPage(FPDF_PAGE page)
{
    std::vector<FormValue> values;
    PageView view(*this, page);
    const int count = FPDFPage_GetAnnotCount(page);
    for (int i = 0; i < count; ++i) {
        FormValue value;
        if (Read(view, i, value))
            values.push_back(std::move(value));
    }
    return values;
}

bool FormValues::PageHasValues(FPDF_PAGE page)
{
    PageView view(*this, page);
    const int count = FPDFPage_GetAnnotCount(page);
    for (int i = 0; i < count; ++i) {
        FormValue value;
        if (Read(view, i, value))
            return true;
    }
    return false;
}

int FormValueSource(int value, int unit)
{
    if (value < 0 || value >= kMaxFormValues || unit < 0 || unit >= kMaxFormValueUnits)
        return -1;
    return -2 - (value * kMaxFormValueUnits + unit);
}

bool DecodeFormValueSource(int source, int& value, int& unit)
{
    if (source > -2)
        return false;
    const int k = -2 - source;
    value = k / kMaxFormValueUnits;
    unit = k % kMaxFormValueUnits;
    return true;
}

namespace {

// The baseline of the page's text nearest to y within [low, high], else y.
double Snap(const std::vector<double>& baselines, double y, double low, double high)
{
    double best = y;
    double distance = 1e300;
    auto it = std::lower_bound(baselines.begin(), baselines.end(), low);
    for (; it != baselines.end() && *it <= high; ++it) {
        if (std::fabs(*it - y) < distance) {
            distance = std::fabs(*it - y);
            best = *it;
        }
    }
    return best;
}

}  // namespace

std::vector<FormChar> PlaceFormValues(const std::vector<FormValue>& values, const std::vector<double>& baselines)
{
    std::vector<FormChar> chars;
    for (std::size_t v = 0; v < values.size(); ++v) {
        const FormValue& value = values[v];
        const double height = value.top - value.bottom;
        double size = value.size > 0.0 ? value.size : std::min(kDefaultSize, std::max(height - 2 * kInset, 1.0));
        const QStringList lines = QString(value.text).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                      .replace(u'\r', u'\n').split(u'\n');
        // Where a one-line field draws its text: centred, the baseline a fifth of the size above
        // the box's bottom.
        double y = value.multiline || lines.size() > 1 ? value.top - kInset - 0.8 * size
                                                     : value.bottom + (height - size) / 2.0 + 0.2 * size;
        if (!value.multiline && lines.size() == 1)
            y = Snap(baselines, y, value.bottom, value.top);
        // Units of the value: a line break of two units counts two.
        int unit = 0;
        const QString& text = value.text;
        for (const QString& line : lines) {
            const QList<uint> codes = line.toUcs4();
            const double width = std::max(value.right - value.left - 2 * kInset, 1.0);
            const double step = codes.isEmpty() ? 0.0 : std::min(size, width / double(codes.size()));
            double x = value.left + kInset;
            for (const uint code : codes) {
                FormChar c;
                c.code = code;
                c.x = x;
                c.y = y;
                c.left = x;
                c.right = x + step;
                c.bottom = y - 0.2 * size;
                c.top = y + 0.8 * size;
                c.source = FormValueSource(int(v), unit);
                c.group = int(v) + 1;
                chars.push_back(c);
                x += step;
                unit += code > 0xFFFF ? 2 : 1;
            }
            // Past the line break that ended the line, as the value has it.
            if (unit < text.size() && text.at(unit) == u'\r')
                ++unit;
            if (unit < text.size() && text.at(unit) == u'\n')
                ++unit;
            y -= kLinePitch * size;
        }
    }
    return chars;
}
