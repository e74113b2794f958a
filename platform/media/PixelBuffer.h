// Pixel buffers: one picture in memory, either packed (one block of rows, such as 32-bit BGRA) or
// planar (one block per plane, such as 8-bit 4:2:0 with three planes). Rows may be longer than
// the picture is wide (`bytesPerRow`); rows run top to bottom.
//
// The addresses are handed out only while the buffer is locked (lock counts nest). A buffer is
// not locked against other threads: the thread that fills it passes it on once it is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zmmedia {

// Pixel formats, by their four-character (or small number) codes.
constexpr uint32_t kPixelFormat32BGRA = 0x42475241;      // 'BGRA': B, G, R, A bytes
constexpr uint32_t kPixelFormat24RGB = 0x00000018;       // R, G, B bytes
constexpr uint32_t kPixelFormat16BE565 = 0x00000010;     // 16-bit big-endian RGB 565
constexpr uint32_t kPixelFormat420Planar = 0x79343230;   // 'y420': Y, then Cb and Cr at half size

class PixelBuffer {
public:
    // A buffer of the size and format; null for a format not listed above or a side that is not
    // above 0 or past 16384.
    static std::shared_ptr<PixelBuffer> Create(int width, int height, uint32_t pixelFormat);

    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t pixelFormat() const { return m_format; }
    bool isPlanar() const { return m_planes.size() > 1; }
    // 3 for a planar buffer, 0 for a packed one.
    size_t planeCount() const { return isPlanar() ? m_planes.size() : 0; }

    // True once locked; every lock wants its unlock.
    bool lockBaseAddress();
    void unlockBaseAddress();
    bool locked() const { return m_locks > 0; }

    // Packed buffers: the picture's rows. Null while not locked (and for planar buffers).
    uint8_t* baseAddress();
    size_t bytesPerRow() const;
    size_t dataSize() const;
    // Planes of a planar buffer; null while not locked or past the last plane.
    uint8_t* planeBaseAddress(size_t plane);
    size_t planeBytesPerRow(size_t plane) const;
    int planeWidth(size_t plane) const;
    int planeHeight(size_t plane) const;

    // The picture as 8-bit 4:2:0 planes (Y, then U and V at half size rounded up), whatever the
    // buffer's format; the caller's planes must be large enough. Reads the memory as it is.
    void convertToI420(uint8_t* y, int strideY, uint8_t* u, int strideU, uint8_t* v, int strideV) const;

private:
    struct Plane {
        int width = 0, height = 0;
        size_t bytesPerRow = 0;
        size_t offset = 0;
    };
    PixelBuffer() = default;

    int m_width = 0, m_height = 0;
    uint32_t m_format = 0;
    std::vector<Plane> m_planes;
    std::vector<uint8_t> m_memory;
    int m_locks = 0;
};

}  // namespace zmmedia
