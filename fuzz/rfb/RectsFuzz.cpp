// RRE and Hextile rectangles from a server, read by the client's message reader into a picture
// of exactly the framebuffer's size: whatever the subrectangles say, nothing may be drawn
// outside it. Input: one byte choosing the encoding (bit 0: Hextile, else RRE) and the pixel size
// (bits 1-2: 8, 16, 32), then the framebuffer's width and height and the rectangle's x, y, width
// and height (one byte each), then the rectangle's payload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/MemInStream.h"
#include "tests/peers/vnc/VncViewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const int encoding = data[0] & 1 ? rfb::encodingHextile : rfb::encodingRRE;
    const int bpp = (data[0] >> 1 & 3) == 0 ? 8 : (data[0] >> 1 & 3) == 1 ? 16 : 32;
    const int fbw = data[1] % 64 + 1, fbh = data[2] % 64 + 1;
    const int x = data[3] % fbw, y = data[4] % fbh;
    const int w = data[5] % (fbw - x + 1), h = data[6] % (fbh - y + 1);

    const rfb::PixelFormat pf(bpp, bpp == 32 ? 24 : bpp, false, true, bpp == 8 ? 7 : 31, bpp == 8 ? 7 : 63,
                              bpp == 8 ? 3 : 31, bpp == 8 ? 0 : 11, bpp == 8 ? 3 : 5, bpp == 8 ? 6 : 0);
    vncpeer::PictureHandler handler(pf, fbw, fbh);

    std::string wire{0, 0, 0, 1, char(x >> 8), char(x), char(y >> 8), char(y), char(w >> 8), char(w), char(h >> 8),
                     char(h), 0, 0, 0, char(encoding)};
    wire.append(reinterpret_cast<const char*>(data + 7), size - 7);
    rdr::MemInStream is(wire.data(), int(wire.size()));
    rfb::CMsgReaderV3 reader(&handler, &is);
    try {
        while (is.check(1, 1, false) > 0) reader.readMsg();
    } catch (rdr::Exception&) {
    }
    return 0;
}
