#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/rfb/Cursor.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/PixelBuffer.h"

using namespace rfb;

namespace {

const PixelFormat pf8(8, 8, false, true, 7, 7, 3, 0, 3, 6);
const PixelFormat pf16(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat pf32(32, 24, false, true, 255, 255, 255, 16, 8, 0);

// Pixel (x, y) of the buffer as an unsigned value.
uint32_t pixelAt(FullFramePixelBuffer& pb, int x, int y) {
    uint32_t v = 0;
    pb.getImage(&v, Rect(x, y, x + 1, y + 1));
    return v;
}

void fillPattern(ManagedPixelBuffer& pb, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size_t(pb.width()) * pb.height() * pb.bytesPerPixel());
    for (auto& b : bytes) b = uint8_t(rng());
    pb.imageRect(pb.getRect(), bytes.data());
}

std::vector<uint8_t> contents(FullFramePixelBuffer& pb) {
    std::vector<uint8_t> v(size_t(pb.width()) * pb.height() * pb.bytesPerPixel());
    pb.getImage(v.data(), pb.getRect());
    return v;
}

}  // namespace

TEST(PixelBuffer, RowStrideOverrideAppliesAboveThirtyTwoPixels) {
    struct Case {
        int width, override_, stride;
    } cases[] = {{33, 40, 40}, {32, 40, 32}, {33, 0, 33}, {100, 128, 128}};
    for (const Case& c : cases) {
        ManagedPixelBuffer pb(pf32, c.width, 4);
        pb.setRowStrideOverride(c.override_);
        int stride = -1;
        uint8_t* origin = pb.getPixelsRW(Rect(0, 0, 1, 1), &stride);
        EXPECT_EQ(c.stride, stride) << c.width;
        EXPECT_EQ(origin + (2 + size_t(c.stride) * 3) * 4, pb.getPixelsRW(Rect(2, 3, 3, 4), &stride));
        // The managed memory holds the longer rows.
        EXPECT_GE(pb.allocatedSize(), (unsigned long)c.stride * 4 * 4);
        pb.fillRect(pb.getRect(), 0xABCDEF);
        EXPECT_EQ(0xABCDEFu, pixelAt(pb, c.width - 1, 3));
    }
    ManagedPixelBuffer pb(pf32, 40, 4);
    EXPECT_THROW(pb.setRowStrideOverride(39), rdr::Exception);
}

// An override set for narrower rows must not outlive a resize past it: rows of the new width
// would run into each other and past the memory.
TEST(PixelBuffer, ResizePastTheStrideOverrideUsesTheNewWidth) {
    struct Case {
        int width, override_, newWidth, newHeight, stride;
    } cases[] = {{40, 40, 50, 4, 50}, {33, 48, 64, 8, 64}, {40, 64, 50, 4, 64}, {40, 48, 20, 4, 20}};
    for (const Case& c : cases) {
        ManagedPixelBuffer pb(pf32, c.width, 4);
        pb.setRowStrideOverride(c.override_);
        pb.setSize(c.newWidth, c.newHeight);
        int stride = -1;
        pb.getPixelsRW(Rect(0, 0, 1, 1), &stride);
        EXPECT_EQ(c.stride, stride) << c.newWidth;
        EXPECT_GE(pb.allocatedSize(), (unsigned long)c.stride * c.newHeight * 4);
        pb.fillRect(pb.getRect(), 0x123456);
        pb.fillRect(Rect(0, 0, 1, 1), 0xABCDEF);
        EXPECT_EQ(0x123456u, pixelAt(pb, c.newWidth - 1, c.newHeight - 1)) << c.newWidth;
        EXPECT_EQ(0x123456u, pixelAt(pb, 0, 1)) << c.newWidth;
        EXPECT_EQ(0xABCDEFu, pixelAt(pb, 0, 0)) << c.newWidth;
    }
}

// Overlapping moves inside one buffer give what a copy through a second buffer gives.
TEST(PixelBuffer, CopyRectOverOverlappingPixelsMatchesACopyThroughAnotherBuffer) {
    const Point deltas[] = {Point(0, 10), Point(0, -10), Point(7, 0), Point(-7, 0), Point(3, 5), Point(-3, -5), Point(0, 1)};
    for (const PixelFormat& pf : {pf8, pf16, pf32}) {
        for (const Point& delta : deltas) {
            ManagedPixelBuffer pb(pf, 120, 130);
            fillPattern(pb, 7);
            const Rect dest(10, 10, 110, 110);
            const Rect src = dest.translate(delta.negate());
            ManagedPixelBuffer other(pf, dest.width(), dest.height());
            std::vector<uint8_t> tmp(size_t(dest.area()) * pb.bytesPerPixel());
            pb.getImage(tmp.data(), src);
            other.imageRect(other.getRect(), tmp.data());
            ManagedPixelBuffer expected(pf, 120, 130);
            expected.imageRect(expected.getRect(), contents(pb).data());
            other.getImage(tmp.data(), other.getRect());
            expected.imageRect(dest, tmp.data());

            pb.copyRect(dest, delta);
            EXPECT_EQ(contents(expected), contents(pb)) << pf.bpp << " " << delta.x << "," << delta.y;
        }
    }
}

