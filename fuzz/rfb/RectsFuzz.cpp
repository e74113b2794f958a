// Rectangles from a server, read by the client's message reader into a picture of exactly the
// framebuffer's size: whatever the data says, nothing may be drawn outside it. RRE, Hextile,
// ZRLE and Tight (zlib streams that carry over between rectangles, stream resets, filters,
// JPEG). Input: one byte choosing the encoding (bit 3 clear: bit 0 Hextile, else RRE; bit 3 set:
// bit 0 Tight, else ZRLE), the pixel size (bits 1-2: 8, 16, 32) and, at 32 bits, the byte order
// (bit 4: big-endian) and the layout (bits 5 and 6, see below); then the framebuffer's width and
// height, the first rectangle's x, y, width and height (one byte each) and the number of
// rectangles less one (bits 0-1); then the first rectangle's payload, which the later
// rectangles' headers follow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/MemInStream.h"
#include "tests/peers/vnc/VncViewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const bool compressed = data[0] & 8;
    const int encoding = compressed ? (data[0] & 1 ? rfb::encodingTight : rfb::encodingZRLE)
                                    : (data[0] & 1 ? rfb::encodingHextile : rfb::encodingRRE);
    const int bpp = (data[0] >> 1 & 3) == 0 ? 8 : (data[0] >> 1 & 3) == 1 ? 16 : 32;
    const bool bigEndian = bpp == 32 && (data[0] & 16);
    const int fbw = data[1] % 64 + 1, fbh = data[2] % 64 + 1;
    const int x = data[3] % fbw, y = data[4] % fbh;
    const int w = data[5] % (fbw - x + 1), h = data[6] % (fbh - y + 1);
    const int nRects = (data[7] & 3) + 1;

    rfb::PixelFormat pf(bpp, bpp == 32 ? 24 : bpp, bigEndian, true, bpp == 8 ? 7 : bpp == 16 ? 31 : 255,
                        bpp == 8 ? 7 : bpp == 16 ? 63 : 255, bpp == 8 ? 3 : bpp == 16 ? 31 : 255,
                        bpp == 8 ? 0 : bpp == 16 ? 11 : 16, bpp == 8 ? 3 : bpp == 16 ? 5 : 8, bpp == 8 ? 6 : 0);
    // At 32 bits, bit 5 asks for ten bits a channel (four-byte CPIXELs and TPIXELs), else bit 6
    // for the colour in the high three bytes.
    if (bpp == 32 && (data[0] & 32))
        pf = rfb::PixelFormat(32, 30, bigEndian, true, 1023, 1023, 1023, 20, 10, 0);
    else if (bpp == 32 && (data[0] & 64))
        pf = rfb::PixelFormat(32, 24, bigEndian, true, 255, 255, 255, 24, 16, 8);
    vncpeer::PictureHandler handler(pf, fbw, fbh);

    std::string wire{0, 0, 0, char(nRects), char(x >> 8), char(x), char(y >> 8), char(y), char(w >> 8), char(w),
                     char(h >> 8), char(h), 0, 0, 0, char(encoding)};
    wire.append(reinterpret_cast<const char*>(data + 8), size - 8);
    rdr::MemInStream is(wire.data(), int(wire.size()));
    rfb::CMsgReaderV3 reader(&handler, &is);
    try {
        while (is.check(1, 1, false) > 0) reader.readMsg();
    } catch (rdr::Exception&) {
    }
    return 0;
}
