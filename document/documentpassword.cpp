#include "document/documentpassword.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

DocumentPassword::DocumentPassword(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    *this = FromBytes(utf8.constData(), std::size_t(utf8.size()));
    ::explicit_bzero(utf8.data(), std::size_t(utf8.size()));
}

DocumentPassword DocumentPassword::FromBytes(const char* bytes, std::size_t size)
{
    DocumentPassword password;
    password.m_bytes.reserve(size + 1);  // no reallocation leaves a copy behind
    password.m_bytes.assign(bytes, bytes + size);
    password.m_bytes.push_back('\0');
    password.m_set = true;
    return password;
}

DocumentPassword::~DocumentPassword()
{
    Clear();
}

DocumentPassword::DocumentPassword(const DocumentPassword& other) : m_bytes(other.m_bytes), m_set(other.m_set) {}

DocumentPassword& DocumentPassword::operator=(const DocumentPassword& other)
{
    if (this != &other) {
        Clear();
        m_bytes = other.m_bytes;
        m_set = other.m_set;
    }
    return *this;
}

void DocumentPassword::Clear()
{
    if (!m_bytes.empty())
        ::explicit_bzero(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
    m_set = false;
}

bool ReadPasswordFile(int descriptor, std::span<char> buffer, DocumentPassword& password)
{
    password.Clear();
    std::size_t size = 0;
    bool read = true;
    while (size < buffer.size()) {
        const ssize_t got = ::read(descriptor, buffer.data() + size, buffer.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            read = got == 0;
            break;
        }
        size += std::size_t(got);
    }
    if (read) {
        if (size > 0 && buffer[size - 1] == '\n')
            --size;
        if (size > 0 && buffer[size - 1] == '\r')
            --size;
        password = DocumentPassword::FromBytes(buffer.data(), size);
    }
    ::explicit_bzero(buffer.data(), buffer.size());
    return read;
}
