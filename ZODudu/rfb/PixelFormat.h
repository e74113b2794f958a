// How a pixel is laid out in memory and on the wire.
#pragma once

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class PixelFormat {
public:
    // 8 bits per pixel, depth 8, true colour bgr233 (red in the low three bits, blue in the top two).
    PixelFormat();
    PixelFormat(int bpp, int depth, bool bigEndian, bool trueColour, int redMax, int greenMax,
                int blueMax, int redShift, int greenShift, int blueShift);

    // Same layout: bits per pixel, depth and true colour always; byte order unless there are 8 bits
    // per pixel; maxima and shifts only between true-colour formats.
    bool equal(const PixelFormat& other) const;

    // The 16-byte wire form: U8 bpp, depth, big-endian, true-colour, U16 red/green/blue maximum,
    // U8 red/green/blue shift, 3 padding bytes.
    void read(rdr::InStream* is);
    void write(rdr::OutStream* os) const;

    // Text form such as "depth 24 (32bpp) little-endian rgb888", terminated and cut to len bytes
    // (nothing when len is below 1).
    void print(char* str, int len) const;

    int bpp;
    int depth;
    bool bigEndian;
    bool trueColour;
    int redMax;
    int greenMax;
    int blueMax;
    int redShift;
    int greenShift;
    int blueShift;
};

}  // namespace rfb
