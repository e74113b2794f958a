#include "ZODudu/rfb/PixelBuffer.h"

#include <cstring>

#include "ZODudu/rfb/ColourMap.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/LogWriter.h"

namespace rfb {

[[maybe_unused]] static LogWriter pbLog("PixelBuffer");

PixelBuffer::PixelBuffer() = default;

PixelBuffer::PixelBuffer(const PixelFormat& pf, int width, int height, ColourMap* cm)
    : format(pf), width_(width), height_(height), colourmap(cm) {}

PixelBuffer::~PixelBuffer() = default;

void PixelBuffer::setPF(const PixelFormat& pf) { format = pf; }

void PixelBuffer::grabRegion(const Region&) {}

void PixelBuffer::getImage(void* imageBuf, const Rect& r, int stride) {
    if (r.is_empty()) return;
    if (!r.enclosed_by(getRect())) throw rdr::Exception("PixelBuffer: rectangle outside the buffer");
    int inStride = 0;
    const uint8_t* in = getPixels(r, &inStride);
    if (!in) return;
    const int bytesPerPixel = format.bpp / 8;
    if (stride == 0) stride = r.width();
    const size_t rowBytes = size_t(r.width()) * bytesPerPixel;
    uint8_t* out = static_cast<uint8_t*>(imageBuf);
    for (int y = 0; y < r.height(); ++y) {
        memcpy(out, in, rowBytes);
        in += size_t(inStride) * bytesPerPixel;
        out += size_t(stride) * bytesPerPixel;
    }
}

FullFramePixelBuffer::FullFramePixelBuffer() = default;

FullFramePixelBuffer::FullFramePixelBuffer(const PixelFormat& pf, int width, int height, uint8_t* data_,
                                           ColourMap* cm)
    : PixelBuffer(pf, width, height, cm), data(data_) {}

FullFramePixelBuffer::~FullFramePixelBuffer() {
    if (ownsData) delete[] data;
}

void FullFramePixelBuffer::setRowStrideOverride(int pixels) {
    if (pixels != 0 && pixels < width_) throw rdr::Exception("PixelBuffer: row stride below the width");
    rowStrideOverride = pixels;
}

int FullFramePixelBuffer::rowStride() const {
    const int stride = getStride();
    // An override shorter than the rows (left from before a resize) would overlap them.
    return (rowStrideOverride != 0 && stride > 32 && rowStrideOverride >= stride) ? rowStrideOverride : stride;
}

uint8_t* FullFramePixelBuffer::getPixelsRW(const Rect& r, int* stride) {
    *stride = rowStride();
    if (!data) return nullptr;
    return data + (size_t(r.tl.x) + size_t(*stride) * r.tl.y) * format.bpp / 8;
}

namespace {

template <typename T>
void fillRows(uint8_t* p, int stride, int w, int h, uint32_t pixel) {
    const T v = T(pixel);
    for (int y = 0; y < h; ++y) {
        T* row = reinterpret_cast<T*>(p) + size_t(y) * stride;
        for (int x = 0; x < w; ++x) row[x] = v;
    }
}

inline bool maskBit(const uint8_t* mask, int maskBytesPerRow, int x, int y) {
    return mask[size_t(y) * maskBytesPerRow + x / 8] & (0x80 >> (x % 8));
}

// Visits the part of r inside the buffer and, where the mask is set, stores the pixel that
// pixelAt gives for the offset (dx, dy) inside r.
template <typename T, typename PixelAt>
void maskRows(uint8_t* data, int stride, const Rect& r, const Rect& clip, const uint8_t* mask,
              PixelAt pixelAt) {
    const int maskBytesPerRow = (r.width() + 7) / 8;
    for (int y = clip.tl.y; y < clip.br.y; ++y) {
        T* row = reinterpret_cast<T*>(data) + size_t(y) * stride;
        for (int x = clip.tl.x; x < clip.br.x; ++x) {
            const int dx = x - r.tl.x, dy = y - r.tl.y;
            if (maskBit(mask, maskBytesPerRow, dx, dy)) row[x] = T(pixelAt(dx, dy));
        }
    }
}

template <typename PixelAt>
void maskAny(int bpp, uint8_t* data, int stride, const Rect& r, const Rect& clip, const uint8_t* mask,
             PixelAt pixelAt) {
    switch (bpp) {
    case 8: maskRows<uint8_t>(data, stride, r, clip, mask, pixelAt); break;
    case 16: maskRows<uint16_t>(data, stride, r, clip, mask, pixelAt); break;
    case 32: maskRows<uint32_t>(data, stride, r, clip, mask, pixelAt); break;
    default: break;
    }
}

}  // namespace

void FullFramePixelBuffer::fillRect(const Rect& r_, uint32_t pixel) {
    const Rect r = r_.intersect(getRect());
    if (r.is_empty()) return;
    int stride;
    uint8_t* p = getPixelsRW(r, &stride);
    if (!p) return;
    switch (format.bpp) {
    case 8: fillRows<uint8_t>(p, stride, r.width(), r.height(), pixel); break;
    case 16: fillRows<uint16_t>(p, stride, r.width(), r.height(), pixel); break;
    case 32: fillRows<uint32_t>(p, stride, r.width(), r.height(), pixel); break;
    default: break;
    }
}

void FullFramePixelBuffer::imageRect(const Rect& r, const void* pixels, int srcStride, int) {
    if (!pixels || !data) return;
    if (srcStride == 0) srcStride = r.width();
    const Rect clipped = r.intersect(getRect());
    if (clipped.is_empty()) return;
    const int bytesPerPixel = format.bpp / 8;
    int stride;
    uint8_t* out = getPixelsRW(clipped, &stride);
    const uint8_t* in = static_cast<const uint8_t*>(pixels) +
                        (size_t(clipped.tl.y - r.tl.y) * srcStride + (clipped.tl.x - r.tl.x)) * bytesPerPixel;
    const size_t rowBytes = size_t(clipped.width()) * bytesPerPixel;
    for (int y = 0; y < clipped.height(); ++y) {
        memcpy(out, in, rowBytes);
        out += size_t(stride) * bytesPerPixel;
        in += size_t(srcStride) * bytesPerPixel;
    }
}

void FullFramePixelBuffer::copyRect(const Rect& r, const Point& delta) {
    if (!data) return;
    // Only pixels whose destination and source both lie in the buffer move.
    const Rect dest = r.intersect(getRect()).intersect(getRect().translate(delta));
    if (dest.is_empty()) return;
    const Rect src = dest.translate(delta.negate());
    const int bytesPerPixel = format.bpp / 8;
    int stride;
    uint8_t* out = getPixelsRW(dest, &stride);
    const uint8_t* in = getPixelsRW(src, &stride);
    const size_t rowBytes = size_t(dest.width()) * bytesPerPixel;
    const long step = long(stride) * bytesPerPixel;
    if (delta.y <= 0) {
        for (int y = 0; y < dest.height(); ++y) memmove(out + y * step, in + y * step, rowBytes);
    } else {
        for (int y = dest.height() - 1; y >= 0; --y) memmove(out + y * step, in + y * step, rowBytes);
    }
}

void FullFramePixelBuffer::maskRect(const Rect& r, const void* pixels, const void* mask) {
    const Rect clip = r.intersect(getRect());
    if (clip.is_empty() || !data || !pixels || !mask) return;
    int stride;
    getPixelsRW(clip, &stride);
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    const int w = r.width(), bytesPerPixel = format.bpp / 8;
    maskAny(format.bpp, data, stride, r, clip, static_cast<const uint8_t*>(mask), [&](int dx, int dy) {
        uint32_t v = 0;
        const uint8_t* p = src + (size_t(dy) * w + dx) * bytesPerPixel;
        switch (bytesPerPixel) {
        case 1: v = *p; break;
        case 2: { uint16_t s; memcpy(&s, p, 2); v = s; break; }
        default: memcpy(&v, p, 4); break;
        }
        return v;
    });
}

void FullFramePixelBuffer::maskRect(const Rect& r, uint32_t pixel, const void* mask) {
    const Rect clip = r.intersect(getRect());
    if (clip.is_empty() || !data || !mask) return;
    int stride;
    getPixelsRW(clip, &stride);
    maskAny(format.bpp, data, stride, r, clip, static_cast<const uint8_t*>(mask),
            [pixel](int, int) { return pixel; });
}

ManagedPixelBuffer::ManagedPixelBuffer() = default;

ManagedPixelBuffer::ManagedPixelBuffer(const PixelFormat& pf, int width, int height)
    : FullFramePixelBuffer(pf, 0, 0, nullptr) {
    setSize(width, height);
}

ManagedPixelBuffer::~ManagedPixelBuffer() {
    if (manageColourMap) delete colourmap;
}

void ManagedPixelBuffer::setPF(const PixelFormat& pf) {
    format = pf;
    checkDataSize();
}

void ManagedPixelBuffer::setSize(int width, int height) {
    if (width < 0 || height < 0) throw rdr::Exception("PixelBuffer: negative size");
    width_ = width;
    height_ = height;
    checkDataSize();
}

void ManagedPixelBuffer::setColourMap(ColourMap* cm, bool manage) {
    if (manageColourMap && colourmap != cm) delete colourmap;
    colourmap = cm;
    manageColourMap = manage;
}

void ManagedPixelBuffer::setRowStrideOverride(int pixels) {
    FullFramePixelBuffer::setRowStrideOverride(pixels);
    checkDataSize();
}

void ManagedPixelBuffer::checkDataSize() {
    // Rows are as long as getPixelsRW says, so an override set on this buffer stays inside.
    const unsigned long needed = (unsigned long)rowStride() * (unsigned long)height_ * (format.bpp / 8);
    if (datasize >= needed) return;
    if (ownsData) delete[] data;
    data = nullptr;
    ownsData = false;
    datasize = 0;
    if (needed == 0) return;
    data = new uint8_t[needed];
    ownsData = true;
    datasize = needed;
}

}  // namespace rfb
