// Pixel buffers: every picture of the RFB core (the host's screen, the server's copy of the
// previous screen, the cursor, the viewer's surfaces). Buffers take no locks; each one is used
// by the thread of its owner.
#pragma once

#include <cstdint>

#include "ZODudu/rfb/ImageGetter.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/Rect.h"

namespace rfb {

class ColourMap;
class Region;

class PixelBuffer : public ImageGetter {
public:
    PixelBuffer(const PixelFormat& pf, int width, int height, ColourMap* cm = nullptr);
    ~PixelBuffer() override;

    // Copies r row by row from getPixels; nothing when the buffer gives no pixels.
    // Throws rdr::Exception "PixelBuffer: rectangle outside the buffer" when r does not lie in it.
    void getImage(void* imageBuf, const Rect& r, int stride = 0) override;

    virtual void setPF(const PixelFormat& pf);
    virtual const PixelFormat& getPF() const { return format; }
    virtual ColourMap* getColourMap() const { return colourmap; }
    // A read pointer to r's top-left pixel and the row stride in pixels, or null when the
    // buffer has no pixels. r must lie inside the buffer.
    virtual const uint8_t* getPixels(const Rect& r, int* stride) = 0;
    // Asks the source to bring the pixels of the region up to date before they are read.
    virtual void grabRegion(const Region& region);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect getRect() const { return Rect(0, 0, width_, height_); }

protected:
    PixelBuffer();

    PixelFormat format;
    int width_ = 0;
    int height_ = 0;
    ColourMap* colourmap = nullptr;
};

// Pixels in one block of memory, row after row.
class FullFramePixelBuffer : public PixelBuffer {
public:
    // data is borrowed (owned only when a subclass says so).
    FullFramePixelBuffer(const PixelFormat& pf, int width, int height, uint8_t* data, ColourMap* cm = nullptr);
    ~FullFramePixelBuffer() override;

    // Pixels per row of the memory.
    virtual int getStride() const { return width_; }
    virtual int getWdith() const { return width_; }
    virtual int getHeight() const { return height_; }
    const uint8_t* getPixels(const Rect& r, int* stride) override { return getPixelsRW(r, stride); }
    // A write pointer to r's top-left pixel (null without pixel data) and the row stride: the
    // override when one is set, getStride is above 32 and the override is not below it (a resize
    // may leave it short), else getStride.
    virtual uint8_t* getPixelsRW(const Rect& r, int* stride);

    // The drawing operations work on the part of r inside the buffer and do nothing on a buffer
    // without pixel data. Pixel values are native-order words of 1, 2 or 4 bytes.
    virtual void fillRect(const Rect& r, uint32_t pixel);
    // Copies r from pixels (rows stride pixels apart, r's width when 0). The last argument is
    // not used here.
    virtual void imageRect(const Rect& r, const void* pixels, int stride = 0, int unused = 0);
    // Copies the buffer's rectangle r - delta onto r; the two may overlap. Pixels whose source
    // lies outside the buffer are left as they are.
    virtual void copyRect(const Rect& r, const Point& delta);
    // Where the mask bit of a pixel of r is set, the pixel := the pixel at the same place in
    // pixels (rows of r's width) or the one value. The mask has rows of (r's width + 7) / 8
    // bytes, the leftmost pixel in the most significant bit.
    virtual void maskRect(const Rect& r, const void* pixels, const void* mask);
    virtual void maskRect(const Rect& r, uint32_t pixel, const void* mask);

    // Rows of the memory are `pixels` apart instead of the width (used by surfaces whose memory
    // has padded rows). The memory must hold that many pixels per row; an override below the
    // width is refused with rdr::Exception "PixelBuffer: row stride below the width".
    virtual void setRowStrideOverride(int pixels);
    int bytesPerPixel() const { return format.bpp / 8; }

protected:
    FullFramePixelBuffer();
    // The row stride getPixelsRW gives.
    int rowStride() const;

    uint8_t* data = nullptr;
    bool ownsData = false;
    int rowStrideOverride = 0;
};

// A buffer that allocates its own pixel memory. The memory only grows: a smaller size keeps it,
// a larger one replaces it (contents are not kept).
class ManagedPixelBuffer : public FullFramePixelBuffer {
public:
    ManagedPixelBuffer();
    ManagedPixelBuffer(const PixelFormat& pf, int width, int height);
    ~ManagedPixelBuffer() override;

    void setPF(const PixelFormat& pf) override;
    // A negative side is refused with rdr::Exception "PixelBuffer: negative size".
    virtual void setSize(int width, int height);
    // Deletes the current colour map when it is managed, then keeps cm (deleted by the buffer
    // when manage is true).
    virtual void setColourMap(ColourMap* cm, bool manage);
    // Also grows the memory to the longer rows.
    void setRowStrideOverride(int pixels) override;

    unsigned long allocatedSize() const { return datasize; }
    const uint8_t* dataPtr() const { return data; }

protected:
    void checkDataSize();

    unsigned long datasize = 0;
    bool manageColourMap = false;
};

}  // namespace rfb
