#include "ZODudu/rfb/ZRLE.h"

#include <cstring>
#include <memory>

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/ImageGetter.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/Rect.h"
#include "ZODudu/rfb/SMsgWriter.h"

namespace rfb {

IntParameter zlibLevel("ZlibLevel", "Zlib compression level", 9);

namespace {

const int tileSize = 64;

// A CPIXEL: bytes [offset, offset + size) of a PIXEL in memory order.
template <typename PIXEL, int OFFSET, int SIZE>
struct CPixel {
    typedef PIXEL Pixel;
    static const int size = SIZE;

    static void write(rdr::OutStream* os, PIXEL p) {
        os->check(SIZE);
        std::memcpy(os->getptr(), reinterpret_cast<const rdr::U8*>(&p) + OFFSET, SIZE);
        os->setptr(os->getptr() + SIZE);
    }
    // The bytes outside the CPIXEL are zero.
    static PIXEL read(rdr::InStream* is) {
        if (is->check(SIZE) < 1) throw rdr::BadDataException("InStream: read past the end of the data");
        PIXEL p = 0;
        std::memcpy(reinterpret_cast<rdr::U8*>(&p) + OFFSET, is->getptr(), SIZE);
        is->setptr(is->getptr() + SIZE);
        return p;
    }
};

typedef CPixel<rdr::U8, 0, 1> CPixel8;
typedef CPixel<rdr::U16, 0, 2> CPixel16;
typedef CPixel<rdr::U32, 0, 4> CPixel32;
typedef CPixel<rdr::U32, 0, 3> CPixel24A;
typedef CPixel<rdr::U32, 1, 3> CPixel24B;

// Up to 127 colours in insertion order, found through an open-addressed table. Once 127 are held
// every insertion only counts, so a size above 127 means "too many for a palette".
template <typename PIXEL>
class TilePalette {
public:
    void clear() {
        std::memset(index, 255, sizeof index);
        size = 0;
    }
    void insert(PIXEL p) {
        if (size < 127) {
            int i = hash(p);
            while (index[i] != 255 && key[i] != p) i++;
            if (index[i] != 255) return;
            index[i] = rdr::U8(size);
            key[i] = p;
            colours[size] = p;
        }
        size++;
    }
    // p must be in the palette.
    rdr::U8 lookup(PIXEL p) const {
        int i = hash(p);
        while (index[i] == 255 || key[i] != p) i++;
        return index[i];
    }

