#include "ZODudu/rfb/PixelFormat.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/OutStream.h"

namespace rfb {

PixelFormat::PixelFormat()
    : bpp(8), depth(8), bigEndian(false), trueColour(true), redMax(7), greenMax(7), blueMax(3),
      redShift(0), greenShift(3), blueShift(6) {}

PixelFormat::PixelFormat(int bpp, int depth, bool bigEndian, bool trueColour, int redMax, int greenMax,
                         int blueMax, int redShift, int greenShift, int blueShift)
    : bpp(bpp), depth(depth), bigEndian(bigEndian), trueColour(trueColour), redMax(redMax),
      greenMax(greenMax), blueMax(blueMax), redShift(redShift), greenShift(greenShift), blueShift(blueShift) {}

bool PixelFormat::equal(const PixelFormat& other) const {
    if (bpp != other.bpp || depth != other.depth) return false;
    if (bpp != 8 && bigEndian != other.bigEndian) return false;
    if (trueColour != other.trueColour) return false;
    if (!trueColour) return true;
    return redMax == other.redMax && greenMax == other.greenMax && blueMax == other.blueMax &&
           redShift == other.redShift && greenShift == other.greenShift && blueShift == other.blueShift;
}

void PixelFormat::read(rdr::InStream* is) {
    bpp = is->readU8();
    depth = is->readU8();
    bigEndian = is->readU8() != 0;
    trueColour = is->readU8() != 0;
    redMax = is->readU16();
    greenMax = is->readU16();
    blueMax = is->readU16();
    redShift = is->readU8();
    greenShift = is->readU8();
    blueShift = is->readU8();
    is->skip(3);
}

void PixelFormat::write(rdr::OutStream* os) const {
    os->writeU8(rdr::U8(bpp));
    os->writeU8(rdr::U8(depth));
    os->writeU8(bigEndian ? 1 : 0);
    os->writeU8(trueColour ? 1 : 0);
    os->writeU16(rdr::U16(redMax));
    os->writeU16(rdr::U16(greenMax));
    os->writeU16(rdr::U16(blueMax));
    os->writeU8(rdr::U8(redShift));
    os->writeU8(rdr::U8(greenShift));
    os->writeU8(rdr::U8(blueShift));
    os->pad(3);
}

namespace {

// max is a field of the given width (2^bits - 1). Widths outside 1..31 never match, so that a
// peer's odd shifts and depths cannot make the comparison shift or subtract out of range.
bool isFieldMax(int max, int bits) { return bits >= 1 && bits <= 31 && max == (1LL << bits) - 1; }

}  // namespace

void PixelFormat::print(char* str, int len) const {
    if (len < 1) return;
    char part[96];
    std::snprintf(part, sizeof part, "depth %d (%dbpp)", depth, bpp);
    std::string s = part;
    if (bpp != 8) s += bigEndian ? " big-endian" : " little-endian";
    if (!trueColour) {
        s += " colour-map";
    } else if (blueShift == 0 && greenShift > 0 && redShift > greenShift &&
               isFieldMax(blueMax, greenShift) && isFieldMax(greenMax, redShift - greenShift) &&
               isFieldMax(redMax, depth - redShift)) {
        std::snprintf(part, sizeof part, " rgb%d%d%d", depth - redShift, redShift - greenShift, greenShift);
        s += part;
    } else if (redShift == 0 && greenShift > 0 && blueShift > greenShift &&
               isFieldMax(redMax, greenShift) && isFieldMax(greenMax, blueShift - greenShift) &&
               isFieldMax(blueMax, depth - blueShift)) {
        std::snprintf(part, sizeof part, " bgr%d%d%d", depth - blueShift, blueShift - greenShift, greenShift);
        s += part;
    } else {
        std::snprintf(part, sizeof part, " rgb max %d,%d,%d shift %d,%d,%d", redMax, greenMax, blueMax,
                      redShift, greenShift, blueShift);
        s += part;
    }
    size_t n = s.size() < size_t(len - 1) ? s.size() : size_t(len - 1);
    std::memcpy(str, s.data(), n);
    str[n] = '\0';
}

}  // namespace rfb
