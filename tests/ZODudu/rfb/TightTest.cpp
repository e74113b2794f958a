// Tight: how the encoder cuts and sends rectangles, the decoder's filters, streams and JPEG, and
// how bad data fails.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/FdInStream.h"
#include "ZODudu/rfb/Tight.h"
#include "tests/ZODudu/rfb/EncodingTestSupport.h"

using namespace rfb;
using namespace enctest;

namespace {

const PixelFormat tightRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);

const struct TightFormat {
    const char* name;
    PixelFormat pf;
} tightFormats[] = {
    {"8 bpp", formatOf(8)},
    {"16 bpp", formatOf(16)},
    {"little-endian tightRgb888", tightRgb888},
    {"big-endian tightRgb888", PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0)},
    {"little-endian tightRgb888 high bytes", PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8)},
    {"32 bpp depth 30", PixelFormat(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0)},
};

// A picture handler that also notes every rectangle and, for Tight, its control byte.
class RecordingHandler : public vncpeer::PictureHandler {
public:
    RecordingHandler(const PixelFormat& pf, int w, int h) : vncpeer::PictureHandler(pf, w, h) {}
    bool beginRect(const Rect& r, unsigned int encoding) override {
        rects.push_back(r);
        if (encoding == unsigned(encodingTight)) controls.push_back(rdr::U8((*wire)[size_t(is->pos())]));
        return true;
    }
    rdr::MemInStream* is = nullptr;
    const std::string* wire = nullptr;
    std::vector<Rect> rects;
    std::vector<rdr::U8> controls;
};

void decodeRecording(const std::string& wire, RecordingHandler* h) {
    rdr::MemInStream is(wire.data(), int(wire.size()));
    h->is = &is;
    h->wire = &wire;
    CMsgReaderV3 reader(h, &is);
    while (is.check(1, 1, false) > 0) reader.readMsg();
    h->is = nullptr;
}

// The pixels from (x, y) on, rows packed (the pictures here keep no gaps between rows).
const uint8_t* pixelsAt(ManagedPixelBuffer& fb, int x, int y) {
    int stride = 0;
    return fb.getPixels(Rect(x, y, x + 1, y + 1), &stride);
}

std::string tightUpdate(Source& src, const Rect& r, int qualityLevel = -1) {
    return encodeUpdate(encodingTight, src, r, 0xFFFF, qualityLevel);
}

bool showsSource(Source& src, vncpeer::PictureHandler& h, std::string* where) {
    int stride = 0;
    const uint8_t* got = h.pic.fb.getPixels(h.pic.fb.getRect(), &stride);
    return vncpeer::samePicture(src.fb, src.fb.getPF(), got, stride * src.fb.getPF().bpp / 8, where);
}

std::string compactLength(int len) {
    rdr::U8 b[3];
    return std::string(reinterpret_cast<char*>(b), size_t(tightWriteCompactLength(b, len)));
}

// An update of the given Tight rectangles (rectangle, payload).
std::string tightRects(const std::vector<std::pair<Rect, std::string>>& rects) {
    std::string s{0, 0, char(rects.size() >> 8), char(rects.size())};
    for (const auto& [r, payload] : rects) {
        for (int v : {r.tl.x, r.tl.y, r.width(), r.height()}) s += std::string{char(v >> 8), char(v)};
        s += std::string("\0\0\0\x07", 4) + payload;
    }
    return s;
}

std::string inflated(const std::string& z) {
    z_stream zs{};
    inflateInit(&zs);
    std::string out(65536, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    zs.avail_in = uInt(z.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    inflate(&zs, Z_SYNC_FLUSH);
    out.resize(out.size() - zs.avail_out);
    inflateEnd(&zs);
    return out;
}

// zlib data of data followed by zeros zero bytes in one stream, ended by a sync flush as an
// encoder ends a rectangle's data: a rectangle with a zlib bomb behind its last row.
std::string deflatedThenZeros(const std::string& data, size_t zeros) {
    z_stream zs{};
    deflateInit(&zs, 9);
    std::string out;
    std::vector<char> chunk(1 << 16);
    auto run = [&](const char* in, size_t n, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        zs.avail_in = uInt(n);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
            zs.avail_out = uInt(chunk.size());
            deflate(&zs, flush);
            out.append(chunk.data(), chunk.size() - zs.avail_out);
        } while (zs.avail_out == 0 || zs.avail_in > 0);
    };
    run(data.data(), data.size(), Z_NO_FLUSH);
    const std::string block(1 << 20, '\0');
    for (size_t left = zeros; left > 0;) {
        const size_t n = left < block.size() ? left : block.size();
        run(block.data(), n, Z_NO_FLUSH);
        left -= n;
    }
    run(nullptr, 0, Z_SYNC_FLUSH);
    deflateEnd(&zs);
    return out;
}

}  // namespace