TEST(PixelBuffer, DrawingStaysInsideTheBuffer) {
    ManagedPixelBuffer pb(pf16, 20, 10);
    pb.fillRect(pb.getRect(), 0x1111);
    pb.fillRect(Rect(-5, -5, 3, 2), 0x2222);
    pb.fillRect(Rect(18, 8, 40, 40), 0x3333);
    EXPECT_EQ(0x2222u, pixelAt(pb, 2, 1));
    EXPECT_EQ(0x1111u, pixelAt(pb, 3, 1));
    EXPECT_EQ(0x3333u, pixelAt(pb, 19, 9));

    // imageRect of a rectangle hanging over the edge keeps its pixels' places.
    uint16_t img[4 * 3];
    for (int i = 0; i < 12; ++i) img[i] = uint16_t(0x100 + i);
    pb.imageRect(Rect(-1, -1, 3, 2), img);
    EXPECT_EQ(0x105u, pixelAt(pb, 0, 0));
    EXPECT_EQ(0x10Bu, pixelAt(pb, 2, 1));

    // A source outside the buffer moves nothing there; the part inside still moves.
    pb.fillRect(pb.getRect(), 0);
    pb.fillRect(Rect(0, 0, 1, 10), 0x4444);
    pb.copyRect(Rect(0, 0, 4, 10), Point(2, 0));
    EXPECT_EQ(0u, pixelAt(pb, 1, 5));
    EXPECT_EQ(0x4444u, pixelAt(pb, 2, 5));
    pb.copyRect(Rect(15, 0, 25, 10), Point(-30, 0));

    EXPECT_THROW(pb.getImage(img, Rect(18, 0, 22, 1)), rdr::Exception);

    // getImage with a destination stride.
    pb.fillRect(Rect(0, 0, 2, 2), 0x5555);
    uint16_t out[2 * 5] = {};
    pb.getImage(out, Rect(0, 0, 2, 2), 5);
    EXPECT_EQ(0x5555, out[0]);
    EXPECT_EQ(0x5555, out[6]);
    EXPECT_EQ(0, out[2]);
}

