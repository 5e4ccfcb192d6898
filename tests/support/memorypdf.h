// A document read from memory, together with the bytes PDFium goes on reading while it is open.
#pragma once

#include "pdfium/scoped.h"

#include <QByteArray>

#include <utility>

class MemoryPdf {
public:
    explicit MemoryPdf(QByteArray pdf)
        : m_bytes(std::move(pdf)),
          m_document(FPDF_LoadMemDocument64(m_bytes.constData(), size_t(m_bytes.size()), nullptr))
    {
    }
    FPDF_DOCUMENT get() const { return m_document.get(); }
    explicit operator bool() const { return bool(m_document); }

private:
    QByteArray m_bytes;  // declared first: it must outlive the document
    ScopedPdfDocument m_document;
};
