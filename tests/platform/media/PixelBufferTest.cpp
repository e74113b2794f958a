#include <gtest/gtest.h>

#include <string>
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

// The full-range 4:2:0 formats: their planes, and every sample read back where it was written,
// as it is (no range change), whether the chroma lies in pairs or in planes.
TEST(PixelBuffer, FullRangeFormatsKeepTheirSamplesWhereTheyWereWritten) {
    const int w = 7, h = 5, cw = 4, ch = 3;  // odd sides: the chroma halves round up
    const struct {
        uint32_t format;
        size_t planes;
    } cases[] = {{zmmedia::kPixelFormat420BiPlanarFullRange, 2}, {zmmedia::kPixelFormat420PlanarFullRange, 3}};
    auto yAt = [](int x, int y) { return uint8_t(y * 40 + x * 3); };
    auto cbAt = [](int x, int y) { return uint8_t(255 - y * 50 - x); };  // full range: 255 and 0 occur
    auto crAt = [](int x, int y) { return uint8_t(y * 60 + x * 7); };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.planes) + " planes");
        auto pb = PixelBuffer::Create(w, h, c.format);
        ASSERT_TRUE(pb);
        ASSERT_TRUE(pb->lockBaseAddress());
        ASSERT_EQ(c.planes, pb->planeCount());
        EXPECT_EQ(nullptr, pb->planeBaseAddress(c.planes));
        EXPECT_EQ(cw, pb->planeWidth(1));
        EXPECT_EQ(ch, pb->planeHeight(1));
        EXPECT_GE(pb->planeBytesPerRow(1), size_t(c.planes == 2 ? 2 * cw : cw));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pb->planeBaseAddress(0)[size_t(y) * pb->planeBytesPerRow(0) + size_t(x)] = yAt(x, y);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                if (c.planes == 2) {
                    uint8_t* pair = pb->planeBaseAddress(1) + size_t(y) * pb->planeBytesPerRow(1) + size_t(x) * 2;
                    pair[0] = cbAt(x, y);
                    pair[1] = crAt(x, y);
                } else {
                    pb->planeBaseAddress(1)[size_t(y) * pb->planeBytesPerRow(1) + size_t(x)] = cbAt(x, y);
                    pb->planeBaseAddress(2)[size_t(y) * pb->planeBytesPerRow(2) + size_t(x)] = crAt(x, y);
                }
            }
        // The chroma plane ends inside the buffer.
        EXPECT_LE(size_t(pb->planeBaseAddress(c.planes - 1) - pb->planeBaseAddress(0)) +
                      pb->planeBytesPerRow(c.planes - 1) * size_t(ch),
                  pb->dataSize());
        pb->unlockBaseAddress();
        std::vector<uint8_t> Y(w * h), U(cw * ch), V(cw * ch);
        pb->convertToI420(Y.data(), w, U.data(), cw, V.data(), cw);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(yAt(x, y), Y[size_t(y * w + x)]) << x << "," << y;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                ASSERT_EQ(cbAt(x, y), U[size_t(y * cw + x)]) << x << "," << y;
                ASSERT_EQ(crAt(x, y), V[size_t(y * cw + x)]) << x << "," << y;
            }
    }

    // The matrix travels as an attachment; an empty value takes it off.
    auto pb = PixelBuffer::Create(2, 2, zmmedia::kPixelFormat420BiPlanarFullRange);
    EXPECT_FALSE(pb->attachment(zmmedia::kYCbCrMatrixKey));
    pb->setAttachment(zmmedia::kYCbCrMatrixKey, zmmedia::kYCbCrMatrix601);
    EXPECT_EQ(std::string("ITU_R_601_4"), pb->attachment(zmmedia::kYCbCrMatrixKey).value_or(""));
    pb->setAttachment(zmmedia::kYCbCrMatrixKey, "");
    EXPECT_FALSE(pb->attachment(zmmedia::kYCbCrMatrixKey));
}

}  // namespace
