// ZRLE (16): 64 x 64 tiles, each run-length and/or palette coded, inside one zlib stream that
// lives as long as the connection. The encoder flushes that stream after every row of tiles.
//
// Pixels travel as CPIXELs: the client's pixel, except at 32 bits per pixel when the colour bits
// fit in three bytes: 24A sends the first three bytes of the pixel in memory order, 24B the last
// three (see cpixelForm).
#pragma once

#include <vector>

#include "ZODudu/rfb/Configuration.h"
#include "ZODudu/rfb/Decoder.h"
#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/RdrTypes.h"
#include "ZODudu/rfb/ZlibInStream.h"
#include "ZODudu/rfb/ZlibOutStream.h"

namespace rfb {

class ImageGetter;
class PixelFormat;
struct Rect;

// "ZlibLevel": the deflate level of a ZRLE encoder, read when the encoder is made.
extern IntParameter zlibLevel;

enum class CPixelForm { Pixel8, Pixel16, Pixel32, Pixel24A, Pixel24B };

// The CPIXEL form of pf (none of 8, 16 or 32 bits per pixel: Pixel32, never used).
CPixelForm cpixelForm(const PixelFormat& pf);

// The encode members: the rectangle r into mos through zos (pointed at mos), one row of tiles at a
// time. buf holds at least 64 x 64 + 1 pixels. Returns false when a row would take mos past
// maxLen; *actual is then the rows written. On the first row that throws
// "ZRLE: not enough space for first line?".
bool zrleEncode8(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen, Rect* actual,
                 ImageGetter* ig);
bool zrleEncode16(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen, Rect* actual,
                  ImageGetter* ig);
bool zrleEncode32(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen, Rect* actual,
                  ImageGetter* ig);
bool zrleEncode24A(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen, Rect* actual,
                   ImageGetter* ig);
bool zrleEncode24B(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen, Rect* actual,
                   ImageGetter* ig);

// One tile of w x h pixels (at most 64 x 64) to os. The pixel after the tile is overwritten.
void zrleEncodeTile8(rdr::U8* data, int w, int h, rdr::OutStream* os);
void zrleEncodeTile16(rdr::U16* data, int w, int h, rdr::OutStream* os);
void zrleEncodeTile32(rdr::U32* data, int w, int h, rdr::OutStream* os);
void zrleEncodeTile24A(rdr::U32* data, int w, int h, rdr::OutStream* os);
void zrleEncodeTile24B(rdr::U32* data, int w, int h, rdr::OutStream* os);

// The decode members: the tiles of r from is (the inflated data of one rectangle), each to
// handler with info. buf holds 64 x 64 pixels. Palette indexes and runs that reach past the
// palette or the tile throw rdr::BadDataException.
void zrleDecode8(const Rect& r, rdr::InStream* is, rdr::U8* buf, CMsgHandler* handler, const RectInfo& info);
void zrleDecode16(const Rect& r, rdr::InStream* is, rdr::U16* buf, CMsgHandler* handler, const RectInfo& info);
void zrleDecode32(const Rect& r, rdr::InStream* is, rdr::U32* buf, CMsgHandler* handler, const RectInfo& info);
void zrleDecode24A(const Rect& r, rdr::InStream* is, rdr::U32* buf, CMsgHandler* handler, const RectInfo& info);
void zrleDecode24B(const Rect& r, rdr::InStream* is, rdr::U32* buf, CMsgHandler* handler, const RectInfo& info);

class ZRLEEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    // False when the compressed data would pass maxLen: *actual is then the rows sent and the
    // writer's caller keeps the rest.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

    // Most compressed bytes per rectangle.
    static const int maxLen = 4097 * 1024;

private:
    explicit ZRLEEncoder(SMsgWriter* writer);
    SMsgWriter* writer;
    rdr::ZlibOutStream zos;
    rdr::MemOutStream mos;
};

class ZRLEDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    // imageRect per tile (fillRect for a one-colour tile) with RectInfo (16, the compressed
    // length). Nothing is read for a pixel size other than 8, 16 or 32 bits.
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit ZRLEDecoder(CMsgReader* reader) : reader(reader) {}
    CMsgReader* reader;
    rdr::ZlibInStream zis;
    // A rectangle's compressed data when the reader's stream does not hold all of it yet.
    std::vector<rdr::U8> pending;
};

}  // namespace rfb
