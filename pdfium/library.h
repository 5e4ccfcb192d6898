#pragma once

// Keeps PDFium initialised while at least one scope is alive. The first scope initialises the
// library and the last one shuts it down, so a window and a test harness may both hold one.
class PdfiumLibrary {
public:
    PdfiumLibrary();
    ~PdfiumLibrary();
    PdfiumLibrary(const PdfiumLibrary&) = delete;
    PdfiumLibrary& operator=(const PdfiumLibrary&) = delete;
};
