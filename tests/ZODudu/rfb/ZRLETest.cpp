// ZRLE: the tile forms the encoder picks, the CPIXEL forms, the per-rectangle size limit, the
// zlib level, and how the decoder meets bad data.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/ZRLE.h"
#include "tests/ZODudu/rfb/EncodingTestSupport.h"

using namespace rfb;
using namespace enctest;

namespace {

struct Format {
    const char* name;
    PixelFormat pf;
    CPixelForm form;
};

const Format formats[] = {
    {"8 bpp", formatOf(8), CPixelForm::Pixel8},
    {"16 bpp", formatOf(16), CPixelForm::Pixel16},
    {"32 bpp depth 30", PixelFormat(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0), CPixelForm::Pixel32},
    {"little-endian rgb888 low bytes", PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), CPixelForm::Pixel24A},
    {"big-endian rgb888 high bytes", PixelFormat(32, 24, true, true, 255, 255, 255, 24, 16, 8), CPixelForm::Pixel24A},
    {"big-endian rgb888 low bytes", PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), CPixelForm::Pixel24B},
    {"little-endian rgb888 high bytes", PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8), CPixelForm::Pixel24B},
};

// v with the bytes that a CPIXEL of form leaves out set to zero (on this little-endian host the
// first byte in memory is the low byte).
rdr::U32 keepCPixelBytes(CPixelForm form, rdr::U32 v) {
    switch (form) {
        case CPixelForm::Pixel8: return v & 0xFF;
        case CPixelForm::Pixel16: return v & 0xFFFF;
        case CPixelForm::Pixel24A: return v & 0x00FFFFFF;
        case CPixelForm::Pixel24B: return v & 0xFFFFFF00;
        default: return v;
    }
}

std::string u32(rdr::U32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A one-rectangle update of r in ZRLE whose zlib data is given.
std::string zrleUpdate(const Rect& r, const std::string& zlibData, rdr::U32 length) {
    std::string s("\0\0\0\x01", 4);
    for (int v : {r.tl.x, r.tl.y, r.width(), r.height()}) s += std::string{char(v >> 8), char(v)};
    return s + u32(encodingZRLE) + u32(length) + zlibData;
}

}  // namespace

TEST(ZRLE, EveryPictureComesBackInEveryCPixelForm) {
    // Pictures that reach every tile form: one colour, packed palettes of 2, 4 and 16 colours,
    // palette runs, plain runs of more than 127 colours, and raw noise.
    struct Picture {
        const char* name;
        std::function<rdr::U32(int x, int y, std::mt19937& rng)> pixel;
    } pictures[] = {
        {"one colour", [](int, int, std::mt19937&) { return 0x5A5A5A5Au; }},
        {"two colours alternating", [](int x, int y, std::mt19937&) { return (x + y) % 2 ? 0x11111111u : 0x22222222u; }},
        {"four colours", [](int, int, std::mt19937& rng) { return rdr::U32(rng() % 4) * 0x01030507u; }},
        {"sixteen colours", [](int, int, std::mt19937& rng) { return rdr::U32(rng() % 16) * 0x0F0E0D0Cu; }},
        {"bands", [](int x, int y, std::mt19937&) { return rdr::U32((x / 9 + y / 5) % 6) * 0x01010101u; }},
        {"long runs of many colours", [](int x, int y, std::mt19937&) { return rdr::U32((y * 97 + x / 40) % 200) * 0x00010203u + 7; }},
        {"noise", [](int, int, std::mt19937& rng) { return rdr::U32(rng()); }},
    };
    const int sizes[][2] = {{1, 1}, {64, 64}, {130, 70}};
    for (const Format& f : formats) {
        EXPECT_EQ(cpixelForm(f.pf), f.form) << f.name;
        for (const auto& pic : pictures)
            for (const auto& size : sizes) {
                SCOPED_TRACE(std::string(f.name) + ", " + pic.name + " " + std::to_string(size[0]) + "x" +
                             std::to_string(size[1]));
                std::mt19937 rng(unsigned(size[0] * 7 + size[1]));
                Source src(f.pf, size[0] + 3, size[1] + 2);
                const Rect r(2, 1, 2 + size[0], 1 + size[1]);
                for (int y = 0; y < size[1]; y++)
                    for (int x = 0; x < size[0]; x++)
                        src.set(r.tl.x + x, r.tl.y + y, keepCPixelBytes(f.form, pic.pixel(x, y, rng)));
                vncpeer::PictureHandler h(f.pf, src.fb.width(), src.fb.height());
                const std::string wire = encodeUpdate(encodingZRLE, src, r);
                decodeUpdate(wire, &h);
                EXPECT_TRUE(samePixels(src.fb, h.pic.fb));
                // Every tile names the rectangle's compressed length.
                for (const auto& image : h.pic.images) {
                    EXPECT_EQ(image.second.encoding, encodingZRLE);
                    EXPECT_EQ(image.second.length, wire.size() - 20);
                }
            }
    }
}

