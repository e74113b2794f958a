#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/rfb/ColourCube.h"
#include "ZODudu/rfb/ColourMap.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/TransImageGetter.h"

using namespace rfb;

namespace {

const PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat bgr888be(32, 24, true, true, 255, 255, 255, 0, 8, 16);
const PixelFormat rgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat rgb565be(16, 16, true, true, 31, 63, 31, 11, 5, 0);
const PixelFormat rgb555(16, 15, false, true, 31, 31, 31, 10, 5, 0);
const PixelFormat bgr233(8, 8, false, true, 7, 7, 3, 0, 3, 6);
const PixelFormat mapped8(8, 8, false, false, 0, 0, 0, 0, 0, 0);

// Colour i: red 257 * i, green 65535 - 257 * i, blue 1000 * (i % 66).
class TestColourMap : public ColourMap {
public:
    void getColour(int i, int* r, int* g, int* b) override {
        *r = 257 * i;
        *g = 65535 - 257 * i;
        *b = 1000 * (i % 66);
    }
};

class RecordingWriter : public SMsgWriterV3 {
public:
    RecordingWriter() : SMsgWriterV3(nullptr, nullptr) {}
    void writeSetColourMapEntries(int first, int n, ColourMap* cm) override {
        calls.push_back({first, n, {}});
        for (int i = first; i < first + n; ++i) {
            int r = -1, g = -1, b = -1;
            cm->getColour(i, &r, &g, &b);
            calls.back().colours.push_back({r, g, b});
        }
    }
    struct Call {
        int first, n;
        std::vector<std::vector<int>> colours;
    };
    std::vector<Call> calls;
};

uint32_t component(uint32_t p, int max, int shift) { return (p >> shift) & uint32_t(max); }

uint32_t scaled(uint32_t v, int inMax, int outMax) { return (v * uint32_t(outMax) + uint32_t(inMax) / 2) / uint32_t(inMax); }

int level16(int v, int n) { return (v * (n - 1) + 32767) / 65535; }

// The expected output pixel for input pixel p, worked out from the two formats directly.
uint32_t expectedPixel(uint32_t p, const PixelFormat& in, const PixelFormat& out, ColourMap* cm, ColourCube* cube) {
    if (in.trueColour && in.equal(out)) return p;  // copied unchanged, unused bits included
    int rgb[3];
    int levels[3];
    const int n[3] = {cube ? cube->nRed : 6, cube ? cube->nGreen : 6, cube ? cube->nBlue : 6};
    if (in.trueColour) {
        const int maxima[3] = {in.redMax, in.greenMax, in.blueMax};
        const int shifts[3] = {in.redShift, in.greenShift, in.blueShift};
        const int outMax[3] = {out.redMax, out.greenMax, out.blueMax};
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = component(p, maxima[c], shifts[c]);
            rgb[c] = int(out.trueColour ? scaled(v, maxima[c], outMax[c]) : 0);
            levels[c] = int(scaled(v, maxima[c], n[c] - 1));
        }
    } else {
        if (!out.trueColour && !cube) return p;
        cm->getColour(int(p), &rgb[0], &rgb[1], &rgb[2]);
        for (int c = 0; c < 3; ++c) levels[c] = level16(rgb[c], n[c]);
        if (out.trueColour) {
            const int outMax[3] = {out.redMax, out.greenMax, out.blueMax};
            for (int c = 0; c < 3; ++c) rgb[c] = int((uint64_t(rgb[c]) * uint32_t(outMax[c]) + 32767) / 65535);
        }
    }
    if (!out.trueColour) return cube ? cube->lookup(levels[0], levels[1], levels[2]) : uint32_t((levels[0] * 6 + levels[1]) * 6 + levels[2]);
    return (uint32_t(rgb[0]) << out.redShift) | (uint32_t(rgb[1]) << out.greenShift) | (uint32_t(rgb[2]) << out.blueShift);
}

// Pixel of bytes bytes in the given byte order.
uint32_t readPixel(const uint8_t* p, int bytes, bool bigEndian) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * (bigEndian ? bytes - 1 - i : i));
    return v;
}

}  // namespace