    PIXEL colours[127];
    int size = 0;

private:
    static int hash(PIXEL p) { return int((rdr::U32(p) ^ (rdr::U32(p) >> 17)) & 4095); }
    rdr::U8 index[4096 + 127];
    PIXEL key[4096 + 127];
};

// Length of a run minus one: bytes of 255, then one below 255.
void writeRunLength(rdr::OutStream* os, int len) {
    len--;
    while (len >= 255) {
        os->writeU8(255);
        len -= 255;
    }
    os->writeU8(rdr::U8(len));
}

const int bitsPerPackedPixel[] = {0, 0, 1, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

template <class CP>
void encodeTile(typename CP::Pixel* data, int w, int h, rdr::OutStream* os) {
    typedef typename CP::Pixel PIXEL;
    static thread_local TilePalette<PIXEL> palette;
    palette.clear();

    PIXEL* const end = data + w * h;
    *end = PIXEL(~*(end - 1));  // stops every run at the tile's end

    int runs = 0, singlePixels = 0;
    for (PIXEL* ptr = data; ptr < end;) {
        const PIXEL pix = *ptr;
        if (*++ptr != pix) {
            singlePixels++;
        } else {
            while (*++ptr == pix) {
            }
            runs++;
        }
        palette.insert(pix);
    }

    if (palette.size == 1) {
        os->writeU8(1);
        CP::write(os, palette.colours[0]);
        return;
    }

    const int b = CP::size;
    bool useRle = false, usePalette = false;
    int estimated = w * h * b;
    const int plainRle = (b + 1) * (runs + singlePixels);
    if (plainRle < estimated) {
        useRle = true;
        estimated = plainRle;
    }
    if (palette.size < 128) {
        const int paletteRle = b * palette.size + 2 * runs + singlePixels;
        if (paletteRle < estimated) {
            useRle = usePalette = true;
            estimated = paletteRle;
        }
        if (palette.size < 17) {
            const int packed = b * palette.size + w * h * bitsPerPackedPixel[palette.size] / 8;
            if (packed < estimated) {
                useRle = false;
                usePalette = true;
            }
        }
    }
    const int paletteSize = usePalette ? palette.size : 0;

    os->writeU8(rdr::U8((useRle ? 128 : 0) | paletteSize));
    for (int i = 0; i < paletteSize; i++) CP::write(os, palette.colours[i]);

    if (useRle) {
        for (PIXEL* ptr = data; ptr < end;) {
            PIXEL* runStart = ptr;
            const PIXEL pix = *ptr++;
            while (ptr < end && *ptr == pix) ptr++;
            const int len = int(ptr - runStart);
            if (usePalette) {
                const rdr::U8 index = palette.lookup(pix);
                if (len <= 2) {
                    if (len == 2) os->writeU8(index);
                    os->writeU8(index);
                    continue;
                }
                os->writeU8(index | 128);
            } else {
                CP::write(os, pix);
            }
            writeRunLength(os, len);
        }
    } else if (usePalette) {
        const int bits = bitsPerPackedPixel[paletteSize];
        for (int y = 0; y < h; y++) {
            rdr::U8 byte = 0;
            int nbits = 0;
            for (const PIXEL* p = data + y * w; p < data + (y + 1) * w; p++) {
                byte = rdr::U8(byte | palette.lookup(*p) << (8 - bits - nbits));
                nbits += bits;
                if (nbits == 8) {
                    os->writeU8(byte);
                    byte = 0;
                    nbits = 0;
                }
            }
            if (nbits) os->writeU8(byte);
        }
    } else {
        for (PIXEL* ptr = data; ptr < end; ptr++) CP::write(os, *ptr);
    }
}

template <class CP>
bool encodeRect(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen, Rect* actual,
                ImageGetter* ig) {
    typedef typename CP::Pixel PIXEL;
    zos->setUnderlying(mos);
    long long worstCaseLine = (long long)r.width() * tileSize * CP::size + 1 + r.width() / tileSize;
    worstCaseLine += 11 + 5 * (worstCaseLine >> 15);

    for (int ty = r.tl.y; ty < r.br.y; ty += tileSize) {
        if (mos->length() + worstCaseLine > maxLen) {
            if (ty == r.tl.y) throw rdr::Exception("ZRLE: not enough space for first line?");
            *actual = Rect(r.tl.x, r.tl.y, r.br.x, ty);
            return false;
        }
        const int th = r.br.y - ty < tileSize ? r.br.y - ty : tileSize;
        for (int tx = r.tl.x; tx < r.br.x; tx += tileSize) {
            const int tw = r.br.x - tx < tileSize ? r.br.x - tx : tileSize;
            ig->getImage(buf, Rect(tx, ty, tx + tw, ty + th));
            encodeTile<CP>(static_cast<PIXEL*>(buf), tw, th, zos);
        }
        zos->flush();
    }
    return true;
}

// Fills len pixels from *ptr, refusing a run past the tile's end.
template <typename PIXEL>
void fillRun(PIXEL** ptr, PIXEL* end, int len, PIXEL pix) {
    if (len > end - *ptr) throw rdr::BadDataException("ZRLE: run past the end of the tile");
    for (int i = 0; i < len; i++) *(*ptr)++ = pix;
}

int readRunLength(rdr::InStream* is) {
    int len = 1;
    rdr::U8 b;
    do {
        b = is->readU8();
        len += b;
        // A longer run is past any tile already.
        if (len > tileSize * tileSize) throw rdr::BadDataException("ZRLE: run past the end of the tile");
    } while (b == 255);
    return len;
}

template <class CP>
void decodeTiles(const Rect& r, rdr::InStream* is, typename CP::Pixel* buf, CMsgHandler* handler, const RectInfo& info) {
    typedef typename CP::Pixel PIXEL;
    for (int ty = r.tl.y; ty < r.br.y; ty += tileSize) {
        const int th = r.br.y - ty < tileSize ? r.br.y - ty : tileSize;
        for (int tx = r.tl.x; tx < r.br.x; tx += tileSize) {
            const int tw = r.br.x - tx < tileSize ? r.br.x - tx : tileSize;
            const Rect t(tx, ty, tx + tw, ty + th);

            const int mode = is->readU8();
            const bool rle = mode & 128;
            const int paletteSize = mode & 127;
            PIXEL palette[128];
            for (int i = 0; i < paletteSize; i++) palette[i] = CP::read(is);

            if (paletteSize == 1) {
                handler->fillRect(t, palette[0]);
                continue;
            }

            PIXEL* ptr = buf;
            PIXEL* const end = buf + tw * th;
            if (!rle) {
                if (paletteSize == 0) {
                    while (ptr < end) *ptr++ = CP::read(is);
                } else {
                    const int bits = paletteSize > 16 ? 8 : paletteSize > 4 ? 4 : paletteSize > 2 ? 2 : 1;
                    const rdr::U8 mask = rdr::U8((1 << bits) - 1);
                    for (int y = 0; y < th; y++) {
                        int nbits = 0;
                        rdr::U8 byte = 0;
                        for (PIXEL* rowEnd = ptr + tw; ptr < rowEnd; ptr++) {
                            if (nbits == 0) {
                                byte = is->readU8();
                                nbits = 8;
                            }
                            nbits -= bits;
                            const int index = (byte >> nbits & mask) & 127;
                            if (index >= paletteSize) throw rdr::BadDataException("ZRLE: palette index past the palette");
                            *ptr = palette[index];
                        }
                    }
                }
            } else if (paletteSize == 0) {
                while (ptr < end) {
                    const PIXEL pix = CP::read(is);
                    fillRun(&ptr, end, readRunLength(is), pix);
                }
            } else {
                while (ptr < end) {
                    int index = is->readU8();
                    int len = 1;
                    if (index & 128) {
                        len = readRunLength(is);
                        index &= 127;
                    }
                    if (index >= paletteSize) throw rdr::BadDataException("ZRLE: palette index past the palette");
                    fillRun(&ptr, end, len, palette[index]);
                }
            }
            handler->imageRect(t, buf, info);
        }
    }
}

}  // namespace

CPixelForm cpixelForm(const PixelFormat& pf) {
    switch (pf.bpp) {
        case 8: return CPixelForm::Pixel8;
        case 16: return CPixelForm::Pixel16;
        case 32: break;
        default: return CPixelForm::Pixel32;
    }
    // A shift past the low 24 bits leaves them only when the channel has no bits at all; a
    // peer's shift can be any byte, so it is checked before shifting.
    const auto fitsLowBits = [](unsigned max, unsigned shift) {
        return max == 0 || (shift < 24 && ((unsigned long long)max << shift) < (1ull << 24));
    };
    const bool fitsLow = fitsLowBits(pf.redMax, pf.redShift) && fitsLowBits(pf.greenMax, pf.greenShift) &&
                         fitsLowBits(pf.blueMax, pf.blueShift);
    const bool fitsHigh = pf.redShift > 7 && pf.greenShift > 7 && pf.blueShift > 7;
    if ((fitsLow && !pf.bigEndian) || (fitsHigh && pf.bigEndian)) return CPixelForm::Pixel24A;
    if ((fitsLow && pf.bigEndian) || (fitsHigh && !pf.bigEndian)) return CPixelForm::Pixel24B;
    return CPixelForm::Pixel32;
}

#define ZRLE_MEMBERS(SUFFIX, CP)                                                                                      \
    bool zrleEncode##SUFFIX(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,     \
                            Rect* actual, ImageGetter* ig) {                                                         \
        return encodeRect<CP>(r, mos, zos, buf, maxLen, actual, ig);                                                 \
    }                                                                                                                \
    void zrleEncodeTile##SUFFIX(CP::Pixel* data, int w, int h, rdr::OutStream* os) { encodeTile<CP>(data, w, h, os); } \
    void zrleDecode##SUFFIX(const Rect& r, rdr::InStream* is, CP::Pixel* buf, CMsgHandler* handler,                    \
                            const RectInfo& info) {                                                                  \
        decodeTiles<CP>(r, is, buf, handler, info);                                                                  \
    }

