// Raw, RRE and Hextile: what the encoders write, what the decoders draw, and how bad data fails.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Decoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Hextile.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/RRE.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "tests/ZODudu/rfb/EncodingTestSupport.h"
#include "tests/peers/vnc/VncViewer.h"

using namespace rfb;

using namespace enctest;

TEST(Encodings, EveryPictureComesBackPixelForPixel) {
    // Pictures that take every path: one colour, two colours (subrectangles of one foreground),
    // blocks of several colours (coloured subrectangles), noise (Raw tiles, RRE falling back to
    // Raw), and shapes where a tall block beats the row's run.
    struct Picture {
        const char* name;
        std::function<rdr::U32(int x, int y, std::mt19937& rng)> pixel;
    } pictures[] = {
        {"one colour", [](int, int, std::mt19937&) { return 0x5Au; }},
        {"sparse dots", [](int x, int y, std::mt19937&) { return (x * 7 + y * 3) % 23 == 0 ? 0x11u : 0x22u; }},
        {"blocks", [](int x, int y, std::mt19937&) { return rdr::U32((x / 5 + y / 3) % 4 * 0x41 + 1); }},
        {"noise", [](int, int, std::mt19937& rng) { return rdr::U32(rng()); }},
        {"columns", [](int x, int y, std::mt19937&) { return x % 4 == 1 || (y % 6 == 0 && x % 4 < 3) ? 9u : 3u; }},
        {"checkerboard", [](int x, int y, std::mt19937&) { return (x + y) % 2 ? 0xC0FFEEu : 0x123456u; }},
    };
    const int sizes[][2] = {{1, 1}, {17, 17}, {40, 33}, {64, 20}};
    for (int bpp : {8, 16, 32})
        for (unsigned encoding : {0u, 2u, 5u})
            for (const auto& pic : pictures)
                for (const auto& size : sizes) {
                    SCOPED_TRACE(std::string(pic.name) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                 " encoding " + std::to_string(encoding) + " bpp " + std::to_string(bpp));
                    std::mt19937 rng(size[0] * 131 + bpp);
                    // The rectangle sits inside a larger screen, away from its corner.
                    Source src(bpp, size[0] + 5, size[1] + 3);
                    const Rect r(3, 2, 3 + size[0], 2 + size[1]);
                    for (int y = 0; y < size[1]; y++)
                        for (int x = 0; x < size[0]; x++) src.set(r.tl.x + x, r.tl.y + y, pic.pixel(x, y, rng));
                    vncpeer::PictureHandler h(src.fb.getPF(), src.fb.width(), src.fb.height());
                    decodeUpdate(encodeUpdate(encoding, src, r), &h);
                    EXPECT_TRUE(samePixels(src.fb, h.pic.fb));
                }
}

TEST(Encodings, OneColourIsBackgroundOnly) {
    for (int bpp : {8, 16, 32}) {
        SCOPED_TRACE(bpp);
        Source src(bpp, 33, 17);
        src.fb.fillRect(src.fb.getRect(), 0x3C);
        const std::string bg = pixelBytes(bpp, 0x3C);

        EXPECT_EQ(payloadOf(encodeUpdate(encodingRRE, src, src.fb.getRect())), std::string("\0\0\0\0", 4) + bg);

        // Six tiles: the first gives the background, the others repeat it with an empty mask.
        std::string hextile = std::string("\x02") + bg + std::string(5, '\0');
        EXPECT_EQ(payloadOf(encodeUpdate(encodingHextile, src, src.fb.getRect())), hextile);
    }
}

TEST(Encodings, HextileOddPixelIsOneSubrectangleAndColoursCarryOver) {
    // Two equal tiles of background 0xAABBCCDD with one pixel of 0x01020304 at (3, 4): the
    // first names both colours, the second only says it has one subrectangle.
    Source src(32, 32, 16);
    src.fb.fillRect(src.fb.getRect(), 0xAABBCCDD);
    src.set(3, 4, 0x01020304);
    src.set(16 + 3, 4, 0x01020304);
    const std::string bg = pixelBytes(32, 0xAABBCCDD), fg = pixelBytes(32, 0x01020304);
    const int mask = hextileBgSpecified | hextileFgSpecified | hextileAnySubrects;
    std::string expect = std::string(1, char(mask)) + bg + fg + std::string("\x01\x34\x00", 3) +
                         std::string(1, char(hextileAnySubrects)) + std::string("\x01\x34\x00", 3);
    EXPECT_EQ(payloadOf(encodeUpdate(encodingHextile, src, src.fb.getRect())), expect);
}

