// Owning handle types for PDFium objects. A Scoped value closes its handle; a raw FPDF_ value is
// borrowed. Declare a document before the pages, fonts and objects taken from it, so that
// destruction closes them first.
#pragma once

#include "pdfium/fpdf.h"

#include <memory>

namespace pdfium {

struct DocumentDeleter { void operator()(FPDF_DOCUMENT d) const { FPDF_CloseDocument(d); } };
struct PageDeleter { void operator()(FPDF_PAGE p) const { FPDF_ClosePage(p); } };
struct TextPageDeleter { void operator()(FPDF_TEXTPAGE t) const { FPDFText_ClosePage(t); } };
struct BitmapDeleter { void operator()(FPDF_BITMAP b) const { FPDFBitmap_Destroy(b); } };
struct FontDeleter { void operator()(FPDF_FONT f) const { FPDFFont_Close(f); } };
struct PageObjectDeleter { void operator()(FPDF_PAGEOBJECT o) const { FPDFPageObj_Destroy(o); } };
struct XObjectDeleter { void operator()(FPDF_XOBJECT x) const { FPDF_CloseXObject(x); } };

}  // namespace pdfium

using ScopedPdfDocument = std::unique_ptr<fpdf_document_t__, pdfium::DocumentDeleter>;
using ScopedPdfPage = std::unique_ptr<fpdf_page_t__, pdfium::PageDeleter>;
using ScopedPdfTextPage = std::unique_ptr<fpdf_textpage_t__, pdfium::TextPageDeleter>;
using ScopedPdfBitmap = std::unique_ptr<fpdf_bitmap_t__, pdfium::BitmapDeleter>;
using ScopedPdfFont = std::unique_ptr<fpdf_font_t__, pdfium::FontDeleter>;
// Owns a page object only until a page takes it: release() at FPDFPage_InsertObject.
using ScopedPdfPageObject = std::unique_ptr<fpdf_pageobject_t__, pdfium::PageObjectDeleter>;
using ScopedPdfXObject = std::unique_ptr<fpdf_xobject_t__, pdfium::XObjectDeleter>;