TEST(ZRLE, OneZlibStreamRunsThroughTheConnection) {
    // Two rectangles through one writer and one reader: the second inflates only with the first's
    // dictionary behind it.
    Source src(32, 80, 40);
    std::mt19937 rng(5);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 80; x++) src.set(x, y, rng() % 3 ? 0x00102030u : rdr::U32(rng() & 0xFFFFFF));
    ConnParams cp;
    cp.setPF(src.fb.getPF());
    cp.width = 80;
    cp.height = 40;
    rdr::MemOutStream os;
    SMsgWriterV3 writer(&cp, &os);
    Rect actual;
    for (const Rect& r : {Rect(0, 0, 80, 20), Rect(0, 20, 80, 40)}) {
        writer.writeFramebufferUpdateStart(1);
        EXPECT_TRUE(writer.writeRect(r, encodingZRLE, &src.fb, &actual));
        writer.writeFramebufferUpdateEnd();
    }
    vncpeer::PictureHandler h(src.fb.getPF(), 80, 40);
    decodeUpdate(bytesOf(os), &h);
    EXPECT_TRUE(samePixels(src.fb, h.pic.fb));
}

TEST(ZRLE, TileFormsByEstimatedSize) {
    // One colour: the byte 1 and one CPIXEL, at each CPIXEL size.
    const struct {
        CPixelForm form;
        std::function<void(rdr::MemOutStream*)> encode;
        std::string expect;
    } solid[] = {
        {CPixelForm::Pixel8, [](rdr::MemOutStream* os) { rdr::U8 t[5] = {9, 9, 9, 9}; zrleEncodeTile8(t, 2, 2, os); }, "\x01\x09"},
        {CPixelForm::Pixel16, [](rdr::MemOutStream* os) { rdr::U16 t[5] = {0x0102, 0x0102, 0x0102, 0x0102}; zrleEncodeTile16(t, 4, 1, os); }, "\x01\x02\x01"},
        {CPixelForm::Pixel32, [](rdr::MemOutStream* os) { rdr::U32 t[2] = {0x04030201}; zrleEncodeTile32(t, 1, 1, os); }, "\x01\x01\x02\x03\x04"},
        {CPixelForm::Pixel24A, [](rdr::MemOutStream* os) { rdr::U32 t[3] = {0x00030201, 0x00030201}; zrleEncodeTile24A(t, 1, 2, os); }, "\x01\x01\x02\x03"},
        {CPixelForm::Pixel24B, [](rdr::MemOutStream* os) { rdr::U32 t[3] = {0x03020100, 0x03020100}; zrleEncodeTile24B(t, 2, 1, os); }, "\x01\x01\x02\x03"},
    };
    for (const auto& c : solid) {
        rdr::MemOutStream os;
        c.encode(&os);
        EXPECT_EQ(bytesOf(os), c.expect) << int(c.form);
    }

    // 64 x 64 alternating pixels at 8 bits: raw 4096, runs 8192, palette runs 4098, packed 514.
    std::vector<rdr::U8> tile(64 * 64 + 1);
    for (int i = 0; i < 64 * 64; i++) tile[size_t(i)] = (i + i / 64) % 2 ? 0xAA : 0x55;
    rdr::MemOutStream packed;
    zrleEncodeTile8(tile.data(), 64, 64, &packed);
    const std::string bytes = bytesOf(packed);
    ASSERT_EQ(bytes.size(), 1u + 514);
    EXPECT_EQ(bytes.substr(0, 3), "\x02\x55\xAA");
    EXPECT_EQ(bytes.substr(3, 9), std::string("\x55\x55\x55\x55\x55\x55\x55\x55\xAA", 9));  // rows alternate

    // A run of 300 then 20 single pixels of two other colours: palette run-length coding
    // (3 + 2 + 20 bytes beats packed 83 and plain runs 42).
    std::vector<rdr::U8> runs(64 * 5 + 1, 0x10);
    for (int i = 300; i < 320; i++) runs[size_t(i)] = i % 2 ? 0x20 : 0x30;
    rdr::MemOutStream rle;
    zrleEncodeTile8(runs.data(), 64, 5, &rle);
    std::string expect("\x83\x10\x30\x20\x80\xFF\x2C", 7);
    for (int i = 300; i < 320; i++) expect += char(i % 2 ? 2 : 1);
    EXPECT_EQ(bytesOf(rle), expect);
}