TEST(Tight, LosslessPicturesComeBackInEveryFormat) {
    struct Picture {
        const char* name;
        std::function<rdr::U32(int x, int y, std::mt19937& rng)> pixel;
    } pictures[] = {
        {"one colour", [](int, int, std::mt19937&) { return 0x00345678u; }},
        {"two colours", [](int x, int y, std::mt19937&) { return (x * 3 + y * 5) % 7 == 0 ? 0x00FFFFFFu : 0x00102030u; }},
        {"blocks", [](int x, int y, std::mt19937&) { return rdr::U32((x / 7 + y / 5) % 9) * 0x00112233u; }},
        {"noise", [](int, int, std::mt19937& rng) { return rdr::U32(rng()); }},
        {"window on a plain desktop",
         [](int x, int y, std::mt19937& rng) { return x > 70 && x < 150 && y > 20 && y < 90 ? rdr::U32(rng()) : 0x00406080u; }},
    };
    const int sizes[][2] = {{1, 1}, {8, 4}, {37, 23}, {200, 110}};
    for (const TightFormat& f : tightFormats)
        for (const auto& pic : pictures)
            for (const auto& size : sizes) {
                SCOPED_TRACE(std::string(f.name) + ", " + pic.name + " " + std::to_string(size[0]) + "x" +
                             std::to_string(size[1]));
                std::mt19937 rng(unsigned(size[0] + size[1]));
                Source src(f.pf, size[0] + 4, size[1] + 3);
                const Rect r(3, 2, 3 + size[0], 2 + size[1]);
                for (int y = 0; y < size[1]; y++)
                    for (int x = 0; x < size[0]; x++) src.set(r.tl.x + x, r.tl.y + y, pic.pixel(x, y, rng));
                RecordingHandler h(f.pf, src.fb.width(), src.fb.height());
                decodeRecording(tightUpdate(src, r), &h);
                std::string where;
                EXPECT_TRUE(showsSource(src, h, &where)) << "first difference at " << where;
                for (rdr::U8 c : h.controls) EXPECT_NE(c, 0x90) << "JPEG for a lossless picture";
            }
}

// Each stream's deflate level applies to its own stream only: a picture of each kind (full
// colour, two colours, a palette) is larger with its stream at level 1 than at 9, the others
// keep their size, and every one still comes back whole.
TEST(Tight, ZlibLevelOfEachStream) {
    struct Picture {
        const char* name;
        int stream;  // 0 full colour, 1 two colours, 2 palette
        rdr::U32 (*pixel)(int x, int y);
    } pictures[] = {
        {"full colour", 0, [](int x, int y) { return rdr::U32((x / 2) * 0x010203 + (y / 3) * 0x030201) & 0xFFFFFF; }},
        {"two colours", 1, [](int x, int y) { return (x * 3 + y * 5) % 7 == 0 ? 0x00FFFFFFu : 0x00102030u; }},
        {"palette", 2, [](int x, int y) { return rdr::U32((x / 7 + y / 5) % 9) * 0x00112233u; }},
    };
    auto encode = [](const Picture& pic, std::string* wire) {
        Source src(tightRgb888, 200, 110);
        for (int y = 0; y < 110; y++)
            for (int x = 0; x < 200; x++) src.set(x, y, pic.pixel(x, y));
        *wire = tightUpdate(src, src.fb.getRect());
        RecordingHandler h(tightRgb888, 200, 110);
        decodeRecording(*wire, &h);
        std::string where;
        return showsSource(src, h, &where);
    };
    std::vector<size_t> at9;
    for (const Picture& pic : pictures) {
        std::string wire;
        EXPECT_TRUE(encode(pic, &wire)) << pic.name;
        at9.push_back(wire.size());
    }
    for (int lowered = 0; lowered < 3; lowered++) {
        ASSERT_TRUE(vncEncodeTight::setZlibLevels(lowered == 0 ? 1 : 9, lowered == 1 ? 1 : 9, lowered == 2 ? 1 : 9));
        for (size_t i = 0; i < std::size(pictures); i++) {
            SCOPED_TRACE(std::string(pictures[i].name) + ", stream " + std::to_string(lowered) + " at level 1");
            std::string wire;
            EXPECT_TRUE(encode(pictures[i], &wire));
            if (pictures[i].stream == lowered) {
                EXPECT_GT(wire.size(), at9[i]);
            } else {
                EXPECT_EQ(wire.size(), at9[i]);
            }
        }
    }
    // Refused, the levels stay as they were (the palette's stream at 1).
    EXPECT_FALSE(vncEncodeTight::setZlibLevels(9, 10, 9));
    EXPECT_FALSE(vncEncodeTight::setZlibLevels(-1, 9, 1));
    std::string wire;
    EXPECT_TRUE(encode(pictures[2], &wire));
    EXPECT_GT(wire.size(), at9[2]);
    EXPECT_TRUE(encode(pictures[0], &wire));
    EXPECT_EQ(wire.size(), at9[0]);
    ASSERT_TRUE(vncEncodeTight::setZlibLevels(9, 9, 9));
}

