// A PDF file read through a descriptor: opened once by its name's own bytes, then read by
// position, so that any name the file system holds opens and the file may be handed on.
#pragma once

#include "document/openfailure.h"
#include "pdfium/scoped.h"

#include <QByteArray>
#include <QString>

class PdfFile {
public:
    PdfFile() = default;
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // name as DecodeFileName gives it. False when the file cannot be opened for reading.
    bool Open(const QString& name);
    // Takes over an open descriptor.
    bool Adopt(int descriptor);
    // Why the last Open, Adopt or LoadDocument failed.
    OpenFailure Failure() const { return m_failure; }
    void Close();

    bool IsOpen() const { return m_descriptor >= 0; }
    int Descriptor() const { return m_descriptor; }

    // A document over this file; the file must stay open while the document lives, so declare
    // the PdfFile before the document that reads it. password is borrowed, null for none.
    ScopedPdfDocument LoadDocument(const char* password = nullptr);
    // The whole file's bytes; empty when it cannot be read.
    QByteArray ReadAll() const;
    qint64 Size() const { return qint64(m_access.m_FileLen); }

private:
    static int GetBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size);

    int m_descriptor = -1;
    FPDF_FILEACCESS m_access{};
    OpenFailure m_failure = OpenFailure::Unknown;
    QByteArray m_decrypted;  // what a document read decrypted reads, for as long as it is open
    int m_readError = 0;  // errno of the last read that failed
};