TEST(ZRLE, FirstRowMustFitUnderTheLimit) {
    // 20000 pixels wide: a row of 4-byte CPIXELs may take more than the limit, one of 3-byte
    // CPIXELs may not.
    const struct {
        PixelFormat pf;
        const char* error;
    } cases[] = {
        {formats[2].pf, "ZRLE: not enough space for first line?"},
        {formats[3].pf, nullptr},
    };
    for (const auto& c : cases) {
        Source src(c.pf, 20000, 64);
        ConnParams cp;
        cp.setPF(c.pf);
        cp.width = 20000;
        cp.height = 64;
        rdr::MemOutStream os;
        SMsgWriterV3 writer(&cp, &os);
        writer.writeFramebufferUpdateStart(1);
        Rect actual;
        try {
            EXPECT_TRUE(writer.writeRect(src.fb.getRect(), encodingZRLE, &src.fb, &actual));
            EXPECT_EQ(c.error, nullptr);
        } catch (rdr::Exception& e) {
            ASSERT_NE(c.error, nullptr);
            EXPECT_STREQ(e.str(), c.error);
        }
    }
}

TEST(ZRLE, RectangleCutAtTheLimitSendsTheRestLater) {
    // Noise does not compress: 1024 pixels wide at 3 bytes, some 15 rows of tiles fit.
    const PixelFormat pf = formats[3].pf;
    const int w = 1024, h = 64 * 30;
    zlibLevel.setParam(1);  // quicker on noise; the limit counts compressed bytes all the same
    Source src(pf, w, h);
    std::mt19937 rng(9);
    std::vector<rdr::U32> noise(size_t(w) * h);
    for (auto& v : noise) v = rng() & 0xFFFFFF;
    src.fb.imageRect(src.fb.getRect(), noise.data());

    ConnParams cp;
    cp.setPF(pf);
    cp.width = w;
    cp.height = h;
    rdr::MemOutStream os;
    SMsgWriterV3 writer(&cp, &os);
    Rect rest = src.fb.getRect();
    int parts = 0;
    while (!rest.is_empty()) {
        Rect actual;
        writer.writeFramebufferUpdateStart(1);
        const bool whole = writer.writeRect(rest, encodingZRLE, &src.fb, &actual);
        writer.writeFramebufferUpdateEnd();
        parts++;
        EXPECT_EQ(actual.tl.y, rest.tl.y);
        EXPECT_EQ(actual.br.x, rest.br.x);
        EXPECT_EQ(whole, actual.br.y == rest.br.y);
        EXPECT_EQ((actual.br.y - actual.tl.y) % 64 == 0, true);
        ASSERT_GT(actual.br.y, actual.tl.y);
        rest.tl.y = actual.br.y;
        ASSERT_LE(parts, 3);
    }
    zlibLevel.setParam(9);
    EXPECT_EQ(parts, 2);
    vncpeer::PictureHandler hd(pf, w, h);
    decodeUpdate(bytesOf(os), &hd);
    EXPECT_TRUE(samePixels(src.fb, hd.pic.fb));
}

