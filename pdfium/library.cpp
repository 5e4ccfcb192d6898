#include "pdfium/library.h"

#include "pdfium/fpdf.h"

namespace {
int g_users = 0;  // the program has one UI thread; nothing else touches PDFium
}

PdfiumLibrary::PdfiumLibrary()
{
    if (g_users++ == 0)
        FPDF_InitLibrary();
}

PdfiumLibrary::~PdfiumLibrary()
{
    if (--g_users == 0)
        FPDF_DestroyLibrary();
}
