// Pixel buffers: one picture in memory, either packed (one block of rows, such as 32-bit BGRA) or
// planar (one block per plane, such as 8-bit 4:2:0 with three planes). Rows may be longer than
// the picture is wide (`bytesPerRow`); rows run top to bottom. A buffer carries attachments (text
// keys and values, such as its YCbCr matrix), as the platform's do.
//
// The addresses are handed out only while the buffer is locked (lock counts nest; locks may be
// taken and released on any thread). The memory is not locked against other threads: the thread
// that fills it passes it on once it is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zmmedia {

// Pixel formats, by their four-character (or small number) codes.
constexpr uint32_t kPixelFormat32BGRA = 0x42475241;      // 'BGRA': B, G, R, A bytes
constexpr uint32_t kPixelFormat24RGB = 0x00000018;       // R, G, B bytes
constexpr uint32_t kPixelFormat16BE565 = 0x00000010;     // 16-bit big-endian RGB 565
constexpr uint32_t kPixelFormat420Planar = 0x79343230;   // 'y420': Y, then Cb and Cr at half size
// Full range (luma and chroma over 0-255) 4:2:0 with the chroma at half size both ways:
constexpr uint32_t kPixelFormat420BiPlanarFullRange = 0x34323066;  // '420f': Y plane, then Cb Cr pairs
constexpr uint32_t kPixelFormat420PlanarFullRange = 0x66343230;    // 'f420': Y, Cb and Cr planes

// The YCbCr matrix attachment and its values.
constexpr const char* kYCbCrMatrixKey = "CVImageBufferYCbCrMatrix";
constexpr const char* kYCbCrMatrix601 = "ITU_R_601_4";
constexpr const char* kYCbCrMatrix709 = "ITU_R_709_2";
constexpr const char* kYCbCrMatrix2020 = "ITU_R_2020";

class PixelBuffer {
public:
    // A buffer of the size and format; null for a format not listed above or a side that is not
    // above 0 or past 16384.
    static std::shared_ptr<PixelBuffer> Create(int width, int height, uint32_t pixelFormat);

    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t pixelFormat() const { return m_format; }
    bool isPlanar() const { return m_planes.size() > 1; }
    // 3 for a three-plane buffer, 2 for '420f', 0 for a packed one. The '420f' chroma plane is
    // planeWidth(1) Cb Cr pairs wide.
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

    // Attachments: set (an empty value removes the key) and read.
    void setAttachment(const std::string& key, const std::string& value);
    std::optional<std::string> attachment(const std::string& key) const;

    // The picture as 8-bit 4:2:0 planes (Y, then U and V at half size rounded up), whatever the
    // buffer's format; the caller's planes must be large enough. Reads the memory as it is (full
    // range samples stay full range).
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
    std::atomic<int> m_locks{0};  // a texture over the buffer may let go of its lock on another thread
    std::map<std::string, std::string> m_attachments;
};

// A screen or camera sample: an image buffer (none for a sample that carries no picture), its
// presentation time and number attachments (such as the broadcast orientation,
// "RPVideoSampleOrientationKey").
class SampleBuffer {
public:
    SampleBuffer(std::shared_ptr<PixelBuffer> image, int64_t presentationTimeUs)
        : m_image(std::move(image)), m_pts(presentationTimeUs) {}
    const std::shared_ptr<PixelBuffer>& imageBuffer() const { return m_image; }
    int64_t presentationTimeUs() const { return m_pts; }
    void setAttachment(const std::string& key, int64_t value) { m_attachments[key] = value; }
    std::optional<int64_t> attachment(const std::string& key) const {
        auto it = m_attachments.find(key);
        if (it == m_attachments.end()) return std::nullopt;
        return it->second;
    }

private:
    std::shared_ptr<PixelBuffer> m_image;
    int64_t m_pts;
    std::map<std::string, int64_t> m_attachments;
};

}  // namespace zmmedia
