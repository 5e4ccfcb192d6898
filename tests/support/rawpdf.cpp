/*
 * Assembles whole PDF files as byte strings, so that a test can feed PDFium both well-formed pages
 * and page trees or forms that refer to themselves. The document functions hand Build a list of
 * object bodies, with content streams wrapped by Stream first, and Build adds numbering, offsets
 * and trailer. References such as "4 0 R" are typed by hand and mean the fourth list entry, so
 * inserting or moving an entry means renumbering the references to everything after it.
 */
#include "tests/support/rawpdf.h"

namespace rawpdf {

namespace {

const QByteArray kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

}  // namespace

// /Length counts the data alone; the line break before endstream is not part of it. dict must not
// bring its own /Length.
QByteArray Stream(const QByteArray& dict, const QByteArray& data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray Build(const QList<QByteArray>& objects, const QByteArray& trailerEntries)
{
    // The four bytes above 0x7F in the second line mark the file as binary. The header is 15 bytes
    // long, so object 1 starts at offset 15.
    QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 heads the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Readers find entries by multiplication, so each must be exactly 20 bytes: offset 15 becomes
    // "0000000015 00000 n " and a line feed.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " " + trailerEntries + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray TextPage(const QByteArray& content)
{
    return Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream("", content),
        kFont,
    });
}

QByteArray PageTreeLoop()
{
    return Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream("", "BT /F1 12 Tf 20 100 Td (looped tree) Tj ET"),
        kFont,
    });
}

QByteArray PageTreeCycle()
{
    // Node 2 lists node 4 and node 4 lists node 2, so the loop closes one level deeper than in
    // PageTreeLoop. The extra node moves the content to object 5 and the font to object 6.
    return Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 6 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
        Stream("", "BT /F1 12 Tf 20 100 Td (cycle) Tj ET"),
        kFont,
    });
}

QByteArray RecursiveForms()
{
    // Object 5 draws itself; object 6 draws object 8, which draws object 6. The second form of the
    // pair stands after the font, so the font is object 7.
    return Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
        "/Resources << /Font << /F1 7 0 R >> /XObject << /Self 5 0 R /A 6 0 R >> >> /Contents 4 0 R >>",
        Stream("", "BT /F1 12 Tf 20 150 Td (forms) Tj ET /Self Do /A Do"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
               "/Resources << /XObject << /Self 5 0 R >> /Font << /F1 7 0 R >> >>",
               "BT /F1 12 Tf 20 50 Td (self) Tj ET /Self Do"),
        // Draws a form that draws this one again.
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
               "/Resources << /XObject << /B 8 0 R >> /Font << /F1 7 0 R >> >>",
               "BT /F1 12 Tf 20 100 Td (form A) Tj ET /B Do"),
        kFont,
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /A 6 0 R >> >>",
               "/A Do"),
    });
}

QByteArray HugePageCount()
{
    // The count is the largest signed 32-bit value, so adding one to it in an int overflows.
    return Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream("", "BT /F1 12 Tf 20 100 Td (one real page) Tj ET"),
        kFont,
    });
}

QByteArray SecondPageMissing()
{
    // Object 4 exists but is null, so the reference and the count of 2 agree while the second page
    // has no dictionary.
    return Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "null",
    });
}

QByteArray ManySquares()
{
    QByteArray content;
    for (int y = 0; y < 60; ++y) {
        // Each square gets its own fill operator, which keeps them separate paths instead of one
        // large one. The last starts at (590, 590) and ends at 598, inside the page.
        for (int x = 0; x < 60; ++x)
            content += QByteArray::number(x * 10) + ' ' + QByteArray::number(y * 10) + " 8 8 re f\n";
    }
    return Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] >>",
        Stream("", content),
    });
}

}  // namespace rawpdf
