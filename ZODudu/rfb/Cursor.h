// The server's cursor: a pixel buffer with a one-bit mask (rows of (width + 7) / 8 bytes, the
// leftmost pixel in the most significant bit, a set bit meaning the pixel is drawn) and a hotspot.
#pragma once

#include <cstdint>

#include "ZODudu/rfb/PixelBuffer.h"

namespace rfb {

class Cursor : public ManagedPixelBuffer {
public:
    Cursor() = default;
    ~Cursor() override;

    // The mask's memory is replaced (its content not kept) when the new mask is larger.
    void setSize(int width, int height) override;
    // Drops the fully transparent border, keeping the hotspot inside. A hotspot outside the
    // cursor is logged at error level and the cursor is left as it is.
    void crop();

    int maskLen() const { return height_ * ((width_ + 7) / 8); }
    uint8_t* mask = nullptr;
    Point hotspot;

private:
    int maskSize = 0;
};

}  // namespace rfb
