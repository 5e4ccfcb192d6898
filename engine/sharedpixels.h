// Pixel memory shared with the drawing process: an anonymous memory file that the window maps
// for reading and the drawing process maps for writing, so that a drawn page is painted where
// it was drawn, without a copy.
#pragma once

#include <cstddef>
#include <cstdint>

class SharedPixels {
public:
    SharedPixels() = default;
    ~SharedPixels();
    SharedPixels(const SharedPixels&) = delete;
    SharedPixels& operator=(const SharedPixels&) = delete;

    // Makes the memory file, empty. False when the system refuses one.
    bool Create();
    // Gives the file bytes' size and maps it again; false, and empty, when it cannot.
    bool Resize(std::size_t bytes);

    int Descriptor() const { return m_descriptor; }
    std::size_t Size() const { return m_size; }
    const std::uint8_t* Data() const { return m_data; }

private:
    void Unmap();

    int m_descriptor = -1;
    std::size_t m_size = 0;
    const std::uint8_t* m_data = nullptr;
};