TEST(Tight, OneColourAreasAreCutOutAsFills) {
    const struct {
        const char* what;
        int w, h;
        Rect block;
        std::vector<Rect> sent;
    } cases[] = {
        {"all one colour", 100, 100, Rect(0, 0, 100, 100), {Rect(0, 0, 100, 100)}},
        {"48 x 48 block in the corner", 64, 64, Rect(0, 0, 48, 48),
         {Rect(0, 0, 48, 48), Rect(48, 0, 64, 48), Rect(0, 48, 64, 64)}},
        // Whole tiles cover only 32 x 32 of a centred 50 x 50 block: not worth a cut.
        {"centred 50 x 50 block", 64, 64, Rect(7, 7, 57, 57), {Rect(0, 0, 64, 64)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source src(32, c.w, c.h);
        std::mt19937 rng(1);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) src.set(x, y, 0x00010000u + (rng() & 0xFFFF));
        src.fb.fillRect(c.block, 0x00ABCDEF);
        RecordingHandler h(src.fb.getPF(), c.w, c.h);
        decodeRecording(tightUpdate(src, src.fb.getRect()), &h);
        ASSERT_EQ(h.rects.size(), c.sent.size());
        for (size_t i = 0; i < c.sent.size(); i++)
            EXPECT_TRUE(h.rects[i].equals(c.sent[i])) << i << ": " << h.rects[i].tl.x << "," << h.rects[i].tl.y << " "
                                                      << h.rects[i].width() << "x" << h.rects[i].height();
        if (c.sent.size() > 1) EXPECT_EQ(h.controls[0], 0x80);
        std::string where;
        EXPECT_TRUE(showsSource(src, h, &where)) << where;
    }
}

TEST(Tight, TwoColourPiecesByPaletteLimit) {
    EXPECT_EQ(vncEncodeTight::paletteLimit(40), 2);
    EXPECT_EQ(vncEncodeTight::paletteLimit(20), 0);
    EXPECT_EQ(vncEncodeTight::paletteLimit(31), 0);
    EXPECT_EQ(vncEncodeTight::paletteLimit(32), 2);
    EXPECT_EQ(vncEncodeTight::paletteLimit(96 * 3), 3);

    // At 8 bits per pixel: background 0x11 (more pixels), foreground 0x22 on the diagonal.
    auto twoColours = [](int w, int h) {
        Source src(8, w, h);
        src.fb.fillRect(src.fb.getRect(), 0x11);
        for (int i = 0; i < w && i < h; i++) src.set(i, i, 0x22);
        return src;
    };
    {
        // 8 x 4: four data bytes, uncompressed.
        Source src = twoColours(8, 4);
        EXPECT_EQ(payloadOf(tightUpdate(src, src.fb.getRect())).substr(0, 9),
                  std::string("\x50\x01\x01\x11\x22\x80\x40\x20\x10", 9));
    }
    {
        // 10 x 10: two bytes a row, 20 bytes compressed on stream 1.
        Source src = twoColours(10, 10);
        const std::string payload = payloadOf(tightUpdate(src, src.fb.getRect()));
        ASSERT_EQ(payload.substr(0, 5), "\x50\x01\x01\x11\x22");
        const int len = rdr::U8(payload[5]);
        ASSERT_LT(len, 128);
        const std::string rows = inflated(payload.substr(6, size_t(len)));
        ASSERT_EQ(rows.size(), 20u);
        EXPECT_EQ(rows.substr(0, 4), std::string("\x80\x00\x40\x00", 4));
        EXPECT_EQ(rows.substr(16, 4), std::string("\x00\x80\x00\x40", 4));
    }
    {
        // 4 x 2: too few pixels for a palette, full colour (8 bytes, uncompressed).
        Source src = twoColours(4, 2);
        EXPECT_EQ(payloadOf(tightUpdate(src, src.fb.getRect())).substr(0, 9),
                  std::string("\x00\x22\x11\x11\x11\x11\x22\x11\x11", 9));
    }
}

TEST(Tight, WideRectanglesGoInPiecesOf2048Columns) {
    Source src(32, 3000, 30);
    std::mt19937 rng(4);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 3000; x++) src.set(x, y, rng() & 0xFFFFFF);
    RecordingHandler h(src.fb.getPF(), 3000, 30);
    decodeRecording(tightUpdate(src, src.fb.getRect()), &h);
    ASSERT_EQ(h.rects.size(), 2u);
    EXPECT_TRUE(h.rects[0].equals(Rect(0, 0, 2048, 30)));
    EXPECT_TRUE(h.rects[1].equals(Rect(2048, 0, 3000, 30)));
    std::string where;
    EXPECT_TRUE(showsSource(src, h, &where)) << where;

    // Pieces known beforehand: none for 4096 pixels and more.
    const struct {
        Rect r;
        int n;
    } counts[] = {{Rect(0, 0, 63, 65), 1}, {Rect(0, 0, 4095, 1), 2}, {Rect(0, 0, 64, 64), 0}, {Rect(0, 0, 3000, 30), 0}};
    ConnParams cp;
    cp.setPF(tightRgb888);
    rdr::MemOutStream os;
    SMsgWriterV3 writer(&cp, &os);
    std::unique_ptr<Encoder> e(Encoder::createEncoder(encodingTight, &writer));
    for (const auto& c : counts) EXPECT_EQ(e->NumCodedRects(c.r), c.n);
}