ZRLE_MEMBERS(8, CPixel8)
ZRLE_MEMBERS(16, CPixel16)
ZRLE_MEMBERS(32, CPixel32)
ZRLE_MEMBERS(24A, CPixel24A)
ZRLE_MEMBERS(24B, CPixel24B)
#undef ZRLE_MEMBERS

Encoder* ZRLEEncoder::create(SMsgWriter* writer) { return new ZRLEEncoder(writer); }

ZRLEEncoder::ZRLEEncoder(SMsgWriter* writer) : writer(writer), zos(nullptr, 0, zlibLevel), mos(129 * 1024) {}

bool ZRLEEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    // The tile encoder writes one pixel past the tile.
    void* buf = writer->getImageBuf(tileSize * tileSize * 4 + 4);
    mos.clear();
    *actual = r;
    bool whole = true;
    switch (cpixelForm(writer->connParams()->pf())) {
        case CPixelForm::Pixel8: whole = zrleEncode8(r, &mos, &zos, buf, maxLen, actual, ig); break;
        case CPixelForm::Pixel16: whole = zrleEncode16(r, &mos, &zos, buf, maxLen, actual, ig); break;
        case CPixelForm::Pixel32: whole = zrleEncode32(r, &mos, &zos, buf, maxLen, actual, ig); break;
        case CPixelForm::Pixel24A: whole = zrleEncode24A(r, &mos, &zos, buf, maxLen, actual, ig); break;
        case CPixelForm::Pixel24B: whole = zrleEncode24B(r, &mos, &zos, buf, maxLen, actual, ig); break;
    }
    writer->startRect(*actual, encodingZRLE);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(rdr::U32(mos.length()));
    os->writeBytes(mos.data(), mos.length());
    writer->endRect();
    return whole;
}

