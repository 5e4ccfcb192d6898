#pragma once

#include "pdfium/fpdf.h"

#include <QByteArray>

// The sink FPDF_SaveAsCopy writes into: PDFium's record first, so the block-write function finds
// the buffer from the record pointer it is given.
struct PdfMemoryWriter : FPDF_FILEWRITE {
    QByteArray bytes;

    PdfMemoryWriter()
    {
        version = 1;
        WriteBlock = &PdfMemoryWriter::Append;
    }

private:
    static int Append(FPDF_FILEWRITE* self, const void* data, unsigned long size)
    {
        static_cast<PdfMemoryWriter*>(self)->bytes.append(static_cast<const char*>(data), qsizetype(size));
        return 1;
    }
};
