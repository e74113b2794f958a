#include <gtest/gtest.h>

#include <vector>

#include "platform/media/PixelBuffer.h"

namespace {

using zmmedia::PixelBuffer;

TEST(PixelBuffer, ShapesOfTheFormats) {
    const struct {
        uint32_t format;
        int w, h;
        bool planar;
        size_t minRow;
    } cases[] = {
        {zmmedia::kPixelFormat32BGRA, 100, 10, false, 400},
        {zmmedia::kPixelFormat24RGB, 33, 5, false, 99},
        {zmmedia::kPixelFormat16BE565, 7, 3, false, 14},
        {zmmedia::kPixelFormat420Planar, 101, 51, true, 101},
    };
    for (const auto& c : cases) {
        auto pb = PixelBuffer::Create(c.w, c.h, c.format);
        ASSERT_TRUE(pb);
        EXPECT_EQ(pb->isPlanar(), c.planar);
        EXPECT_EQ(pb->baseAddress(), nullptr) << "no address while unlocked";
        EXPECT_EQ(pb->planeBaseAddress(0), nullptr);
        ASSERT_TRUE(pb->lockBaseAddress());
        if (c.planar) {
            ASSERT_EQ(pb->planeCount(), 3u);
            EXPECT_EQ(pb->baseAddress(), nullptr);
            EXPECT_EQ(pb->planeWidth(1), 51) << "halves rounded up";
            EXPECT_EQ(pb->planeHeight(2), 26);
            for (size_t p = 0; p < 3; ++p) {
                ASSERT_NE(pb->planeBaseAddress(p), nullptr);
                EXPECT_GE(pb->planeBytesPerRow(p), size_t(pb->planeWidth(p)));
            }
            EXPECT_EQ(pb->planeBaseAddress(3), nullptr);
            // The planes do not overlap.
            EXPECT_GE(pb->planeBaseAddress(1), pb->planeBaseAddress(0) + pb->planeBytesPerRow(0) * 51);
            EXPECT_GE(pb->planeBaseAddress(2), pb->planeBaseAddress(1) + pb->planeBytesPerRow(1) * 26);
        } else {
            EXPECT_EQ(pb->planeCount(), 0u);
            ASSERT_NE(pb->baseAddress(), nullptr);
            EXPECT_GE(pb->bytesPerRow(), c.minRow);
            EXPECT_EQ(pb->bytesPerRow() % 16, 0u);
            EXPECT_EQ(pb->dataSize(), pb->bytesPerRow() * size_t(c.h));
        }
        pb->lockBaseAddress();
        pb->unlockBaseAddress();
        EXPECT_TRUE(pb->locked()) << "locks nest";
        pb->unlockBaseAddress();
        EXPECT_FALSE(pb->locked());
    }
    EXPECT_FALSE(PixelBuffer::Create(0, 10, zmmedia::kPixelFormat32BGRA));
    EXPECT_FALSE(PixelBuffer::Create(10, -1, zmmedia::kPixelFormat32BGRA));
    EXPECT_FALSE(PixelBuffer::Create(16385, 10, zmmedia::kPixelFormat32BGRA));
    EXPECT_FALSE(PixelBuffer::Create(10, 10, 0x12345678));
}

// One colour in every format reaches the same 4:2:0 values.
TEST(PixelBuffer, EveryFormatConvertsToTheSameColour) {
    const int w = 8, h = 4;
    // Pure red.
    const struct {
        uint32_t format;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {zmmedia::kPixelFormat32BGRA, {0, 0, 255, 255}},
        {zmmedia::kPixelFormat24RGB, {255, 0, 0}},
        {zmmedia::kPixelFormat16BE565, {0xF8, 0x00}},
    };
    std::vector<uint8_t> firstY;
    for (const auto& c : cases) {
        auto pb = PixelBuffer::Create(w, h, c.format);
        pb->lockBaseAddress();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (size_t i = 0; i < c.pixel.size(); ++i)
                    pb->baseAddress()[size_t(y) * pb->bytesPerRow() + size_t(x) * c.pixel.size() + i] = c.pixel[i];
        pb->unlockBaseAddress();
        std::vector<uint8_t> Y(w * h), U(w * h / 4), V(w * h / 4);
        pb->convertToI420(Y.data(), w, U.data(), w / 2, V.data(), w / 2);
        // BT.601 limited range red: Y 82, U 90, V 240 (within rounding).
        for (uint8_t v : Y)
            EXPECT_NEAR(v, 82, 2) << std::hex << c.format;
        for (uint8_t v : U)
            EXPECT_NEAR(v, 90, 2) << std::hex << c.format;
        for (uint8_t v : V)
            EXPECT_NEAR(v, 240, 2) << std::hex << c.format;
    }
}

}  // namespace