TEST(Encodings, HextileAfterARawTileTheBackgroundIsGivenAgain) {
    // Tile 1: noise of 8-bit pixels (coloured 1 x 1 subrectangles would outgrow the raw tile);
    // tile 2: one colour. Without the reset the second tile would go out as mask 0 when its colour
    // matches the background picked for the first.
    Source src(8, 32, 16);
    std::mt19937 rng(7);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) src.set(x, y, x == 0 ? 0x40 : rdr::U32(rng()));
    src.fb.fillRect(Rect(16, 0, 32, 16), 0x40);
    std::string payload = payloadOf(encodeUpdate(encodingHextile, src, src.fb.getRect()));
    ASSERT_EQ(payload.size(), 1u + 256 + 2);
    EXPECT_EQ(payload[0], char(hextileRaw));
    EXPECT_EQ(payload.substr(257), std::string("\x02\x40", 2));
}

TEST(Encodings, HextileTilesAtTheEdgesAreSmaller) {
    Source src(16, 17, 17);
    std::mt19937 rng(3);
    for (int y = 0; y < 17; y++)
        for (int x = 0; x < 17; x++) src.set(x, y, rdr::U32(rng()));
    vncpeer::PictureHandler h(src.fb.getPF(), 17, 17);
    decodeUpdate(encodeUpdate(encodingHextile, src, src.fb.getRect()), &h);
    const Rect want[] = {Rect(0, 0, 16, 16), Rect(16, 0, 17, 16), Rect(0, 16, 16, 17), Rect(16, 16, 17, 17)};
    ASSERT_EQ(h.pic.images.size(), 4u);
    for (int i = 0; i < 4; i++) {
        const Rect& got = h.pic.images[size_t(i)].first;
        EXPECT_TRUE(got.tl.x == want[i].tl.x && got.tl.y == want[i].tl.y && got.br.x == want[i].br.x &&
                    got.br.y == want[i].br.y)
            << i;
        EXPECT_EQ(h.pic.images[size_t(i)].second.encoding, 5);
        EXPECT_EQ(h.pic.images[size_t(i)].second.length, rdr::U32(want[i].area() * 2)) << i;
    }
}

TEST(Encodings, RRECheckerboardFallsBackToRaw) {
    // 32 one-pixel subrectangles of 9 bytes: the eighth takes the data past 64 bytes.
    rdr::U8 board[64];
    for (int i = 0; i < 64; i++) board[i] = (i / 8 + i % 8) % 2 ? 0xF0 : 0x0F;
    rdr::MemOutStream mos;
    EXPECT_EQ(rreEncode8(board, 8, 8, &mos), -1);
    EXPECT_EQ(mos.length(), 1 + 8 * 9);

    Source src(8, 8, 8);
    for (int i = 0; i < 64; i++) src.set(i % 8, i / 8, (i / 8 + i % 8) % 2 ? 0xF0 : 0x0F);
    unsigned encoding = 99;
    std::string payload = payloadOf(encodeUpdate(encodingRRE, src, src.fb.getRect()), &encoding);
    EXPECT_EQ(encoding, unsigned(encodingRaw));
    EXPECT_EQ(payload.size(), 64u);

    // Seven subrectangles still fit: 1 + 7 x 9 = 64 bytes.
    rdr::U8 seven[64];
    std::memset(seven, 0x0F, sizeof seven);
    for (int i = 0; i < 7; i++) seven[i * 9] = 0xF0;
    rdr::MemOutStream fits;
    EXPECT_EQ(rreEncode8(seven, 8, 8, &fits), 7);
}

