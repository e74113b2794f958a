// What the encoding tests share: a source picture in the client's format, one update written by
// our server's writer and read by our client's reader, and comparisons of pictures.
#pragma once

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "tests/peers/vnc/VncViewer.h"

namespace enctest {

using namespace rfb;

inline PixelFormat formatOf(int bpp) {
    switch (bpp) {
        case 8: return PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6);
        case 16: return PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0);
        default: return PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
    }
}

// A source picture in the client's format: pixel values are opaque to the encodings.
struct Source {
    Source(int bpp, int w, int h) : Source(formatOf(bpp), w, h) {}
    Source(const PixelFormat& pf, int w, int h) : fb(pf, w, h) { fb.fillRect(fb.getRect(), 0); }
    void set(int x, int y, rdr::U32 v) { fb.fillRect(Rect(x, y, x + 1, y + 1), v); }
    ManagedPixelBuffer fb;
};

inline std::string bytesOf(rdr::MemOutStream& os) {
    return std::string(static_cast<const char*>(os.data()), size_t(os.length()));
}

// One framebuffer update holding r in the given encoding (nRects 0xFFFF: ended by LastRect, for
// encoders that write several rectangles).
// qualityLevel: 0-9 lists that JPEG quality level with the encoding, -1 lists none.
inline std::string encodeUpdate(unsigned encoding, Source& src, const Rect& r, int nRects = 1, int qualityLevel = -1) {
    ConnParams cp;
    cp.setPF(src.fb.getPF());
    if (qualityLevel >= 0) {
        const rdr::U32 list[] = {encoding, rdr::U32(pseudoEncodingQualityLevel0 + qualityLevel)};
        cp.setEncodings(2, list);
    }
    cp.width = src.fb.width();
    cp.height = src.fb.height();
    rdr::MemOutStream os;
    SMsgWriterV3 writer(&cp, &os);
    writer.writeFramebufferUpdateStart(nRects);
    Rect actual = r;  // an encoder that writes all of r may leave it alone
    EXPECT_TRUE(writer.writeRect(r, encoding, &src.fb, &actual));
    EXPECT_EQ(actual.tl.x, r.tl.x);
    EXPECT_EQ(actual.br.y, r.br.y);
    writer.writeFramebufferUpdateEnd();
    return bytesOf(os);
}

// The update read by a client whose picture has the source's size and format.
inline void decodeUpdate(const std::string& wire, vncpeer::PictureHandler* h) {
    rdr::MemInStream is(wire.data(), int(wire.size()));
    CMsgReaderV3 reader(h, &is);
    while (is.check(1, 1, false) > 0) reader.readMsg();
}

// The payload of the single rectangle of an update, and its encoding.
inline std::string payloadOf(const std::string& wire, unsigned* encoding = nullptr) {
    EXPECT_GE(wire.size(), 16u);
    if (encoding)
        *encoding = unsigned(rdr::U8(wire[12])) << 24 | unsigned(rdr::U8(wire[13])) << 16 |
                    unsigned(rdr::U8(wire[14])) << 8 | rdr::U8(wire[15]);
    return wire.substr(16);
}

inline std::string pixelBytes(int bpp, rdr::U32 v) {
    std::string s(size_t(bpp / 8), '\0');
    if (bpp == 8) {
        rdr::U8 p = rdr::U8(v);
        std::memcpy(s.data(), &p, 1);
    } else if (bpp == 16) {
        rdr::U16 p = rdr::U16(v);
        std::memcpy(s.data(), &p, 2);
    } else {
        std::memcpy(s.data(), &v, 4);
    }
    return s;
}

inline bool samePixels(ManagedPixelBuffer& a, ManagedPixelBuffer& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    int sa = 0, sb = 0;
    const uint8_t* pa = a.getPixels(a.getRect(), &sa);
    const uint8_t* pb = b.getPixels(b.getRect(), &sb);
    const int rowBytes = a.width() * a.getPF().bpp / 8;
    for (int y = 0; y < a.height(); y++)
        if (std::memcmp(pa + size_t(y) * sa * a.getPF().bpp / 8, pb + size_t(y) * sb * b.getPF().bpp / 8, size_t(rowBytes)))
            return false;
    return true;
}


// A zlib stream of its own holding bytes, ended by a sync flush as the encoders end an item.
inline std::string deflatedAlone(const std::string& bytes) {
    z_stream zs{};
    deflateInit(&zs, 6);
    std::string out(bytes.size() + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_SYNC_FLUSH);
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

}  // namespace enctest
