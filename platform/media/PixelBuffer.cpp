#include "platform/media/PixelBuffer.h"

#include <libyuv.h>

#include <cstring>

namespace zmmedia {

namespace {

constexpr int kMaxSide = 16384;
// Rows start on this boundary, as the platform's buffers do.
constexpr size_t kRowAlign = 64;

size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

int BytesPerPixel(uint32_t format) {
    switch (format) {
    case kPixelFormat32BGRA: return 4;
    case kPixelFormat24RGB: return 3;
    case kPixelFormat16BE565: return 2;
    default: return 0;
    }
}

}  // namespace

std::shared_ptr<PixelBuffer> PixelBuffer::Create(int width, int height, uint32_t pixelFormat) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    std::shared_ptr<PixelBuffer> pb(new PixelBuffer());
    pb->m_width = width;
    pb->m_height = height;
    pb->m_format = pixelFormat;
    size_t total = 0;
    if (pixelFormat == kPixelFormat420Planar || pixelFormat == kPixelFormat420PlanarFullRange ||
        pixelFormat == kPixelFormat420BiPlanarFullRange) {
        const bool biPlanar = pixelFormat == kPixelFormat420BiPlanarFullRange;
        const int cw = (width + 1) / 2, ch = (height + 1) / 2;
        const int sides[3][3] = {{width, height, 1}, {cw, ch, biPlanar ? 2 : 1}, {cw, ch, 1}};
        for (int i = 0; i < (biPlanar ? 2 : 3); ++i) {
            const auto& s = sides[i];
            Plane p;
            p.width = s[0];
            p.height = s[1];
            p.bytesPerRow = AlignUp(size_t(s[0]) * size_t(s[2]), kRowAlign);
            p.offset = total;
            total += p.bytesPerRow * size_t(p.height);
            pb->m_planes.push_back(p);
        }
    } else {
        const int bpp = BytesPerPixel(pixelFormat);
        if (bpp == 0) return nullptr;
        Plane p;
        p.width = width;
        p.height = height;
        // Packed rows are kept whole-pixel and 16-byte aligned.
        p.bytesPerRow = AlignUp(size_t(width) * size_t(bpp), 16);
        total = p.bytesPerRow * size_t(height);
        pb->m_planes.push_back(p);
    }
    pb->m_memory.assign(total, 0);
    return pb;
}

bool PixelBuffer::lockBaseAddress() {
    ++m_locks;
    return true;
}

void PixelBuffer::unlockBaseAddress() {
    int locks = m_locks.load();
    while (locks > 0 && !m_locks.compare_exchange_weak(locks, locks - 1)) {
    }
}

uint8_t* PixelBuffer::baseAddress() {
    if (!locked() || isPlanar()) return nullptr;
    return m_memory.data();
}

size_t PixelBuffer::bytesPerRow() const { return isPlanar() ? 0 : m_planes[0].bytesPerRow; }

size_t PixelBuffer::dataSize() const { return m_memory.size(); }

uint8_t* PixelBuffer::planeBaseAddress(size_t plane) {
    if (!locked() || !isPlanar() || plane >= m_planes.size()) return nullptr;
    return m_memory.data() + m_planes[plane].offset;
}

size_t PixelBuffer::planeBytesPerRow(size_t plane) const {
    return isPlanar() && plane < m_planes.size() ? m_planes[plane].bytesPerRow : 0;
}

int PixelBuffer::planeWidth(size_t plane) const {
    return isPlanar() && plane < m_planes.size() ? m_planes[plane].width : 0;
}

int PixelBuffer::planeHeight(size_t plane) const {
    return isPlanar() && plane < m_planes.size() ? m_planes[plane].height : 0;
}

void PixelBuffer::setAttachment(const std::string& key, const std::string& value) {
    if (value.empty())
        m_attachments.erase(key);
    else
        m_attachments[key] = value;
}

std::optional<std::string> PixelBuffer::attachment(const std::string& key) const {
    auto it = m_attachments.find(key);
    if (it == m_attachments.end()) return std::nullopt;
    return it->second;
}

void PixelBuffer::convertToI420(uint8_t* y, int strideY, uint8_t* u, int strideU, uint8_t* v, int strideV) const {
    const uint8_t* mem = m_memory.data();
    const int w = m_width, h = m_height;
    switch (m_format) {
    case kPixelFormat420BiPlanarFullRange:
        libyuv::NV12ToI420(mem + m_planes[0].offset, int(m_planes[0].bytesPerRow), mem + m_planes[1].offset,
                           int(m_planes[1].bytesPerRow), y, strideY, u, strideU, v, strideV, w, h);
        break;
    case kPixelFormat420Planar:
    case kPixelFormat420PlanarFullRange:
        libyuv::I420Copy(mem + m_planes[0].offset, int(m_planes[0].bytesPerRow), mem + m_planes[1].offset,
                         int(m_planes[1].bytesPerRow), mem + m_planes[2].offset, int(m_planes[2].bytesPerRow), y,
                         strideY, u, strideU, v, strideV, w, h);
        break;
    case kPixelFormat32BGRA:
        // libyuv names formats by their 32-bit little-endian word: B, G, R, A bytes are its "ARGB".
        libyuv::ARGBToI420(mem, int(m_planes[0].bytesPerRow), y, strideY, u, strideU, v, strideV, w, h);
        break;
    case kPixelFormat24RGB:
        // R, G, B bytes are libyuv's "RAW".
        libyuv::RAWToI420(mem, int(m_planes[0].bytesPerRow), y, strideY, u, strideU, v, strideV, w, h);
        break;
    case kPixelFormat16BE565: {
        // libyuv reads little-endian 565 words: swap each row's bytes first.
        const size_t row = size_t(w) * 2;
        std::vector<uint8_t> le(row * size_t(h));
        for (int r = 0; r < h; ++r) {
            const uint8_t* src = mem + size_t(r) * m_planes[0].bytesPerRow;
            uint8_t* dst = le.data() + size_t(r) * row;
            for (size_t i = 0; i < row; i += 2) {
                dst[i] = src[i + 1];
                dst[i + 1] = src[i];
            }
        }
        libyuv::RGB565ToI420(le.data(), int(row), y, strideY, u, strideU, v, strideV, w, h);
        break;
    }
    default: break;
    }
}

}  // namespace zmmedia
