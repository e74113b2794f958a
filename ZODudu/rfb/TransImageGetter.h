// Reads pixels from the server's pixel buffer and hands them out in a client's pixel format,
// through a lookup table built once per pair of formats. Also converts colour-mapped screens and
// serves clients that want a colour map, with a colour cube.
//
// Errors are rdr::Exception. A failed init leaves the getter without a routine, so getImage then
// throws "TransImageGetter: not initialised yet".
#pragma once

#include <cstdint>
#include <vector>

#include "ZODudu/rfb/ImageGetter.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/Rect.h"

namespace rfb {

class ColourCube;
class PixelBuffer;
class SMsgWriter;

// One translation routine: width x height pixels, row by row, strides in pixels.
typedef void (*TransFn)(const void* table, const PixelFormat& inPF, const void* inPtr, int inStride,
                        const PixelFormat& outPF, void* outPtr, int outStride, int width, int height);

class TransImageGetter : public ImageGetter {
public:
    // economic: 16-bit input uses the small per-component tables instead of 65536 entries.
    explicit TransImageGetter(bool economic = false);
    ~TransImageGetter() override;
    TransImageGetter(const TransImageGetter&) = delete;
    TransImageGetter& operator=(const TransImageGetter&) = delete;

    // Chooses the routine and builds the table for pb's format to outPF. writer (may be null)
    // receives the colour map when the output is colour-mapped; cube (borrowed, may be null) is
    // the colour cube for colour-mapped output. Both formats need 8, 16 or 32 bits per pixel, a
    // colour-mapped one 8; a true-colour format needs shifts below its bits per pixel and
    // maxima up to 65535 (an input's at least 1), else "TransImageGetter: inPF has bad colour
    // fields" / "...outPF...".
    void init(PixelBuffer* pb, const PixelFormat& outPF, SMsgWriter* writer = nullptr,
              ColourCube* cube = nullptr);
    // The screen's colour map changed for colours first .. first + n - 1 (n 0: up to the end).
    void setColourMapEntries(int first, int n, SMsgWriter* writer = nullptr);

    // Reads r moved by the offset from the pixel buffer and translates it into outPtr (rows
    // outStride pixels apart, r's width when 0). Nothing when the buffer gives no pixels;
    // "TransImageGetter: rectangle outside the pixel buffer" when the moved r does not lie in it.
    void getImage(void* outPtr, const Rect& r, int outStride = 0) override;
    // Translates one row of n pixels.
    void translatePixels(const void* inPtr, void* outPtr, int nPixels) const;

    void setPixelBuffer(PixelBuffer* pb_) { pb = pb_; }
    PixelBuffer* getPixelBuffer() const { return pb; }
    void setOffset(const Point& offset_) { offset = offset_; }
    const PixelFormat& getOutPF() const { return outPF; }

private:
    void initCMtoTC();
    void initCMtoCube();

    bool economic;
    PixelBuffer* pb = nullptr;
    PixelFormat outPF;
    std::vector<uint8_t> table;
    TransFn transFn = nullptr;
    ColourCube* cube = nullptr;
    Point offset;
};

}  // namespace rfb
