// Pixel formats (text form, comparison, wire form) and the connection's version exchange.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/PixelFormat.h"

using namespace rfb;

namespace {

std::string printed(const PixelFormat& pf, int len = 256) {
    std::vector<char> buf(size_t(len > 0 ? len : 1), '#');
    pf.print(buf.data(), len);
    return std::string(buf.data(), len > 0 ? std::strlen(buf.data()) : 1);
}

}  // namespace

TEST(PixelFormat, PrintsItsLayout) {
    struct Case {
        PixelFormat pf;
        const char* text;
    } cases[] = {
        {PixelFormat(), "depth 8 (8bpp) bgr233"},
        {PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), "depth 24 (32bpp) little-endian rgb888"},
        {PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0), "depth 16 (16bpp) big-endian rgb565"},
        {PixelFormat(32, 24, true, true, 255, 255, 255, 0, 8, 16), "depth 24 (32bpp) big-endian bgr888"},
        {PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0), "depth 8 (8bpp) colour-map"},
        {PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 1),
         "depth 15 (16bpp) little-endian rgb max 31,31,31 shift 10,5,1"},
        // Shifts far beyond a pixel, as a peer may send them.
        {PixelFormat(32, 24, false, true, 255, 255, 255, 200, 100, 0),
         "depth 24 (32bpp) little-endian rgb max 255,255,255 shift 200,100,0"},
        {PixelFormat(32, 255, false, true, 255, 255, 255, 0, 8, 100),
         "depth 255 (32bpp) little-endian rgb max 255,255,255 shift 0,8,100"},
        {PixelFormat(32, 47, false, true, 255, 255, 255, 16, 8, 0),  // a red field 31 bits wide
         "depth 47 (32bpp) little-endian rgb max 255,255,255 shift 16,8,0"},
    };
    for (auto& c : cases) EXPECT_EQ(c.text, printed(c.pf));

    EXPECT_EQ("depth 8 (", printed(PixelFormat(), 10));
    EXPECT_EQ("", printed(PixelFormat(), 1));
    EXPECT_EQ("#", printed(PixelFormat(), 0));  // nothing written
}

TEST(PixelFormat, EqualIgnoresWhatDoesNotMatter) {
    PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
    PixelFormat map8(8, 8, false, false, 7, 7, 3, 0, 3, 6);
    struct Case {
        const char* what;
        PixelFormat a, b;
        bool equal;
    } cases[] = {
        {"8 bpp, other byte order", PixelFormat(), PixelFormat(8, 8, true, true, 7, 7, 3, 0, 3, 6), true},
        {"32 bpp, other byte order", rgb888, PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), false},
        {"colour maps, other maxima", map8, PixelFormat(8, 8, false, false, 1, 2, 3, 4, 5, 6), true},
        {"true colour, other maxima", rgb888, PixelFormat(32, 24, false, true, 255, 255, 127, 16, 8, 0), false},
        {"true colour, other shifts", rgb888, PixelFormat(32, 24, false, true, 255, 255, 255, 0, 8, 16), false},
        {"other depth", rgb888, PixelFormat(32, 32, false, true, 255, 255, 255, 16, 8, 0), false},
        {"colour map against true colour", PixelFormat(), map8, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.equal, c.a.equal(c.b));
        EXPECT_EQ(c.equal, c.b.equal(c.a));
    }
}

TEST(PixelFormat, WireFormRoundTrip) {
    PixelFormat pf(16, 16, true, true, 31, 63, 31, 11, 5, 0);
    rdr::MemOutStream out;
    pf.write(&out);
    const rdr::U8 expect[] = {16, 16, 1, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
    ASSERT_EQ(16, out.length());
    EXPECT_EQ(0, std::memcmp(expect, out.data(), 16));

    // Any non-zero flag byte reads as true; the padding is skipped.
    rdr::U8 wire[17];
    std::memcpy(wire, expect, 16);
    wire[2] = 7;
    wire[3] = 0x80;
    wire[16] = 0x55;
    rdr::MemInStream in(wire, 17);
    PixelFormat back(8, 8, false, false, 0, 0, 0, 0, 0, 0);
    back.read(&in);
    EXPECT_TRUE(back.equal(pf));
    EXPECT_TRUE(back.bigEndian && back.trueColour);
    EXPECT_EQ(0x55, in.readU8());

    rdr::MemInStream shortIn(expect, 15);
    EXPECT_THROW(back.read(&shortIn), rdr::BadDataException);
}

TEST(ConnParams, ReadVersionAcrossCalls) {
    const char text[] = "RFB 003.008\nX";
    ConnParams cp;
    bool done = true;
    rdr::MemInStream first(text, 9);
    EXPECT_TRUE(cp.readVersion(&first, &done));
    EXPECT_FALSE(done);
    rdr::MemInStream rest(text + 9, 4);
    EXPECT_TRUE(cp.readVersion(&rest, &done));
    EXPECT_TRUE(done);
    EXPECT_EQ(3, cp.majorVersion);
    EXPECT_EQ(8, cp.minorVersion);
    EXPECT_EQ(1, rest.getend() - rest.getptr());  // the 13th byte is left
    EXPECT_FALSE(cp.readVersion(&rest, &done));
    EXPECT_EQ(1, rest.getend() - rest.getptr());

    for (const char* bad : {"RFB 003.00a\n", "RFB -03.008\n", "RFB 003.008 ", "XYZ 003.008\n", "RFB  03.008\n"}) {
        SCOPED_TRACE(bad);
        ConnParams c;
        rdr::MemInStream in(bad, 12);
        done = false;
        EXPECT_FALSE(c.readVersion(&in, &done));
        EXPECT_TRUE(done);
        EXPECT_EQ(0, c.majorVersion);
    }
}

TEST(ConnParams, WriteVersionAndSetters) {
    ConnParams cp;
    cp.majorVersion = 3;
    cp.minorVersion = 7;
    rdr::MemOutStream out;
    cp.writeVersion(&out);
    EXPECT_EQ("RFB 003.007\n", std::string(static_cast<const char*>(out.data()), size_t(out.length())));

    EXPECT_STREQ("", cp.name());
    cp.setName("desk");
    EXPECT_STREQ("desk", cp.name());

    PixelFormat pf24(24, 24, false, true, 255, 255, 255, 16, 8, 0);
    try {
        cp.setPF(pf24);
        FAIL() << "24 bpp was taken";
    } catch (rdr::Exception& e) {
        EXPECT_STREQ("setPF: not 8, 16 or 32 bpp?", e.str());
    }
    EXPECT_EQ(24, cp.pf().bpp);
    cp.setPF(PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0));
    EXPECT_EQ(16, cp.pf().bpp);
}
