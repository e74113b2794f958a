// Tight (7): a rectangle goes out as one colour, as a JPEG picture, or as pixels through a filter
// (copy, palette, gradient) deflated on one of four zlib streams that live as long as the
// connection.
//
// One rectangle on the wire: a control byte (bits 0-3: reset stream 0-3 first; bits 4-7: 8 fill,
// 9 JPEG, 0-7 basic with bits 4-5 the stream and bit 6 "a filter id follows"), then the fill's
// TPIXEL, or a compact length and the JPEG, or [filter id] [palette] and the filtered rows: as
// they are when shorter than 12 bytes, else a compact length and their zlib data.
//
// JPEG goes only to a client that listed a quality level (-32..-23) and whose pixels have a
// depth of 24 bits or more; every other client gets lossless rectangles.
//
// TPIXEL: red, green and blue bytes when the client has 32 bits per pixel of depth 24 with maxima
// of 255; else the client's pixel.
#pragma once

#include <utility>
#include <vector>

#include <zlib.h>

#include "ZODudu/rfb/Decoder.h"
#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/RdrTypes.h"

namespace rdr {
class InStream;
}

namespace rfb {

// Whether pf's TPIXELs are three bytes.
bool tightThreeBytePixels(const PixelFormat& pf);

// Compact length: 1 to 3 bytes of seven bits each, low bits first, bit 7 set while more follow.
// Writes into out (3 bytes of room); returns the bytes written.
int tightWriteCompactLength(rdr::U8* out, int len);
int tightReadCompactLength(rdr::InStream* is);

class vncEncodeTight : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~vncEncodeTight() override;

    // False, writing nothing, when the writer has no image buffer of the framebuffer's size;
    // otherwise r goes out as one or more Tight rectangles that cover it exactly (one-colour
    // areas of large rectangles cut out as fills), *actual untouched. A deflate failure after a
    // rectangle's header was written throws rdr::Exception "Tight: compression failed".
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;
    // 0 (not known beforehand) for 4096 pixels and more; else the pieces of r.
    int NumCodedRects(const Rect& r) override;

    // The most colours a palette of a piece of nPixels may hold (below 2: none).
    static int paletteLimit(int nPixels);

    // The deflate level of the full-colour, two-colour and palette streams (0 to 9; 9 each
    // unless set), read at every rectangle by every Tight encoder of the process: for benchmarks
    // and tools that compare with an encoder of other levels. False, nothing changed, for a level
    // out of range.
    static bool setZlibLevels(int fullColour, int mono, int indexed);

private:
    explicit vncEncodeTight(SMsgWriter* writer);

    struct PaletteEntry {
        rdr::U32 colour;
        int count;
    };
    // Colours in order of pixel count, most first, found through a 256-bucket hash.
    struct Palette {
        void reset(int limit);
        // False when a new colour would pass the limit or 256.
        bool insert(rdr::U32 colour, int count, int bpp);
        // Position of a colour held.
        int find(rdr::U32 colour, int bpp) const;
        PaletteEntry entries[256];
        int numColours = 0;
        int limit = 0;
        std::vector<std::pair<rdr::U32, int>> buckets[256];  // colour and its position in entries
    };

    void encodeRect(int x, int y, int w, int h);
    void sendSimple(int x, int y, int w, int h);
    void sendPiece(int x, int y, int w, int h);
    void sendFill(int x, int y, int w, int h, rdr::U32 colour);
    template <typename PIXEL>
    bool solidArea(int x, int y, int w, int h, rdr::U32 colour) const;
    template <typename PIXEL>
    int countColours(int n);
    template <typename PIXEL>
    bool smooth(int w, int h) const;
    template <typename PIXEL>
    void monoData(int w, int h);
    template <typename PIXEL>
    void indexedData(int n);

    bool tileIsSolid(int x, int y, int w, int h, rdr::U32* colour) const;
    bool areaIsSolid(int x, int y, int w, int h, rdr::U32 colour) const;
    void findBestSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* wBest, int* hBest) const;
    void extendSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* xBest, int* yBest, int* wBest,
                         int* hBest) const;
    bool isSmooth(int w, int h) const;
    rdr::U32 pixelAt(const rdr::U8* p) const;
    // The TPIXEL of a pixel value (in memory order) at header or data end.
    void putTPixel(std::vector<rdr::U8>* to, rdr::U32 pixel) const;
    // Compresses data (n bytes) on stream id into the output, the compact length to the header.
    void compress(int id, const rdr::U8* data, size_t n);
    bool sendJpeg(int w, int h);
    void sendFullColour(int n);

    SMsgWriter* writer;
    PixelFormat pf;
    int bytesPerPixel = 0;
    bool threeBytes = false;
    int fbWidth = 0;
    rdr::U8* fb = nullptr;             // the framebuffer image, rows fbWidth pixels apart
    std::vector<rdr::U8> piece;        // the piece being sent, rows packed
    std::vector<rdr::U8> header;       // control byte and what follows before the data
    std::vector<rdr::U8> out;          // the data
    std::vector<rdr::U8> scratch;      // filtered rows before compression
    int jpegQuality = -1;              // JPEG's quality for this client, -1: no JPEG
    z_stream zs[4];
    bool zsActive[4] = {};
    int zsLevel[4] = {};
    Palette palette;
    rdr::U32 background = 0, foreground = 0;
};

class vncDecodeTight : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~vncDecodeTight() override;

    // imageRect per block of whole rows (one row at a time for JPEG), fillRect for a fill. At 32
    // bits per pixel, pixels from three-byte TPIXELs and JPEG get the value 2 in their unused
    // byte when the format is the common little-endian 0x00RRGGBB. Nothing is read for a pixel
    // size other than 8, 16 or 32 bits. A corrupt or misfitting JPEG draws what it decoded and
    // the connection goes on; other bad data throws rdr::BadDataException.
    void readRect(const Rect& r, CMsgHandler* handler) override;

    // The filter input and output buffers, for at least size bytes; above 0x7FFFFFFF they throw
    // "Requested buffer size is too big." and "Requested zlib buffer size is too big.".
    rdr::U8* dataBuffer(size_t size);
    rdr::U8* pixelBuffer(size_t size);

private:
    explicit vncDecodeTight(CMsgReader* reader);

    enum class Filter { Copy, Palette, Gradient };

    rdr::U32 readTPixel(rdr::InStream* is) const;
    rdr::U32 rgbPixel(unsigned r, unsigned g, unsigned b) const;
    void filterRows(const rdr::U8* data, int rows, rdr::U8* dst);
    template <typename PIXEL>
    void filterRowsAs(const rdr::U8* data, int rows, PIXEL* dst);
    void readJpeg(const Rect& r, CMsgHandler* handler);

    CMsgReader* reader;
    PixelFormat pf;
    int bpp = 0;
    bool threeBytes = false;
    std::vector<rdr::U8> data;
    std::vector<rdr::U8> pixels;
    z_stream zs[4];
    bool zsActive[4] = {};
    Filter filter = Filter::Copy;
    int rectWidth = 0;
    int dataBpp = 0;
    rdr::U32 paletteColours[256] = {};
    int paletteSize = 0;
    std::vector<rdr::U16> prevRow;  // the gradient filter's row above, 3 components per pixel
};

}  // namespace rfb
