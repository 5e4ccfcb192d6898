/*
 * Builds a PDF in memory through PDFium. AddPage returns the index that the other Add methods take
 * to place text, images, forms and shapes. Pages stay open in m_pages, and what was placed on them
 * is turned into content streams only when Bytes runs, just before the document is saved. Save
 * writes the result of Bytes to a file. Objects belong to a scoped holder until Insert hands them
 * to a page.
 */
#include "tests/support/pdfbuilder.h"

#include "pdfium/strings.h"

#include <QFile>

namespace {

// PDFium hands the callback only the base pointer; deriving from it lets AppendBlock reach the
// buffer with a cast.
struct ByteSink : FPDF_FILEWRITE {
    QByteArray bytes;
};

// PDFium calls this once per block, in file order. The cast holds because Bytes passes a ByteSink;
// returning 1 tells PDFium to go on.
int AppendBlock(FPDF_FILEWRITE* sink, const void* data, unsigned long size)
{
    static_cast<ByteSink*>(sink)->bytes.append(static_cast<const char*>(data), qsizetype(size));
    return 1;
}

// The size hardly matters, as the image's matrix stretches the single colour over its rectangle.
ScopedPdfBitmap SolidBitmap(QColor colour)
{
    ScopedPdfBitmap bitmap(FPDFBitmap_Create(16, 16, 0));
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, 16, 16, colour.rgba());
    return bitmap;
}

}  // namespace

QString FixtureFontPath()
{
    return QStringLiteral("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf");
}

PdfBuilder::PdfBuilder() : m_document(FPDF_CreateNewDocument()) {}

// Pages and font belong to the document, so they are closed first, whatever the order of the
// members.
PdfBuilder::~PdfBuilder()
{
    m_pages.clear();
    m_japaneseFont.reset();
}

int PdfBuilder::AddPage(double width, double height)
{
    // The new page goes at the end, which keeps PDFium's page index equal to the position in
    // m_pages.
    const int index = int(m_pages.size());
    m_pages.emplace_back(FPDFPage_New(m_document.get(), index, width, height));
    return index;
}

FPDF_FONT PdfBuilder::JapaneseFont()
{
    // Loaded on first use and then shared by all later Japanese text. The final 1 asks for a CID
    // font, whose two-byte codes can reach thousands of characters.
    if (!m_japaneseFont) {
        QFile file(FixtureFontPath());
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray data = file.readAll();
        m_japaneseFont.reset(FPDFText_LoadFont(m_document.get(), reinterpret_cast<const uint8_t*>(data.constData()),
                                               uint32_t(data.size()), FPDF_FONT_TRUETYPE, 1));
    }
    return m_japaneseFont.get();
}

void PdfBuilder::Insert(int page, FPDF_PAGEOBJECT object)
{
    FPDFPage_InsertObject(m_pages.at(page).get(), object);
}

void PdfBuilder::AddText(int page, const QString& text, double x, double y, double size, bool japanese)
{
    ScopedPdfPageObject object(japanese ? FPDFPageObj_CreateTextObj(m_document.get(), JapaneseFont(), float(size))
                                        : FPDFPageObj_NewTextObj(m_document.get(), "Helvetica", float(size)));
    // When no text object could be made, the text is left out and the caller is not told.
    if (!object)
        return;
    const auto wide = pdfium::ToWide(text);
    FPDFText_SetText(object.get(), wide.data());
    FPDFPageObj_SetFillColor(object.get(), 0, 0, 0, 255);
    // A pure shift: the text's baseline origin moves to (x, y).
    FPDFPageObj_Transform(object.get(), 1, 0, 0, 1, x, y);
    Insert(page, object.release());
}