TEST(Encodings, BackgroundIsTheMostFrequentOfTheFirstValues) {
    const struct {
        std::vector<rdr::U8> pixels;
        rdr::U8 rreBg;
        rdr::U8 hextileBg;
    } cases[] = {
        {{5, 5, 7, 7, 7}, 7, 7},
        {{5, 7, 5, 7}, 5, 5},
        // RRE stops counting at a fifth value; Hextile compares only its first two.
        {{1, 2, 3, 4, 9, 9, 9, 9, 9}, 1, 1},
        {{1, 2, 2, 3, 1, 1, 1}, 1, 2},
    };
    for (const auto& c : cases) {
        const int n = int(c.pixels.size());
        EXPECT_EQ(rreChooseBackground8(c.pixels.data(), n, 1), c.rreBg);
        rdr::U8 bg = 0, fg = 0;
        hextileTestTileType8(c.pixels.data(), n, 1, &bg, &fg);
        EXPECT_EQ(bg, c.hextileBg);
    }
}

TEST(Encodings, SubrectanglesOutsideTheirRectangleAreRefused) {
    // A 8 x 8 rectangle at (4, 4) of a 12 x 12 picture at 8 bits per pixel.
    auto rre = [](int x, int y, int w, int h) {
        std::string s("\0\0\0\x01\x11\x22", 6);
        for (int v : {x, y, w, h}) s += std::string{char(v >> 8), char(v & 0xFF)};
        return s;
    };
    auto hextile = [](int xy, int wh) {
        return std::string{char(hextileBgSpecified | hextileFgSpecified | hextileAnySubrects), 0x11, 0x22, 1,
                           char(xy), char(wh)};
    };
    const struct {
        const char* what;
        unsigned encoding;
        std::string payload;
        const char* error;
    } cases[] = {
        {"RRE wider", 2, rre(4, 0, 5, 1), "RRE subrectangle outside its rectangle"},
        {"RRE taller", 2, rre(0, 7, 1, 2), "RRE subrectangle outside its rectangle"},
        {"RRE far out", 2, rre(65535, 65535, 65535, 65535), "RRE subrectangle outside its rectangle"},
        {"RRE short", 2, std::string("\0\0\0\x02\x11\x22\0\0\0\0\0\x01\0\x01", 14), "InStream: read past the end of the data"},
        {"Hextile wider", 5, hextile(0x70, 0x10), "Hextile subrectangle outside its tile"},
        {"Hextile taller", 5, hextile(0x07, 0x01), "Hextile subrectangle outside its tile"},
        {"Hextile corner", 5, hextile(0xFF, 0xFF), "Hextile subrectangle outside its tile"},
        {"Hextile short raw", 5, std::string("\x01\x11\x22", 3), "InStream: read past the end of the data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string wire = std::string("\0\0\0\x01\0\x04\0\x04\0\x08\0\x08\0\0\0", 15) + char(c.encoding) + c.payload;
        vncpeer::PictureHandler h(formatOf(8), 12, 12);
        h.pic.fb.fillRect(h.pic.fb.getRect(), 0x77);
        try {
            decodeUpdate(wire, &h);
            ADD_FAILURE() << "accepted";
        } catch (rdr::BadDataException& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
        // Nothing outside the rectangle was drawn.
        int stride = 0;
        const uint8_t* p = h.pic.fb.getPixels(h.pic.fb.getRect(), &stride);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 12; x++)
                if (x < 4 || y < 4) { EXPECT_EQ(p[y * stride + x], 0x77) << x << "," << y; }
    }
}

TEST(Encodings, DecodersReadNothingForOtherPixelSizes) {
    for (unsigned encoding : {2u, 5u}) {
        vncpeer::PictureHandler h(formatOf(8), 8, 8);
        try {
            h.cp.setPF(PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0));
        } catch (rdr::Exception&) {
        }  // refused, yet stored
        const std::string data(64, '\x05');
        rdr::MemInStream is(data.data(), int(data.size()));
        CMsgReaderV3 reader(&h, &is);
        std::unique_ptr<Decoder> d(Decoder::createDecoder(encoding, &reader));
        d->readRect(Rect(0, 0, 8, 8), &h);
        EXPECT_EQ(is.pos(), 0) << encoding;
        EXPECT_EQ(h.pic.fills + int(h.pic.images.size()), 0);
    }
}
