#include "ZODudu/rfb/RRE.h"

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/PixelIO.h"

namespace rfb {

namespace {

template <typename PIXEL>
PIXEL chooseBackground(const PIXEL* data, int w, int h) {
    PIXEL values[4];
    int counts[4] = {};
    int n = 0;
    const PIXEL* end = data + long(w) * h;
    for (const PIXEL* p = data; p < end; p++) {
        int i = 0;
        while (i < n && values[i] != *p) i++;
        if (i == n) {
            if (n == 4) break;
            values[n++] = *p;
        }
        counts[i]++;
    }
    if (n == 0) return 0;
    int best = 0;
    for (int i = 1; i < n; i++)
        if (counts[i] > counts[best]) best = i;
    return values[best];
}

template <typename PIXEL>
int encodeWithBackground(PIXEL* data, int w, int h, rdr::OutStream* os, PIXEL bg) {
    const int start = os->length();
    writePixel(os, bg);
    int count = 0;
    const long limit = long(w) * h;
    bool fits = findSubrects(data, w, h, bg, [&](PIXEL p, int x, int y, int sw, int sh) {
        writePixel(os, p);
        os->writeU16(rdr::U16(x));
        os->writeU16(rdr::U16(y));
        os->writeU16(rdr::U16(sw));
        os->writeU16(rdr::U16(sh));
        count++;
        return long(os->length() - start) <= limit;
    });
    return fits ? count : -1;
}

template <typename PIXEL>
void decode(const Rect& r, rdr::InStream* is, CMsgHandler* handler) {
    rdr::U32 n = is->readU32();
    PIXEL bg = readPixel<PIXEL>(is);
    handler->fillRect(r, bg);
    for (rdr::U32 i = 0; i < n; i++) {
        PIXEL pix = readPixel<PIXEL>(is);
        int x = is->readU16();
        int y = is->readU16();
        int w = is->readU16();
        int h = is->readU16();
        if (x + w > r.width() || y + h > r.height())
            throw rdr::BadDataException("RRE subrectangle outside its rectangle");
        handler->fillRect(Rect(r.tl.x + x, r.tl.y + y, r.tl.x + x + w, r.tl.y + y + h), pix);
    }
}

}  // namespace

rdr::U8 rreChooseBackground8(const rdr::U8* data, int w, int h) { return chooseBackground(data, w, h); }
rdr::U16 rreChooseBackground16(const rdr::U16* data, int w, int h) { return chooseBackground(data, w, h); }
rdr::U32 rreChooseBackground32(const rdr::U32* data, int w, int h) { return chooseBackground(data, w, h); }

int rreEncode8(rdr::U8* data, int w, int h, rdr::OutStream* os) {
    return encodeWithBackground(data, w, h, os, chooseBackground(data, w, h));
}
int rreEncode16(rdr::U16* data, int w, int h, rdr::OutStream* os) {
    return encodeWithBackground(data, w, h, os, chooseBackground(data, w, h));
}
int rreEncode32(rdr::U32* data, int w, int h, rdr::OutStream* os) {
    return encodeWithBackground(data, w, h, os, chooseBackground(data, w, h));
}
int rreEncode8(rdr::U8* data, int w, int h, rdr::OutStream* os, rdr::U8 bg) {
    return encodeWithBackground(data, w, h, os, bg);
}
int rreEncode16(rdr::U16* data, int w, int h, rdr::OutStream* os, rdr::U16 bg) {
    return encodeWithBackground(data, w, h, os, bg);
}
int rreEncode32(rdr::U32* data, int w, int h, rdr::OutStream* os, rdr::U32 bg) {
    return encodeWithBackground(data, w, h, os, bg);
}

void rreDecode8(const Rect& r, rdr::InStream* is, CMsgHandler* handler) { decode<rdr::U8>(r, is, handler); }
void rreDecode16(const Rect& r, rdr::InStream* is, CMsgHandler* handler) { decode<rdr::U16>(r, is, handler); }
void rreDecode32(const Rect& r, rdr::InStream* is, CMsgHandler* handler) { decode<rdr::U32>(r, is, handler); }

}  // namespace rfb