// Every output pixel of a screen of random pixels, for each pair of formats and each table kind.
TEST(TransImageGetter, TranslatesEveryPixelAsTheFormatsSay) {
    TestColourMap map;
    uint32_t cubeValues[3 * 4 * 5];
    for (int i = 0; i < 60; ++i) cubeValues[i] = uint32_t(100 + i);
    ColourCube cube345(3, 4, 5, cubeValues);
    struct Case {
        const char* name;
        PixelFormat in, out;
        bool economic;
        ColourCube* cube;
    } cases[] = {
        {"888 to 565", rgb888, rgb565, false, nullptr},
        {"888 to 565 big-endian", rgb888, rgb565be, false, nullptr},
        {"888 to bgr888 big-endian", rgb888, bgr888be, false, nullptr},
        {"888 to bgr233", rgb888, bgr233, false, nullptr},
        {"888 to itself", rgb888, rgb888, false, nullptr},
        {"565 to 888, 65536 table", rgb565, rgb888, false, nullptr},
        {"565 to 888, economic", rgb565, rgb888, true, nullptr},
        {"555 to 565 big-endian", rgb555, rgb565be, false, nullptr},
        {"555 to 565 big-endian, economic", rgb555, rgb565be, true, nullptr},
        {"bgr233 to 565", bgr233, rgb565, false, nullptr},
        {"bgr233 to 888 big-endian", bgr233, bgr888be, false, nullptr},
        {"888 to cube", rgb888, mapped8, false, nullptr},
        {"565 to cube", rgb565, mapped8, false, nullptr},
        {"565 to cube, economic", rgb565, mapped8, true, nullptr},
        {"bgr233 to a given cube", bgr233, mapped8, false, &cube345},
        {"888 to a given cube", rgb888, mapped8, false, &cube345},
        {"colour map to 888", mapped8, rgb888, false, nullptr},
        {"colour map to 565 big-endian", mapped8, rgb565be, false, nullptr},
        {"colour map to a cube", mapped8, mapped8, false, &cube345},
        {"colour map to colour map", mapped8, mapped8, false, nullptr},
    };
    std::mt19937 rng(83);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 37, h = 11;
        ManagedPixelBuffer pb(c.in, w, h);
        if (!c.in.trueColour) pb.setColourMap(&map, false);
        const int inBytes = c.in.bpp / 8, outBytes = c.out.bpp / 8;
        std::vector<uint8_t> pixels(size_t(w) * h * inBytes);
        for (auto& b : pixels) b = uint8_t(rng());
        pb.imageRect(pb.getRect(), pixels.data());

        TransImageGetter t(c.economic);
        RecordingWriter writer;
        t.init(&pb, c.out, &writer, c.cube);

        const Rect r(3, 2, 33, 10);
        const int outStride = 31;
        std::vector<uint8_t> out(size_t(outStride) * r.height() * outBytes, 0xEE);
        t.getImage(out.data(), r, outStride);
        int wrong = 0;
        for (int y = 0; y < r.height(); ++y) {
            for (int x = 0; x < r.width(); ++x) {
                const uint32_t in = readPixel(&pixels[(size_t(y + r.tl.y) * w + x + r.tl.x) * inBytes], inBytes, false);
                const uint32_t expected = expectedPixel(in, c.in, c.out, &map, c.cube);
                const uint32_t got = readPixel(&out[(size_t(y) * outStride + x) * outBytes], outBytes, c.out.bigEndian);
                if (got != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << std::hex << in << " gave " << got << ", expected " << expected;
            }
            EXPECT_EQ(0xEE, out[(size_t(y) * outStride + r.width()) * outBytes]) << "beyond the row";
        }

        // One row through translatePixels gives the same.
        std::vector<uint8_t> row(size_t(w) * outBytes);
        t.translatePixels(&pixels[0], row.data(), w);
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(expectedPixel(readPixel(&pixels[size_t(x) * inBytes], inBytes, false), c.in, c.out, &map, c.cube),
                      readPixel(&row[size_t(x) * outBytes], outBytes, c.out.bigEndian));
    }
}

TEST(TransImageGetter, KnownPixels) {
    ManagedPixelBuffer pb(rgb888, 2, 1);
    const uint32_t in[2] = {0x00FF8000, 0x00FFFFFF};
    pb.imageRect(pb.getRect(), in);

    TransImageGetter t;
    t.init(&pb, rgb565);
    uint16_t out565[2];
    t.getImage(out565, pb.getRect());
    EXPECT_EQ(0xFC00, out565[0]);  // red 31, green 32, blue 0
    EXPECT_EQ(0xFFFF, out565[1]);

    t.init(&pb, rgb565be);
    t.getImage(out565, pb.getRect());
    EXPECT_EQ(0x00FC, out565[0]);

    // A colour-mapped client first gets the 216 colours of the cube.
    RecordingWriter writer;
    t.init(&pb, mapped8, &writer);
    ASSERT_EQ(1u, writer.calls.size());
    EXPECT_EQ(0, writer.calls[0].first);
    ASSERT_EQ(216, writer.calls[0].n);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), writer.calls[0].colours[0]);
    EXPECT_EQ((std::vector<int>{0, 13107, 65535}), writer.calls[0].colours[11]);
    EXPECT_EQ((std::vector<int>{65535, 65535, 65535}), writer.calls[0].colours[215]);
    uint8_t out8[2];
    t.getImage(out8, pb.getRect());
    EXPECT_EQ(215, out8[1]);
    const uint32_t black = 0;
    pb.imageRect(Rect(0, 0, 1, 1), &black);
    t.getImage(out8, Rect(0, 0, 1, 1));
    EXPECT_EQ(0, out8[0]);

    // The offset moves every rectangle read.
    t.init(&pb, rgb888);
    t.setOffset(Point(1, 0));
    uint32_t out32 = 0;
    t.getImage(&out32, Rect(0, 0, 1, 1));
    EXPECT_EQ(0x00FFFFFFu, out32);
    EXPECT_THROW(t.getImage(&out32, Rect(1, 0, 2, 1)), rdr::Exception);
}