TEST(Tight, CompactLengths) {
    const struct {
        int len;
        std::string bytes;
    } cases[] = {
        {0, std::string(1, '\0')}, {127, "\x7F"}, {128, "\x80\x01"}, {200, "\xC8\x01"}, {16383, "\xFF\x7F"},
        {16384, "\x80\x80\x01"}, {32767, "\xFF\xFF\x01"}, {4194303, "\xFF\xFF\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactLength(c.len), c.bytes) << c.len;
        rdr::MemInStream is(c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(tightReadCompactLength(&is), c.len);
    }
}

// JPEG only where the client's pixels keep 24 bits of colour, even when it asked for it.
TEST(Tight, EightBitClientsGetNeitherJpegNorIndexedPieces) {
    struct {
        const char* what;
        int bpp;
        bool jpeg;
    } cases[] = {{"8 bpp", 8, false}, {"16 bpp", 16, false}, {"32 bpp", 32, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source src(c.bpp, 160, 120);
        vncpeer::drawPhoto(src.fb, 3);
        // A band of 40 colours beside the photo.
        for (int y = 0; y < 120; y++)
            for (int x = 0; x < 40; x++) src.set(x, y, rdr::U32((x / 4 + y / 12 * 10) % 40));
        RecordingHandler h(src.fb.getPF(), 160, 120);
        decodeRecording(tightUpdate(src, src.fb.getRect(), 9), &h);
        bool sawJpeg = false, sawIndexed = false;
        for (rdr::U8 control : h.controls) {
            sawJpeg |= control == 0x90;
            sawIndexed |= control == 0x60;
        }
        EXPECT_EQ(sawJpeg, c.jpeg);
        if (c.bpp == 8) EXPECT_FALSE(sawIndexed);
    }
}

TEST(Tight, PhotosGoAsJpegAboveThirtyDecibels) {
    for (const PixelFormat& pf : {tightRgb888, PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0)}) {
        SCOPED_TRACE(pf.bpp);
        Source src(pf, 128, 96);
        vncpeer::drawPhoto(src.fb, 8);
        RecordingHandler h(pf, 128, 96);
        decodeRecording(tightUpdate(src, src.fb.getRect(), 6), &h);
        ASSERT_FALSE(h.controls.empty());
        EXPECT_EQ(h.controls[0], 0x90);
        int stride = 0;
        const uint8_t* got = h.pic.fb.getPixels(h.pic.fb.getRect(), &stride);
        EXPECT_GE(vncpeer::pictureSnr(src.fb, pf, got, stride * 4), 30.0);
    }
}

// A client gets JPEG only when it listed a quality level (-32 for 0 to -23 for 9; the first
// listed wins). Numbers beside that range are no quality level: such a client, and one that
// listed none, gets the photo back pixel for pixel.
TEST(Tight, JpegOnlyForAClientThatListedAQualityLevel) {
    struct {
        const char* what;
        std::vector<rdr::S32> list;
        int level;
    } cases[] = {
        {"none", {encodingTight}, -1},
        {"level 0", {encodingTight, -32}, 0},
        {"level 9", {encodingTight, -23}, 9},
        {"first listed wins", {-27, encodingTight, -23}, 5},
        {"-33 is no level", {encodingTight, -33}, -1},
        {"-22 is no level", {encodingTight, -22}, -1},
        {"compression level only", {encodingTight, -247}, -1},
        {"far out of range", {encodingTight, rdr::S32(0x80000000u), 0x7FFFFFFF}, -1},
    };
    size_t sizeAtLevel[10] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source src(tightRgb888, 128, 96);
        vncpeer::drawPhoto(src.fb, 8);
        ConnParams cp;
        cp.setPF(tightRgb888);
        cp.width = 128;
        cp.height = 96;
        std::vector<rdr::U32> list(c.list.begin(), c.list.end());
        cp.setEncodings(int(list.size()), list.data());
        EXPECT_EQ(cp.qualityLevel, c.level);
        EXPECT_EQ(cp.currentEncoding(), encodingTight);
        rdr::MemOutStream os;
        SMsgWriterV3 writer(&cp, &os);
        writer.writeFramebufferUpdateStart(0xFFFF);
        Rect actual = src.fb.getRect();
        ASSERT_TRUE(writer.writeRect(src.fb.getRect(), encodingTight, &src.fb, &actual));
        writer.writeFramebufferUpdateEnd();
        const std::string wire = bytesOf(os);
        RecordingHandler h(tightRgb888, 128, 96);
        decodeRecording(wire, &h);
        bool sawJpeg = false;
        for (rdr::U8 control : h.controls) sawJpeg |= control == 0x90;
        EXPECT_EQ(sawJpeg, c.level >= 0);
        std::string where;
        if (c.level < 0) {
            EXPECT_TRUE(showsSource(src, h, &where)) << "first difference at " << where;
        } else {
            sizeAtLevel[c.level] = wire.size();
        }
    }
    EXPECT_LT(sizeAtLevel[0], sizeAtLevel[9]) << "the level sets the JPEG quality";
}

TEST(Tight, DecoderFiltersAndFills) {
    // A fill from three-byte TPIXELs at the common layout carries 2 in the unused byte.
    {
        vncpeer::PictureHandler h(tightRgb888, 4, 4);
        decodeUpdate(tightRects({{Rect(0, 0, 4, 4), std::string("\x80\x11\x22\x33", 4)}}), &h);
        rdr::U32 p = 0;
        std::memcpy(&p, pixelsAt(h.pic.fb, 3, 3), 4);
        EXPECT_EQ(p, 0x02112233u);
    }
    // Gradient, three-byte TPIXELs: each component is left + above - above-left plus the data.
    {
        vncpeer::PictureHandler h(tightRgb888, 3, 1);
        decodeUpdate(tightRects({{Rect(0, 0, 3, 1), std::string("\x40\x02\x0A\x14\x1E\x05\x05\x05\xFA\x00\x01", 11)}}), &h);
        const rdr::U32* p = reinterpret_cast<const rdr::U32*>(pixelsAt(h.pic.fb, 0, 0));
        EXPECT_EQ(p[0] & 0xFFFFFF, 0x0A141Eu);
        EXPECT_EQ(p[1] & 0xFFFFFF, 0x0F1923u);
        EXPECT_EQ(p[2] & 0xFFFFFF, 0x091924u);
    }
    // Gradient, 16-bit pixels (rgb565) with the row above.
    {
        const PixelFormat pf = formatOf(16);
        vncpeer::PictureHandler h(pf, 2, 2);
        auto px = [](int r, int g, int b) { rdr::U16 v = rdr::U16(r << 11 | g << 5 | b); return std::string(reinterpret_cast<char*>(&v), 2); };
        decodeUpdate(tightRects({{Rect(0, 0, 2, 2), "\x40\x02" + px(1, 2, 3) + px(31, 63, 31) + px(0, 0, 0) + px(1, 1, 1)}}), &h);
        const rdr::U16* p = reinterpret_cast<const rdr::U16*>(pixelsAt(h.pic.fb, 0, 0));
        const rdr::U16 want[] = {1 << 11 | 2 << 5 | 3, 0 << 11 | 1 << 5 | 2, 1 << 11 | 2 << 5 | 3, 1 << 11 | 2 << 5 | 3};
        EXPECT_EQ(p[0], want[0]);
        EXPECT_EQ(p[1], want[1]);
        EXPECT_EQ(p[2], want[2]);
        EXPECT_EQ(p[3], want[3]);
    }
    // Palette of three at 8 bits per pixel, a 4 x 2 copy at 8 bits: both uncompressed.
    {
        vncpeer::PictureHandler h(formatOf(8), 4, 4);
        decodeUpdate(tightRects({{Rect(0, 0, 4, 2), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08", 9)},
                                 {Rect(0, 2, 4, 4), std::string("\x40\x01\x02\x0A\x0B\x0C\x00\x01\x02\x00\x01\x02\x00\x01", 14)}}),
                     &h);
        const rdr::U8* p = pixelsAt(h.pic.fb, 0, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 16),
                  std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x0A\x0B\x0C\x0A\x0B\x0C\x0A\x0B", 16));
    }
}

TEST(Tight, ResetBitRestartsItsStream) {
    // Two full-colour rectangles at 8 bits, each the start of a zlib stream of its own.
    const std::string rows(16, '\x42');
    const std::string z = deflatedAlone(rows);
    const std::string first = std::string(1, '\0') + compactLength(int(z.size())) + z;
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset);
        const std::string second = std::string(1, reset ? '\x01' : '\x00') + compactLength(int(z.size())) + z;
        vncpeer::PictureHandler h(formatOf(8), 4, 8);
        try {
            decodeUpdate(tightRects({{Rect(0, 0, 4, 4), first}, {Rect(0, 4, 4, 8), second}}), &h);
            EXPECT_TRUE(reset);
            EXPECT_EQ(pixelsAt(h.pic.fb, 3, 7)[0], 0x42);
        } catch (rdr::BadDataException& e) {
            EXPECT_FALSE(reset);
            EXPECT_STREQ(e.str(), "Tight: inflate failed");
        }
    }
}

