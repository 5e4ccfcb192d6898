#include "document/pdffile.h"

#include "contentedit/qpdfbytes.h"

#include "document/filename.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PdfFile::~PdfFile()
{
    Close();
}

bool PdfFile::Open(const QString& name)
{
    Close();
    const QByteArray bytes = EncodeFileName(name);
    if (bytes.isEmpty()) {
        m_failure = OpenFailure::NotFound;
        return false;
    }
    int descriptor;
    do
        descriptor = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        m_failure = OpenFailureOfErrno(errno);
        return false;
    }
    return Adopt(descriptor);
}

bool PdfFile::Adopt(int descriptor)
{
    Close();
    if (descriptor < 0) {
        m_failure = OpenFailure::Unknown;
        return false;
    }
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_failure = OpenFailure::NotAFile;
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    m_access.m_FileLen = (unsigned long)info.st_size;
    m_access.m_GetBlock = &PdfFile::GetBlock;
    m_access.m_Param = this;
    return true;
}

void PdfFile::Close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_access = {};
}

ScopedPdfDocument PdfFile::LoadDocument(const char* password)
{
    if (m_descriptor < 0)
        return nullptr;
    if (m_access.m_FileLen == 0) {
        m_failure = OpenFailure::Empty;
        return nullptr;
    }
    m_readError = 0;
    ScopedPdfDocument document(FPDF_LoadCustomDocument(&m_access, password));
    if (!document) {
        m_failure = m_readError != 0 ? OpenFailureOfErrno(m_readError)
                                     : OpenFailureOfPdfium(FPDF_GetLastError(), password != nullptr);
    }
    // PDFium tries an empty password as the user's only: a file whose owner password is empty,
    // which other viewers open without a question, is read decrypted by qpdf in memory.
    if (!document && m_failure == OpenFailure::Password && !password
        && DecryptWithEmptyOwnerPassword(ReadAll(), m_decrypted)) {
        document.reset(FPDF_LoadMemDocument64(m_decrypted.constData(), std::size_t(m_decrypted.size()), nullptr));
        if (document)
            m_failure = OpenFailure::Unknown;
    }
    return document;
}

QByteArray PdfFile::ReadAll() const
{
    QByteArray bytes;
    if (m_descriptor < 0 || m_access.m_FileLen == 0)
        return bytes;
    bytes.resize(qsizetype(m_access.m_FileLen));
    if (!GetBlock(const_cast<PdfFile*>(this), 0, reinterpret_cast<unsigned char*>(bytes.data()), m_access.m_FileLen))
        bytes.clear();
    return bytes;
}

int PdfFile::GetBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size)
{
    auto* file = static_cast<PdfFile*>(param);
    unsigned long done = 0;
    while (done < size) {
        const ssize_t got = ::pread(file->m_descriptor, buffer + done, size - done, off_t(position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A file that shrank reads short: its end is as damaged as a cut file.
            file->m_readError = got < 0 ? errno : 0;
            return 0;
        }
        done += (unsigned long)got;
    }
    return 1;
}