Decoder* ZRLEDecoder::create(CMsgReader* reader) { return new ZRLEDecoder(reader); }

void ZRLEDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    const int bpp = reader->bpp();
    if (bpp != 8 && bpp != 16 && bpp != 32) return;
    void* buf = reader->getImageBuf(tileSize * tileSize);
    rdr::InStream* is = reader->getInStream();
    const rdr::U32 length = is->readU32();

    // The zlib stream inflates only what its source holds; a source that has not received the
    // whole rectangle yet (a socket) has it collected first, as far as it arrives.
    rdr::InStream* source = is;
    std::unique_ptr<rdr::MemInStream> collected;
    if (rdr::U32(is->getend() - is->getptr()) < length) {
        pending = readSized(is, length);
        collected.reset(new rdr::MemInStream(pending.data(), int(pending.size())));
        source = collected.get();
    }
    zis.setUnderlying(source, int(length > 0x7FFFFFFF ? 0x7FFFFFFF : length));

    RectInfo info;
    info.encoding = encodingZRLE;
    info.length = length;
    try {
        switch (cpixelForm(handler->cp.pf())) {
            case CPixelForm::Pixel8: zrleDecode8(r, &zis, static_cast<rdr::U8*>(buf), handler, info); break;
            case CPixelForm::Pixel16: zrleDecode16(r, &zis, static_cast<rdr::U16*>(buf), handler, info); break;
            case CPixelForm::Pixel32: zrleDecode32(r, &zis, static_cast<rdr::U32*>(buf), handler, info); break;
            case CPixelForm::Pixel24A: zrleDecode24A(r, &zis, static_cast<rdr::U32*>(buf), handler, info); break;
            case CPixelForm::Pixel24B: zrleDecode24B(r, &zis, static_cast<rdr::U32*>(buf), handler, info); break;
        }
    } catch (...) {
        zis.setUnderlying(nullptr, 0);
        throw;
    }
    // What inflates past the rectangle's last tile is bad data, refused before it is inflated
    // further.
    zis.finishItem();
}

}  // namespace rfb
