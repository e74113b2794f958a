#include "ZODudu/rfb/Hextile.h"

#include <cstring>

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/ImageGetter.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/PixelIO.h"
#include "ZODudu/rfb/Rect.h"

namespace rfb {

namespace {

template <typename PIXEL>
int testTileType(const PIXEL* data, int w, int h, PIXEL* bg, PIXEL* fg) {
    const PIXEL* end = data + w * h;
    PIXEL first = *data, second = 0;
    int firstCount = 0, secondCount = 0, flags = 0;
    for (const PIXEL* p = data; p < end; p++) {
        if (*p == first) {
            firstCount++;
        } else if (!(flags & hextileAnySubrects)) {
            second = *p;
            secondCount++;
            flags |= hextileAnySubrects;
        } else if (*p == second) {
            secondCount++;
        } else {
            flags |= hextileSubrectsColoured;
            break;
        }
    }
    if (firstCount >= secondCount) {
        *bg = first;
        *fg = second;
    } else {
        *bg = second;
        *fg = first;
    }
    return flags;
}

template <typename PIXEL>
int encodeTile(PIXEL* data, int w, int h, bool coloured, PIXEL bg, rdr::U8* encoded) {
    const int rawSize = w * h * int(sizeof(PIXEL));
    const int recordSize = 2 + (coloured ? int(sizeof(PIXEL)) : 0);
    int len = 1, count = 0;
    bool fits = findSubrects(data, w, h, bg, [&](PIXEL p, int x, int y, int sw, int sh) {
        if (len + recordSize > rawSize) return false;
        if (coloured) {
            std::memcpy(encoded + len, &p, sizeof(PIXEL));
            len += int(sizeof(PIXEL));
        }
        encoded[len++] = rdr::U8(x << 4 | y);
        encoded[len++] = rdr::U8((sw - 1) << 4 | (sh - 1));
        count++;
        return true;
    });
    if (!fits) return -1;
    encoded[0] = rdr::U8(count);
    return len;
}

template <typename PIXEL>
void encode(const Rect& r, rdr::OutStream* os, ImageGetter* ig) {
    PIXEL buf[256];
    rdr::U8 encoded[256 * sizeof(PIXEL)];
    PIXEL oldBg = 0, oldFg = 0;
    bool oldBgValid = false, oldFgValid = false;

    for (int y = r.tl.y; y < r.br.y; y += 16) {
        const int th = r.br.y - y < 16 ? r.br.y - y : 16;
        for (int x = r.tl.x; x < r.br.x; x += 16) {
            const int tw = r.br.x - x < 16 ? r.br.x - x : 16;
            const Rect tile(x, y, x + tw, y + th);
            ig->getImage(buf, tile);

            PIXEL bg, fg;
            int flags = testTileType(buf, tw, th, &bg, &fg);
            if (!oldBgValid || oldBg != bg) {
                flags |= hextileBgSpecified;
                oldBg = bg;
                oldBgValid = true;
            }
            int encodedLen = 0;
            if (flags & hextileAnySubrects) {
                if (flags & hextileSubrectsColoured) {
                    oldFgValid = false;
                } else {
                    if (!oldFgValid || oldFg != fg) {
                        flags |= hextileFgSpecified;
                        oldFg = fg;
                        oldFgValid = true;
                    }
                }
                encodedLen = encodeTile(buf, tw, th, (flags & hextileSubrectsColoured) != 0, bg, encoded);
                if (encodedLen < 0) {
                    // The subrectangles took the pixels' place in buf: fetch them again.
                    ig->getImage(buf, tile);
                    os->writeU8(hextileRaw);
                    os->writeBytes(buf, tw * th * int(sizeof(PIXEL)));
                    oldBgValid = oldFgValid = false;
                    continue;
                }
            }
            os->writeU8(rdr::U8(flags));
            if (flags & hextileBgSpecified) writePixel(os, bg);
            if (flags & hextileFgSpecified) writePixel(os, fg);
            if (flags & hextileAnySubrects) os->writeBytes(encoded, encodedLen);
        }
    }
}

template <typename PIXEL>
void fillTile(PIXEL* buf, int tw, int x, int y, int w, int h, PIXEL pix) {
    for (int j = y; j < y + h; j++) {
        PIXEL* row = buf + j * tw + x;
        for (int i = 0; i < w; i++) row[i] = pix;
    }
}

template <typename PIXEL>
void decode(const Rect& r, rdr::InStream* is, PIXEL* buf, CMsgHandler* handler) {
    PIXEL bg = 0, fg = 0;
    for (int y = r.tl.y; y < r.br.y; y += 16) {
        const int th = r.br.y - y < 16 ? r.br.y - y : 16;
        for (int x = r.tl.x; x < r.br.x; x += 16) {
            const int tw = r.br.x - x < 16 ? r.br.x - x : 16;
            const Rect tile(x, y, x + tw, y + th);
            const int tileBytes = tw * th * int(sizeof(PIXEL));
            const int mask = is->readU8();

            if (mask & hextileRaw) {
                readExactly(is, buf, tileBytes);
            } else {
                if (mask & hextileBgSpecified) bg = readPixel<PIXEL>(is);
                fillTile(buf, tw, 0, 0, tw, th, bg);
                if (mask & hextileFgSpecified) fg = readPixel<PIXEL>(is);
                if (mask & hextileAnySubrects) {
                    const int n = is->readU8();
                    for (int i = 0; i < n; i++) {
                        if (mask & hextileSubrectsColoured) fg = readPixel<PIXEL>(is);
                        const int xy = is->readU8();
                        const int wh = is->readU8();
                        const int sx = xy >> 4, sy = xy & 15, sw = (wh >> 4) + 1, sh = (wh & 15) + 1;
                        if (sx + sw > tw || sy + sh > th)
                            throw rdr::BadDataException("Hextile subrectangle outside its tile");
                        fillTile(buf, tw, sx, sy, sw, sh, fg);
                    }
                }
            }
            RectInfo info;
            info.encoding = 5;
            info.length = rdr::U32(tileBytes);
            handler->imageRect(tile, buf, info);
        }
    }
}

}  // namespace

void hextileEncode8(const Rect& r, rdr::OutStream* os, ImageGetter* ig) { encode<rdr::U8>(r, os, ig); }
void hextileEncode16(const Rect& r, rdr::OutStream* os, ImageGetter* ig) { encode<rdr::U16>(r, os, ig); }
void hextileEncode32(const Rect& r, rdr::OutStream* os, ImageGetter* ig) { encode<rdr::U32>(r, os, ig); }

int hextileTestTileType8(const rdr::U8* d, int w, int h, rdr::U8* bg, rdr::U8* fg) { return testTileType(d, w, h, bg, fg); }
int hextileTestTileType16(const rdr::U16* d, int w, int h, rdr::U16* bg, rdr::U16* fg) {
    return testTileType(d, w, h, bg, fg);
}
int hextileTestTileType32(const rdr::U32* d, int w, int h, rdr::U32* bg, rdr::U32* fg) {
    return testTileType(d, w, h, bg, fg);
}

int hextileEncodeTile8(rdr::U8* d, int w, int h, bool c, rdr::U8 bg, rdr::U8* e) { return encodeTile(d, w, h, c, bg, e); }
int hextileEncodeTile16(rdr::U16* d, int w, int h, bool c, rdr::U16 bg, rdr::U8* e) {
    return encodeTile(d, w, h, c, bg, e);
}
int hextileEncodeTile32(rdr::U32* d, int w, int h, bool c, rdr::U32 bg, rdr::U8* e) {
    return encodeTile(d, w, h, c, bg, e);
}

void hextileDecode8(const Rect& r, rdr::InStream* is, rdr::U8* buf, CMsgHandler* h) { decode(r, is, buf, h); }
void hextileDecode16(const Rect& r, rdr::InStream* is, rdr::U16* buf, CMsgHandler* h) { decode(r, is, buf, h); }
void hextileDecode32(const Rect& r, rdr::InStream* is, rdr::U32* buf, CMsgHandler* h) { decode(r, is, buf, h); }

}  // namespace rfb
