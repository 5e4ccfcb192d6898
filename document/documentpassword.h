// An open password, kept only while its document is open: every copy wipes its bytes when it
// goes. It is handed to the reading process on a descriptor of its own (readerprocess.h), never
// in arguments or the environment, and is never written anywhere.
#pragma once

#include <QString>

#include <span>
#include <vector>

class DocumentPassword {
public:
    DocumentPassword() = default;  // none
    explicit DocumentPassword(const QString& text);  // as UTF-8, which PDFium takes
    static DocumentPassword FromBytes(const char* bytes, std::size_t size);
    ~DocumentPassword();
    DocumentPassword(const DocumentPassword& other);
    DocumentPassword& operator=(const DocumentPassword& other);

    bool IsSet() const { return m_set; }
    // NUL-terminated; null when none is set, which PDFium reads as no password.
    const char* Data() const { return m_set ? m_bytes.data() : nullptr; }
    std::size_t Size() const { return m_set ? m_bytes.size() - 1 : 0; }
    void Clear();

private:
    std::vector<char> m_bytes;  // with a terminating NUL
    bool m_set = false;
};

// The password a file holds, read with read(2) into buffer up to its size or the end of the file:
// the bytes less one line break at their end (LF or CR LF), which an editor or echo adds. The
// buffer is wiped before it returns, whatever the outcome. False, password unset, when the
// descriptor cannot be read.
bool ReadPasswordFile(int descriptor, std::span<char> buffer, DocumentPassword& password);
