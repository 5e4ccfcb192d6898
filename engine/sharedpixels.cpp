/*
 * Owns an anonymous memory file and its read-only mapping; Create must succeed before Resize,
 * which replaces the mapping.
 */
#include "engine/sharedpixels.h"

#include <sys/mman.h>
#include <unistd.h>

SharedPixels::~SharedPixels()
{
    Unmap();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool SharedPixels::Create()
{
    if (m_descriptor < 0)
        m_descriptor = ::memfd_create("korvatelle-page", MFD_CLOEXEC);
    return m_descriptor >= 0;
}

void SharedPixels::Unmap()
{
    if (m_data)
        ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
}

bool SharedPixels::Resize(std::size_t bytes)
{
    // Pointers from an earlier Data() end here, even if the resizing then fails.
    Unmap();
    if (m_descriptor < 0 || ::ftruncate(m_descriptor, off_t(bytes)) != 0)
        return false;
    // mmap refuses a length of zero, so an empty file succeeds with no mapping.
    if (bytes == 0)
        return true;
    void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, m_descriptor, 0);
    if (mapped == MAP_FAILED) {
        ::ftruncate(m_descriptor, 0);
        return false;
    }
    m_data = static_cast<const std::uint8_t*>(mapped);
    m_size = bytes;
    return true;
}