TEST(TransImageGetter, ColourMapChangesReachTheTableOrTheClient) {
    struct Map : ColourMap {
        int red = 0;
        void getColour(int, int* r, int* g, int* b) override { *r = red, *g = 0, *b = 0; }
    } map;
    ManagedPixelBuffer pb(mapped8, 1, 1);
    pb.setColourMap(&map, false);
    const uint8_t index = 9;
    pb.imageRect(pb.getRect(), &index);

    TransImageGetter t;
    t.init(&pb, rgb888);
    uint32_t out = 1;
    t.getImage(&out, pb.getRect());
    EXPECT_EQ(0u, out);
    map.red = 65535;
    t.setColourMapEntries(9, 1);
    t.getImage(&out, pb.getRect());
    EXPECT_EQ(0x00FF0000u, out);

    // Colour-mapped on both sides without a cube: the client gets the screen's colours.
    RecordingWriter writer;
    t.init(&pb, mapped8, &writer);
    ASSERT_EQ(1u, writer.calls.size());
    EXPECT_EQ(0, writer.calls[0].first);
    EXPECT_EQ(256, writer.calls[0].n);
    t.setColourMapEntries(10, 0, &writer);
    ASSERT_EQ(2u, writer.calls.size());
    EXPECT_EQ(10, writer.calls[1].first);
    EXPECT_EQ(246, writer.calls[1].n);
}

TEST(TransImageGetter, RefusesFormatsItCannotTranslate) {
    const PixelFormat bpp24(24, 24, false, true, 255, 255, 255, 16, 8, 0);
    const PixelFormat mapped16(16, 16, false, false, 0, 0, 0, 0, 0, 0);
    const PixelFormat wideShift(32, 24, false, true, 255, 255, 255, 40, 8, 0);
    const PixelFormat zeroMax(16, 16, false, true, 0, 63, 31, 11, 5, 0);
    struct Case {
        PixelFormat in, out;
        const char* error;
    } cases[] = {
        {bpp24, rgb888, "TransImageGetter: bpp in not 8, 16 or 32"},
        {rgb888, bpp24, "TransImageGetter: bpp out not 8, 16 or 32"},
        {mapped16, rgb888, "TransImageGetter: inPF has colourMap but not 8bpp"},
        {mapped16, mapped8, "TransImageGetter: inPF has colourMap but not 8bpp"},
        {rgb888, mapped16, "TransImageGetter: outPF has colour map but not 8bpp"},
        {rgb565be, rgb888, "Internal error: inPF is not native endian"},
        {bgr888be, rgb565, "Internal error: inPF is not native endian"},
        {rgb565be, mapped8, "Internal error: inPF is not native endian"},
        {rgb888, wideShift, "TransImageGetter: outPF has bad colour fields"},
        {wideShift, rgb888, "TransImageGetter: inPF has bad colour fields"},
        {zeroMax, rgb888, "TransImageGetter: inPF has bad colour fields"},
        {zeroMax, mapped8, "TransImageGetter: inPF has bad colour fields"},
    };
    uint8_t out[64];
    for (const Case& c : cases) {
        ManagedPixelBuffer pb(c.in, 2, 2);
        TransImageGetter t;
        try {
            t.getImage(out, Rect(0, 0, 1, 1));
            ADD_FAILURE() << "getImage before init";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ("TransImageGetter: not initialised yet", e.str());
        }
        try {
            t.init(&pb, c.out);
            ADD_FAILURE() << c.error;
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(c.error, e.str());
        }
        try {
            t.getImage(out, Rect(0, 0, 1, 1));
            ADD_FAILURE() << "getImage after a failed init";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ("TransImageGetter: not initialised yet", e.str());
        }
    }
    // The same big-endian formats on both sides need no translation.
    ManagedPixelBuffer pb(rgb565be, 1, 1);
    TransImageGetter t;
    EXPECT_NO_THROW(t.init(&pb, rgb565be));
}

TEST(ColourCube, ColoursSpreadOverTheFullRange) {
    ColourCube cube(6, 6, 6);
    int r = -1, g = -1, b = -1;
    cube.getColour(6 * 6 + 6 + 1, &r, &g, &b);
    EXPECT_EQ(13107, r);
    EXPECT_EQ(13107, g);
    EXPECT_EQ(13107, b);
    cube.getColour(216, &r, &g, &b);
    EXPECT_EQ(13107, r) << "outside the cube: unchanged";
    EXPECT_EQ(215u, cube.lookup(5, 5, 5));
    ColourCube flat(1, 2, 3);
    flat.getColour(5, &r, &g, &b);
    EXPECT_EQ(0, r);
    EXPECT_EQ(65535, g);
    EXPECT_EQ(65535, b);
    EXPECT_THROW(ColourCube(0, 6, 6), rdr::Exception);
}