TEST(Tight, BadDataFailsClearly) {
    const std::string z = deflatedAlone(std::string(16, '\x01'));
    const struct {
        const char* what;
        int w, h;
        std::string payload;
        const char* error;
    } cases[] = {
        {"kind above 9", 4, 4, "\xA0", "Tight: bad compression type"},
        {"filter id 3", 4, 4, "\x40\x03", "Tight: bad filter id"},
        {"palette of one colour", 4, 4, std::string("\x40\x01\x00\x05", 4), "Tight: palette of one colour"},
        {"index past the palette", 4, 2, std::string("\x40\x01\x02\x0A\x0B\x0C\x00\x01\x02\x03\x00\x00\x00\x00", 14), "Tight: palette index past the palette"},
        {"compressed length 0", 4, 4, std::string("\x00\x00", 2), "Tight: bad compressed length"},
        {"zlib data cut short", 4, 4, std::string(1, '\0') + compactLength(int(z.size())) + z.substr(0, 4), "InStream: read past the end of the data"},
        {"not zlib", 4, 4, std::string(1, '\0') + compactLength(14) + std::string(14, '\x5A'), "Tight: inflate failed"},
        {"gradient wider than 2048", 2049, 4, "\x40\x02", "Tight: gradient wider than 2048 pixels"},
        {"fill cut short", 4, 4, "\x80", "InStream: read past the end of the data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vncpeer::PictureHandler h(formatOf(8), 2100, 4);
        try {
            decodeUpdate(tightRects({{Rect(0, 0, c.w, c.h), c.payload}}), &h);
            ADD_FAILURE() << "accepted";
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
        EXPECT_TRUE(h.pic.images.empty());
    }

    CMsgHandler handler;
    rdr::MemInStream empty("", 0);
    CMsgReaderV3 reader(&handler, &empty);
    std::unique_ptr<vncDecodeTight> d(static_cast<vncDecodeTight*>(Decoder::createDecoder(encodingTight, &reader)));
    const struct {
        std::function<void()> call;
        const char* error;
    } buffers[] = {
        {[&] { d->dataBuffer(0x80000000u); }, "Requested buffer size is too big."},
        {[&] { d->pixelBuffer(0x80000000u); }, "Requested zlib buffer size is too big."},
    };
    for (const auto& b : buffers) {
        try {
            b.call();
            ADD_FAILURE() << "granted";
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), b.error);
        }
    }
}