TEST(ZRLE, ZlibLevelIsTakenWhenTheConnectionsEncoderIsMade) {
    // Two rectangles: a writer whose encoder was made at level 1 stays at 1 when the parameter
    // changes between them, so its bytes equal those of a writer at level 1 throughout.
    Source src(32, 96, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 96; x++) src.set(x, y, rdr::U32((x * x + y * 3) % 251) * 0x010101u);
    const Rect halves[] = {Rect(0, 0, 96, 32), Rect(0, 32, 96, 64)};
    auto encodeBoth = [&](const char* firstLevel, const char* secondLevel) {
        ConnParams cp;
        cp.setPF(src.fb.getPF());
        cp.width = 96;
        cp.height = 64;
        rdr::MemOutStream os;
        SMsgWriterV3 writer(&cp, &os);
        Rect actual;
        zlibLevel.setParam(firstLevel);
        writer.writeFramebufferUpdateStart(1);
        writer.writeRect(halves[0], encodingZRLE, &src.fb, &actual);
        writer.writeFramebufferUpdateEnd();
        zlibLevel.setParam(secondLevel);
        writer.writeFramebufferUpdateStart(1);
        writer.writeRect(halves[1], encodingZRLE, &src.fb, &actual);
        writer.writeFramebufferUpdateEnd();
        return bytesOf(os);
    };
    const std::string changed = encodeBoth("1", "9");
    const std::string one = encodeBoth("1", "1");
    const std::string nine = encodeBoth("9", "9");
    zlibLevel.setParam(9);
    EXPECT_EQ(changed, one);
    EXPECT_NE(one, nine);
}

TEST(ZRLE, BadDataIsRefusedWithoutWritingOutside) {
    // A 16 x 4 rectangle at (2, 2) of a 20 x 8 picture at 8 bits per pixel.
    const Rect r(2, 2, 18, 6);
    const struct {
        const char* what;
        std::string tile;
        const char* error;
    } cases[] = {
        {"packed index past the palette", std::string("\x03\x01\x02\x03", 4) + std::string(16, '\xFF'), "ZRLE: palette index past the palette"},
        {"run index past the palette", std::string("\x82\x01\x02\x05", 4), "ZRLE: palette index past the palette"},
        {"palette run past the tile", std::string("\x82\x01\x02\x81\x40", 5), "ZRLE: run past the end of the tile"},
        {"plain run past the tile", std::string("\x80\x07\x3E\x07\x01", 5), "ZRLE: run past the end of the tile"},
        {"endless run", std::string("\x80\x07", 2) + std::string(40, '\xFF'), "ZRLE: run past the end of the tile"},
        {"raw pixels cut short", std::string("\x00", 1) + std::string(10, '\x01'), "InStream: read past the end of the data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string z = deflatedAlone(c.tile);
        vncpeer::PictureHandler h(formatOf(8), 20, 8);
        h.pic.fb.fillRect(h.pic.fb.getRect(), 0x77);
        try {
            decodeUpdate(zrleUpdate(r, z, rdr::U32(z.size())), &h);
            ADD_FAILURE() << "accepted";
        } catch (rdr::BadDataException& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
        EXPECT_TRUE(h.pic.images.empty());
    }

    // Compressed data shorter than its length, and data that is not zlib.
    const std::string whole = deflatedAlone(std::string("\x01\x09", 2));
    const struct {
        const char* what;
        std::string wire;
        const char* error;
    } streams[] = {
        {"cut short", zrleUpdate(r, whole.substr(0, 3), 40), "InStream: read past the end of the data"},
        {"not zlib", zrleUpdate(r, std::string(12, '\x5A'), 12), "ZlibInStream: inflate failed"},
    };
    for (const auto& c : streams) {
        SCOPED_TRACE(c.what);
        vncpeer::PictureHandler h(formatOf(8), 20, 8);
        try {
            decodeUpdate(c.wire, &h);
            ADD_FAILURE() << "accepted";
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
    }
}