void PdfBuilder::AddImage(int page, const QRectF& rect, QColor colour)
{
    ScopedPdfPageObject image(FPDFPageObj_NewImageObj(m_document.get()));
    ScopedPdfBitmap bitmap = SolidBitmap(colour);
    FPDFImageObj_SetBitmap(nullptr, 0, image.get(), bitmap.get());
    // An image fills the unit square, so the matrix gives its size and lower left corner: a
    // rectangle (60, 480, 260, 260) covers 60 to 320 across and 480 to 740 up.
    FPDFPageObj_Transform(image.get(), rect.width(), 0, 0, rect.height(), rect.x(), rect.y());
    Insert(page, image.release());
}

// The image ends up inside depth forms: for depth 3 the loop wraps it twice and the final insert
// once more. A depth below 1 still gives one form.
void PdfBuilder::AddNestedFormImage(int page, int depth)
{
    // Level 0 is a page holding the image; each further level is a page holding the previous
    // level as a form XObject. The last level becomes a form on the target page.
    ScopedPdfDocument inner(FPDF_CreateNewDocument());
    {
        ScopedPdfPage innerPage(FPDFPage_New(inner.get(), 0, 100, 100));
        ScopedPdfPageObject image(FPDFPageObj_NewImageObj(inner.get()));
        ScopedPdfBitmap bitmap = SolidBitmap(Qt::red);
        FPDFImageObj_SetBitmap(nullptr, 0, image.get(), bitmap.get());
        FPDFPageObj_Transform(image.get(), 50, 0, 0, 50, 10, 10);
        FPDFPage_InsertObject(innerPage.get(), image.release());
        // The content must be generated before the page closes, since the next level copies the
        // page from its document.
        FPDFPage_GenerateContent(innerPage.get());
    }
    for (int level = 1; level < depth; ++level) {
        ScopedPdfDocument outer(FPDF_CreateNewDocument());
        {
            ScopedPdfPage outerPage(FPDFPage_New(outer.get(), 0, 100, 100));
            ScopedPdfXObject xobject(FPDF_NewXObjectFromPage(outer.get(), inner.get(), 0));
            FPDFPage_InsertObject(outerPage.get(), FPDF_NewFormObjectFromXObject(xobject.get()));
            FPDFPage_GenerateContent(outerPage.get());
        }
        // Moving the source into the member keeps it open; otherwise the assignment below would
        // close it.
        m_formSources.push_back(std::move(inner));
        inner = std::move(outer);
    }
    ScopedPdfXObject xobject(FPDF_NewXObjectFromPage(m_document.get(), inner.get(), 0));
    Insert(page, FPDF_NewFormObjectFromXObject(xobject.get()));
    m_formSources.push_back(std::move(inner));
}

void PdfBuilder::AddRectangle(int page, const QRectF& rect)
{
    FPDF_PAGEOBJECT path = FPDFPageObj_CreateNewRect(float(rect.x()), float(rect.y()), float(rect.width()),
                                                     float(rect.height()));
    FPDFPageObj_SetFillColor(path, 200, 30, 30, 255);
    Insert(page, path);
}

void PdfBuilder::AddAttachment(const QString& name, const QByteArray& content)
{
    const auto wide = pdfium::ToWide(name);
    FPDF_ATTACHMENT attachment = FPDFDoc_AddAttachment(m_document.get(), wide.data());
    if (attachment)
        FPDFAttachment_SetFile(attachment, m_document.get(), content.constData(), (unsigned long)content.size());
}

// Pages stay open afterwards. A failed save gives empty bytes, which Save treats as failure.
QByteArray PdfBuilder::Bytes()
{
    for (const ScopedPdfPage& page : m_pages)
        FPDFPage_GenerateContent(page.get());
    ByteSink sink;
    sink.version = 1;
    sink.WriteBlock = AppendBlock;
    if (!FPDF_SaveAsCopy(m_document.get(), &sink, FPDF_NO_INCREMENTAL))
        return {};
    return sink.bytes;
}

bool PdfBuilder::Save(const QString& path)
{
    // Built before the file is opened, so a failure here leaves an existing file at path
    // untouched. A short write also counts as failure.
    const QByteArray bytes = Bytes();
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
