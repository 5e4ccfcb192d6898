/*
 * Writes interactive forms as PDF source, one builder for each arrangement of fields. Every
 * builder passes a list of object bodies to rawpdf::Build, and the place in that list, counted
 * from 1, is the object number that references such as "7 0 R" use. Adding or removing an object
 * therefore means renumbering the references after it. A field's value and the appearance drawn
 * for it are separate pieces of source, and they have to be changed together.
 */
#include "tests/support/formpdf.h"

#include "tests/support/rawpdf.h"

#include <QString>

namespace formpdf {

namespace {

// A PDF text string in UTF-16BE with its byte order mark, as hex.
QByteArray Utf16(const QString& text)
{
    // Each UTF-16 unit becomes four hex digits, so プランB gives <FEFF30D730E930F30042>. A character
    // beyond U+FFFF arrives as two units and comes out as a surrogate pair, as the encoding
    // requires.
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + ">";
}

// Serves both FilledForm and EmptyForm. Both have the same 16 objects, and filled only changes the
// values and appearances inside them, so the references hold either way.
QByteArray Form(bool filled, bool needAppearances = false)
{
    // Td moves relative to the start of the previous line, so the baselines run 700, 660, 620,
    // 600, 580, 560. Changing one step moves every label below it away from its field.
    const QByteArray page =
        "BT /F1 12 Tf 72 700 Td (Name:) Tj 0 -40 Td (Plan:) Tj 0 -40 Td (Agree:) Tj 0 -20 Td (News:) Tj "
        "0 -20 Td (PIN:) Tj 0 -20 Td (Remarks follow.) Tj ET";
    // Viewers may show this stored drawing instead of making one from the value, so its text has
    // to equal the /V of object 7. The /Tx BMC and EMC pair marks the part a viewer replaces when
    // the value changes.
    const QByteArray textAppearance = filled ? "/Tx BMC q BT /Helv 12 Tf 0 g 2 6 Td (Taro Yamada) Tj ET Q EMC" : "";
    // In ZapfDingbats the character 4 is a check mark. It does not depend on filled: the drawing
    // for the on state has to exist even while the box is off, and both check boxes share it.
    const QByteArray check = "q 0 g BT /ZaDb 10 Tf 2 3 Td (4) Tj ET Q";
    const QByteArray noteAppearance = filled ? "q 0 0 1 RG 1 w 0.5 0.5 227 39 re S Q "
                                               "BT /Helv 10 Tf 0 g 2 28 Td (Checked by Sato) Tj 0 -12 Td (OK) Tj ET"
                                             : "q 0 0 1 RG 1 w 0.5 0.5 227 39 re S Q";
    // Used for both /V, the field's value, and /AS, the appearance in use. It has to be a key of
    // the box's /N dictionary, which has /Yes and /Off.
    const QByteArray on = filled ? "/Yes" : "/Off";
    // Fields 7, 9, 10, 13 and 14 are field and widget in one object, so they appear in both
    // /Fields and /Annots. The note, 15, is an annotation but no field and is only in /Annots. In
    // /Ff, 131072 (bit 18) makes the choice field a combo box and 8192 (bit 14) makes the text
    // field a password field.
    return rawpdf::Build({
        // 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6 ZapfDingbats
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << "
        + (needAppearances ? QByteArray("/NeedAppearances true ") : QByteArray())
        + "/Fields [7 0 R 9 0 R 10 0 R 13 0 R 14 0 R] "
        "/DR << /Font << /Helv 5 0 R /ZaDb 6 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /Annots [7 0 R 9 0 R 10 0 R 13 0 R 14 0 R 15 0 R] >>",
        rawpdf::Stream("", page),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        // 7 the text field and 8 its appearance
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /MaxLen 20 /Rect [150 695 400 715] /F 4 "
        + (filled ? QByteArray("/V (Taro Yamada) ") : QByteArray())
        + "/DA (/Helv 12 Tf 0 g) /AP << /N 8 0 R >> /P 3 0 R >>",
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 250 20] /Resources << /Font << /Helv 5 0 R >> >>",
                       textAppearance),
        // 9 the combo box, drawn by PDFium from its value
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (plan) /Rect [150 655 400 675] /F 4 "
        "/Opt [" + Utf16(QStringLiteral(u"プランA")) + " " + Utf16(QStringLiteral(u"プランB")) + "] "
        + (filled ? "/V " + Utf16(QStringLiteral(u"プランB")) + " " : QByteArray())
        + "/DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
        // 10 the check box "agree" with its on and off appearances 11 and 12
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [150 615 165 630] /F 4 /V " + on + " /AS " + on
        + " /AP << /N << /Yes 11 0 R /Off 12 0 R >> >> /P 3 0 R >>",
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 15 15] /Resources << /Font << /ZaDb 6 0 R >> >>", check),
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 15 15]", ""),
        // 13 the check box "news", off
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (news) /Rect [150 595 165 610] /F 4 /V /Off /AS /Off "
        "/AP << /N << /Yes 11 0 R /Off 12 0 R >> >> /P 3 0 R >>",
        // 14 the password field
        "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /Rect [150 575 400 595] /F 4 "
        + (filled ? QByteArray("/V (1234) ") : QByteArray()) + "/DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
        // 15 the note and 16 its appearance
        "<< /Type /Annot /Subtype /FreeText /Rect [72 500 300 540] /F 4 "
        + (filled ? QByteArray("/Contents (Checked by Sato\\rOK) ") : QByteArray())
        + "/DA (/Helv 10 Tf 0 g) /AP << /N 16 0 R >> /P 3 0 R >>",
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 228 40] /Resources << /Font << /Helv 5 0 R >> >>",
                       noteAppearance),
    });
}

}  // namespace