TEST(Tight, BadJpegDrawsNothingAndTheConnectionGoesOn) {
    // A real 16 x 16 JPEG from our encoder, sent for a 16 x 8 rectangle; then a corrupt one; then
    // a fill that must still be read in step.
    Source src(32, 128, 96);
    vncpeer::drawPhoto(src.fb, 2);
    const std::string good = payloadOf(tightUpdate(src, src.fb.getRect(), 6));
    ASSERT_EQ(rdr::U8(good[0]), 0x90);
    rdr::MemInStream lenIs(good.data() + 1, 3);
    const int len = tightReadCompactLength(&lenIs);
    const std::string jpeg = good.substr(size_t(1 + lenIs.pos()), size_t(len));
    std::string corrupt = jpeg;
    for (size_t i = corrupt.size() / 3; i < corrupt.size(); i += 7) corrupt[i] = char(corrupt[i] ^ 0x5A);
    const std::string truncated = jpeg.substr(0, jpeg.size() / 2);

    const struct {
        const char* what;
        Rect r;
        std::string jpeg;
        size_t maxRows;
    } cases[] = {
        {"wrong size", Rect(0, 0, 128, 48), jpeg, 0},
        {"not a JPEG", Rect(0, 0, 128, 96), std::string(jpeg.size(), '\x5A'), 0},
        {"corrupt scan", Rect(0, 0, 128, 96), corrupt, 96},
        {"cut short", Rect(0, 0, 128, 96), truncated, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vncpeer::PictureHandler h(tightRgb888, 128, 96);
        decodeUpdate(tightRects({{c.r, "\x90" + compactLength(int(c.jpeg.size())) + c.jpeg},
                                 {Rect(0, 95, 1, 96), std::string("\x80\x01\x02\x03", 4)}}),
                     &h);
        EXPECT_LE(h.pic.images.size(), c.maxRows);
        EXPECT_EQ(h.pic.fills, 1);
    }
}

TEST(Tight, UpdatesSentOneByteAtATimeDecodeAsFromMemory) {
    // ZRLE and Tight updates (JPEG, palettes, full colour, fills; two updates so the zlib streams
    // carry over) reach the reader through a socket one byte per write.
    Source src(32, 160, 120);
    vncpeer::drawPhoto(src.fb, 4);
    std::mt19937 rng(9);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 60; x++) src.set(x, y, rng() & 0xFFFFFF);
    src.fb.fillRect(Rect(100, 80, 160, 120), 0x00203040);
    for (int y = 60; y < 120; y++)
        for (int x = 0; x < 50; x++) src.set(x, y, rdr::U32((x / 5 + y / 7) % 5) * 0x00302010u);
    for (unsigned encoding : {unsigned(encodingZRLE), unsigned(encodingTight)}) {
        SCOPED_TRACE(encoding);
        const int n = encoding == unsigned(encodingTight) ? 0xFFFF : 1;
        ConnParams cp;
        cp.setPF(src.fb.getPF());
        cp.width = 160;
        cp.height = 120;
        const rdr::U32 list[] = {encoding, rdr::U32(pseudoEncodingQualityLevel0 + 6)};
        cp.setEncodings(2, list);
        rdr::MemOutStream os;
        SMsgWriterV3 writer(&cp, &os);
        for (const Rect& r : {src.fb.getRect(), Rect(10, 10, 150, 110)}) {
            writer.writeFramebufferUpdateStart(n);
            Rect actual = r;
            ASSERT_TRUE(writer.writeRect(r, encoding, &src.fb, &actual));
            writer.writeFramebufferUpdateEnd();
        }
        const std::string wire = bytesOf(os);
        vncpeer::PictureHandler fromMemory(src.fb.getPF(), 160, 120);
        decodeUpdate(wire, &fromMemory);

        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::thread sender([&] {
            for (char ch : wire)
                if (write(fds[1], &ch, 1) != 1) break;
            close(fds[1]);
        });
        vncpeer::PictureHandler fromSocket(src.fb.getPF(), 160, 120);
        {
            rdr::FdInStream is(fds[0], 30000, 0, true);
            CMsgReaderV3 reader(&fromSocket, &is);
            try {
                for (;;) reader.readMsg();  // until the sender has closed its end
            } catch (rdr::EndOfStream&) {
            } catch (rdr::Exception& e) {
                ADD_FAILURE() << e.str();
            }
        }
        sender.join();
        EXPECT_EQ(fromSocket.pic.images.size(), fromMemory.pic.images.size());
        EXPECT_EQ(fromSocket.pic.fills, fromMemory.pic.fills);
        int stride = 0;
        const uint8_t* got = fromSocket.pic.fb.getPixels(fromSocket.pic.fb.getRect(), &stride);
        std::string where;
        EXPECT_TRUE(vncpeer::samePicture(fromMemory.pic.fb, src.fb.getPF(), got, stride * 4, &where)) << where;
    }
}

