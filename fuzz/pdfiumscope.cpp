#include "fuzz/pdfiumscope.h"

#include "pdfium/library.h"

namespace fuzzing {

void KeepPdfiumInitialised()
{
    // Never destroyed: libFuzzer leaves through exit(), and the library must outlive every input.
    static PdfiumLibrary* library = new PdfiumLibrary;
    (void)library;
}

}  // namespace fuzzing
