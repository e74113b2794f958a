#include "ZODudu/rfb/Cursor.h"

#include <algorithm>
#include <cstring>

#include "ZODudu/rfb/LogWriter.h"

namespace rfb {

static LogWriter cursorLog("Cursor");

Cursor::~Cursor() { delete[] mask; }

void Cursor::setSize(int width, int height) {
    ManagedPixelBuffer::setSize(width, height);
    if (maskLen() > maskSize) {
        delete[] mask;
        mask = nullptr;
        maskSize = 0;
        mask = new uint8_t[maskLen()];
        maskSize = maskLen();
    }
}

void Cursor::crop() {
    Rect busy(std::max(hotspot.x, 0), std::max(hotspot.y, 0), 0, 0);
    busy.br.x = std::max(busy.tl.x, std::min(width_, hotspot.x + 1));
    busy.br.y = std::max(busy.tl.y, std::min(height_, hotspot.y + 1));

    const int maskBytesPerRow = (width_ + 7) / 8;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!(mask[y * maskBytesPerRow + x / 8] & (0x80 >> (x % 8)))) continue;
            busy.tl.x = std::min(busy.tl.x, x);
            busy.tl.y = std::min(busy.tl.y, y);
            busy.br.x = std::max(busy.br.x, x + 1);
            busy.br.y = std::max(busy.br.y, y + 1);
        }
    }

    if (busy.width() == width_ && busy.height() == height_) return;
    if (!busy.enclosed_by(getRect()) || busy.is_empty()) {
        cursorLog.error("crop rectangle is invalid: x %d, y %d, width %d, height %d", busy.tl.x, busy.tl.y,
                   busy.width(), busy.height());
        return;
    }

    const int bytesPerPixel = format.bpp / 8;
    const unsigned long newSize = (unsigned long)busy.area() * bytesPerPixel;
    uint8_t* newData = new uint8_t[newSize];
    getImage(newData, busy);

    const int newMaskBytesPerRow = (busy.width() + 7) / 8;
    const int newMaskLen = busy.height() * newMaskBytesPerRow;
    uint8_t* newMask = new uint8_t[newMaskLen]();
    for (int y = 0; y < busy.height(); ++y) {
        for (int x = 0; x < busy.width(); ++x) {
            const int sx = busy.tl.x + x, sy = busy.tl.y + y;
            if (mask[sy * maskBytesPerRow + sx / 8] & (0x80 >> (sx % 8)))
                newMask[y * newMaskBytesPerRow + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }

    width_ = busy.width();
    height_ = busy.height();
    hotspot = Point(hotspot.x - busy.tl.x, hotspot.y - busy.tl.y);
    if (ownsData) delete[] data;
    data = newData;
    ownsData = true;
    datasize = newSize;
    delete[] mask;
    mask = newMask;
    maskSize = newMaskLen;
}

}  // namespace rfb