TEST(PixelBuffer, MaskRectDrawsTheSetBitsAndClipsAtTheEdges) {
    // A 10 x 3 rectangle starting 2 pixels left of and 1 above the buffer; its mask has rows of
    // two bytes.
    const uint8_t mask[3 * 2] = {0xFF, 0xC0, 0xA5, 0x40, 0x01, 0x80};
    const Rect r(-2, -1, 8, 2);
    for (const PixelFormat& pf : {pf8, pf16, pf32}) {
        for (bool single : {false, true}) {
            ManagedPixelBuffer pb(pf, 6, 4);
            pb.fillRect(pb.getRect(), 0);
            std::vector<uint32_t> values(30);
            std::vector<uint8_t> src(30 * 4);
            for (int i = 0; i < 30; ++i) {
                values[i] = single ? 0x77 : uint32_t(i + 1);
                memcpy(&src[size_t(i) * pb.bytesPerPixel()], &values[i], size_t(pb.bytesPerPixel()));
            }
            if (single)
                pb.maskRect(r, uint32_t(0x77), mask);
            else
                pb.maskRect(r, src.data(), mask);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 6; ++x) {
                    const int dx = x - r.tl.x, dy = y - r.tl.y;
                    uint32_t expected = 0;
                    if (dy < r.height() && dx < r.width() && (mask[dy * 2 + dx / 8] & (0x80 >> (dx % 8))))
                        expected = values[size_t(dy) * r.width() + dx];
                    EXPECT_EQ(expected, pixelAt(pb, x, y)) << pf.bpp << " single " << single << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(PixelBuffer, ManagedMemoryOnlyGrows) {
    ManagedPixelBuffer pb(pf32, 10, 10);
    EXPECT_EQ(400u, pb.allocatedSize());
    const uint8_t* first = pb.dataPtr();
    pb.setSize(5, 5);
    EXPECT_EQ(first, pb.dataPtr());
    EXPECT_EQ(400u, pb.allocatedSize());
    pb.setPF(pf16);
    EXPECT_EQ(first, pb.dataPtr());
    pb.setSize(30, 20);
    EXPECT_EQ(1200u, pb.allocatedSize());
    pb.setPF(pf32);
    EXPECT_EQ(2400u, pb.allocatedSize());
    pb.fillRect(pb.getRect(), 0xFFFFFFFF);
    EXPECT_EQ(0xFFFFFFFFu, pixelAt(pb, 29, 19));
    EXPECT_THROW(pb.setSize(-1, 5), rdr::Exception);

    ManagedPixelBuffer empty;
    EXPECT_EQ(nullptr, empty.dataPtr());
    empty.setSize(0, 100);
    EXPECT_EQ(nullptr, empty.dataPtr());
}

// A buffer without pixel data reads and draws nothing.
TEST(PixelBuffer, WithoutPixelDataNothingIsCopied) {
    FullFramePixelBuffer pb(pf32, 8, 8, nullptr);
    int stride = 0;
    EXPECT_EQ(nullptr, pb.getPixels(Rect(0, 0, 1, 1), &stride));
    uint32_t out[4] = {1, 2, 3, 4};
    pb.getImage(out, Rect(0, 0, 2, 2));
    EXPECT_EQ(1u, out[0]);
    EXPECT_EQ(4u, out[3]);
    const uint8_t mask[2] = {0xFF, 0xFF};
    pb.fillRect(pb.getRect(), 5);
    pb.imageRect(Rect(0, 0, 2, 2), out);
    pb.copyRect(Rect(0, 0, 2, 2), Point(1, 1));
    pb.maskRect(Rect(0, 0, 2, 2), out, mask);
    pb.maskRect(Rect(0, 0, 2, 2), 7u, mask);
}

namespace {

class RecordingLogger : public Logger {
public:
    RecordingLogger() : Logger("PixelTestLog") { registerLogger(); }
    void write(int level, const char* logName, const char* text) override {
        lines.push_back(std::to_string(level) + " " + logName + ": " + text);
    }
    std::vector<std::string> lines;
};

// A 16 x 16 cursor: pixel values x + 16 * y, mask bits set in (4, 4)-(8, 8).
void makeCursor(Cursor* c, Point hotspot) {
    c->setPF(pf32);
    c->setSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) c->fillRect(Rect(x, y, x + 1, y + 1), uint32_t(x + 16 * y));
    memset(c->mask, 0, size_t(c->maskLen()));
    for (int y = 4; y < 8; ++y) c->mask[y * 2] = 0x0F;
    c->hotspot = hotspot;
}

}  // namespace

TEST(Cursor, CropKeepsTheDrawnPixelsAndTheHotspot) {
    struct Case {
        Point hotspot;
        Rect kept;  // in the uncropped cursor
    } cases[] = {
        {Point(5, 5), Rect(4, 4, 8, 8)},
        {Point(2, 9), Rect(2, 4, 8, 10)},   // the hotspot widens the kept area
        {Point(15, 15), Rect(4, 4, 16, 16)},
    };
    for (const Case& c : cases) {
        Cursor cur;
        makeCursor(&cur, c.hotspot);
        cur.crop();
        ASSERT_EQ(c.kept.width(), cur.width());
        ASSERT_EQ(c.kept.height(), cur.height());
        EXPECT_TRUE(cur.hotspot.equals(Point(c.hotspot.x - c.kept.tl.x, c.hotspot.y - c.kept.tl.y)));
        const int maskBytes = (cur.width() + 7) / 8;
        for (int y = 0; y < cur.height(); ++y) {
            for (int x = 0; x < cur.width(); ++x) {
                const int ox = x + c.kept.tl.x, oy = y + c.kept.tl.y;
                EXPECT_EQ(uint32_t(ox + 16 * oy), pixelAt(cur, x, y));
                const bool set = ox >= 4 && ox < 8 && oy >= 4 && oy < 8;
                EXPECT_EQ(set, bool(cur.mask[y * maskBytes + x / 8] & (0x80 >> (x % 8)))) << x << "," << y;
            }
        }
    }
}

TEST(Cursor, HotspotOutsideIsLoggedAndLeavesTheCursorWhole) {
    RecordingLogger log;
    ASSERT_TRUE(LogWriter::setLogParams("Cursor:PixelTestLog:100"));
    Cursor cur;
    makeCursor(&cur, Point(20, 5));
    cur.crop();
    EXPECT_EQ(16, cur.width());
    EXPECT_EQ(16, cur.height());
    EXPECT_TRUE(cur.hotspot.equals(Point(20, 5)));
    EXPECT_EQ(uint32_t(15 + 16 * 15), pixelAt(cur, 15, 15));
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("0 Cursor: crop rectangle is invalid: x 4, y 4, width 16, height 4", log.lines[0]);

    // A cursor already using its whole area is left alone.
    makeCursor(&cur, Point(0, 0));
    cur.mask[15 * 2 + 1] = 0x01;
    cur.crop();
    EXPECT_EQ(16, cur.width());
    EXPECT_EQ(1u, log.lines.size());
    LogWriter::setLogParams("Cursor::0");
}

TEST(Cursor, MaskGrowsWithTheSize) {
    Cursor cur;
    cur.setPF(pf8);
    cur.setSize(8, 2);
    uint8_t* small = cur.mask;
    cur.setSize(4, 2);
    EXPECT_EQ(small, cur.mask);
    cur.setSize(17, 9);
    EXPECT_EQ(27, cur.maskLen());
    memset(cur.mask, 0xFF, size_t(cur.maskLen()));
}