// A Tight and a ZRLE rectangle whose zlib data goes on past the rectangle into 16 MB of zeros:
// the rectangle is drawn, the rest refused as bad data as soon as the first byte past it
// inflates, long before the bomb's compressed bytes are all taken. Without the bomb the same
// rectangles decode whole.
TEST(Tight, ZlibBombBehindTheRectangleIsRefusedAtOnce) {
    const Rect r(0, 0, 16, 16);
    std::mt19937 rng(5);
    std::string rgb(16 * 16 * 3, '\0');
    for (char& c : rgb) c = char(rng());
    // Tight at 24-bit depth: three-byte pixels through the copy filter on stream 0.
    auto tight = [&](size_t zeros) {
        const std::string z = deflatedThenZeros(rgb, zeros);
        return tightRects({{r, std::string(1, '\0') + compactLength(int(z.size())) + z}});
    };
    // ZRLE of the same format: one raw tile of three-byte pixels.
    auto zrle = [&](size_t zeros) {
        const std::string z = deflatedThenZeros(std::string(1, '\0') + rgb, zeros);
        std::string s("\0\0\0\x01", 4);
        for (int v : {r.tl.x, r.tl.y, r.width(), r.height()}) s += std::string{char(v >> 8), char(v)};
        for (rdr::U32 v : {rdr::U32(encodingZRLE), rdr::U32(z.size())})
            s += std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return s + z;
    };
    const size_t kBomb = 16u << 20;
    const struct {
        const char* what;
        std::function<std::string(size_t)> update;
        const char* error;
    } cases[] = {
        {"Tight", tight, "Tight: data past the rectangle"},
        {"ZRLE", zrle, "ZlibInStream: data past the end of the item"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            vncpeer::PictureHandler h(tightRgb888, 16, 16);
            EXPECT_NO_THROW(decodeUpdate(c.update(0), &h));
            EXPECT_FALSE(h.pic.images.empty());
        }
        const std::string wire = c.update(kBomb);
        ASSERT_GT(wire.size(), 15000u);
        vncpeer::PictureHandler h(tightRgb888, 16, 16);
        rdr::MemInStream is(wire.data(), int(wire.size()));
        CMsgReaderV3 reader(&h, &is);
        std::string error;
        try {
            while (is.check(1, 1, false) > 0) reader.readMsg();
        } catch (rdr::BadDataException& e) {
            error = e.str();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(h.pic.images.empty()) << "the rectangle itself is drawn";
        EXPECT_LT(is.pos(), 4096) << "inflated on past the rectangle";
    }
}