QByteArray FilledForm(bool needAppearances) { return Form(true, needAppearances); }

QByteArray SharedFieldForm(bool needAppearances)
{
    // Left open after /P so that each widget can add its own page. It has no /T or /V: the widgets
    // take name and value from their parent, object 7, which is what makes them one field.
    const QByteArray widget = "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [150 695 400 715] /F 4 /P ";
    const QByteArray appearance = "/Tx BMC q BT /Helv 12 Tf 0 g 2 6 Td (Taro) Tj ET Q EMC";
    // Left open inside /Annots so that each page can add its own widget. Both pages draw the same
    // content stream, object 6.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
                            "/Contents 6 0 R /Annots [";
    // /Fields lists only the parent, while each page lists its own widget. Both widgets point to
    // appearance 10, so a change to that stream shows on both pages.
    return rawpdf::Build({
        // 1 catalog, 2 pages, 3 and 4 the pages, 5 Helvetica, 6 their content
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /DR << /Font << /Helv 5 0 R >> >> "
            + (needAppearances ? QByteArray("/NeedAppearances true ") : QByteArray()) + "/DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        page + "8 0 R] >>",
        page + "9 0 R] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        rawpdf::Stream("", "BT /F1 12 Tf 72 700 Td (Name:) Tj ET"),
        // 7 the field, 8 and 9 its widgets, 10 their appearance
        "<< /FT /Tx /T (name) /V (Taro) /DA (/Helv 12 Tf 0 g) /Kids [8 0 R 9 0 R] >>",
        widget + "3 0 R /AP << /N 10 0 R >> >>",
        widget + "4 0 R /AP << /N 10 0 R >> >>",
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 250 20] /Resources << /Font << /Helv 5 0 R >> >>",
                       appearance),
    });
}

QByteArray EmptyForm() { return Form(false); }

QByteArray RadioForm()
{
    // The state name is both the key of the on appearance and the value the field takes when that
    // button is chosen. button("M", 200, true) gives /Rect [200 655 215 670] and /AS /M; a button
    // that is off has /AS /Off.
    const auto button = [](const char* state, int x, bool on) {
        return "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /P 3 0 R /F 4 /Rect [" + QByteArray::number(x) + " 655 "
            + QByteArray::number(x + 15) + " 670] /AS " + (on ? QByteArray("/") + state : QByteArray("/Off"))
            + " /AP << /N << /" + state + " 10 0 R /Off 11 0 R >> >> >>";
    };
    // /V /M in the field has to agree with the one button built as on. The /Ff value 49152 is
    // 32768 + 16384: radio buttons, of which one stays chosen when it is clicked again. All three
    // buttons share appearances 10 and 11.
    return rawpdf::Build({
        // 1 catalog, 2 pages, 3 the page, 4 its content, 5 Helvetica
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /Annots [7 0 R 8 0 R 9 0 R] >>",
        rawpdf::Stream("", "BT /F1 12 Tf 72 660 Td (Size:) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        // 6 the field, 7 to 9 its buttons, 10 and 11 their appearances on and off
        "<< /FT /Btn /Ff 49152 /T (size) /V /M /Kids [7 0 R 8 0 R 9 0 R] >>",
        button("S", 150, false),
        button("M", 200, true),
        button("L", 250, false),
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 15 15]", "0 g 4 4 7 7 re f"),
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 15 15]", ""),
    });
}

QByteArray ListForm()
{
    // Object 6 is both field and widget. Without the combo flag in /Ff, a choice field is a list
    // box. /I holds the zero-based index of the choice, so 1 is Green and has to agree with /V.
    // There is no /AP, so drawing the list is left to the viewer.
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DR << /Font << /Helv 5 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /Annots [6 0 R] >>",
        rawpdf::Stream("", "BT /F1 12 Tf 72 700 Td (Colour:) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /T (colour) /Rect [150 650 300 710] /F 4 /P 3 0 R "
        "/Opt [(Red) (Green) (Blue)] /V (Green) /I [1] /DA (/Helv 12 Tf 0 g) >>",
    });
}

}  // namespace formpdf
