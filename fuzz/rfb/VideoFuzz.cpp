// H.264 rectangles from a server, read by the client's message reader with the real video decoder
// into a picture of the framebuffer's size: lengths, header bytes and codec bytes as they come,
// and later rectangles (their headers from the data) of other sizes, which reopen the decoder.
// Input: one byte of flags (bit 0: 16 bits per pixel, else 32; bit 1: 5-5-5 at 16; bit 2: the
// decoder's picture upright); half the framebuffer's width and height less one (one byte each), which
// the first rectangle covers; the number of rectangles less one (bits 0-1); then the first
// rectangle's payload, which the later rectangles' headers follow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/Video.h"
#include "tests/peers/vnc/VncViewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool bpp16 = data[0] & 1;
    rfb::PixelFormat pf(32, 24, false, true, 255, 255, 255, 16, 8, 0);
    if (bpp16)
        pf = data[0] & 2 ? rfb::PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0)
                         : rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0);
    rfb::VideoDecoder::isNetImageUpright.setParam((data[0] & 4) != 0);
    const int fbw = (data[1] + 1) * 2, fbh = (data[2] + 1) * 2;
    const int nRects = (data[3] & 3) + 1;
    vncpeer::PictureHandler handler(pf, fbw, fbh);

    std::string wire{0, 0, 0, char(nRects), 0, 0, 0, 0, char(fbw >> 8), char(fbw), char(fbh >> 8), char(fbh), 0, 0, 0,
                     char(rfb::encodingVideo)};
    wire.append(reinterpret_cast<const char*>(data + 4), size - 4);
    rdr::MemInStream is(wire.data(), int(wire.size()));
    rfb::CMsgReaderV3 reader(&handler, &is);
    try {
        while (is.check(1, 1, false) > 0) reader.readMsg();
    } catch (rdr::Exception&) {
    }
    return 0;
}
