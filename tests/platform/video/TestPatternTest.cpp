#include <gtest/gtest.h>

#include <vector>

#include "platform/video/TestPattern.h"

namespace {

using zmplatform::PixelFormat;

TEST(TestPattern, NumbersReadBackInEveryFormatAndSize) {
    const PixelFormat formats[] = {PixelFormat::BGRA, PixelFormat::I420, PixelFormat::NV12};
    const std::pair<uint32_t, uint32_t> sizes[] = {{1280, 720}, {640, 480}, {33, 9}, {321, 241}};
    const uint32_t numbers[] = {0, 1, 59, 0x80000001u, 0xFFFFFFFFu};
    for (PixelFormat format : formats)
        for (auto [w, h] : sizes)
            for (uint32_t n : numbers) {
                SCOPED_TRACE(testing::Message() << uint32_t(format) << " " << w << "x" << h << " #" << n);
                std::vector<uint8_t> picture(zmplatform::PictureBytes(format, w, h));
                zmplatform::DrawTestPattern(format, w, h, n, picture.data());
                EXPECT_EQ(zmplatform::ReadPatternNumber(format, w, h, picture.data()), n);
            }
}

TEST(TestPattern, SizesOfTheFormats) {
    EXPECT_EQ(zmplatform::PictureBytes(PixelFormat::BGRA, 640, 480), 640u * 480 * 4);
    EXPECT_EQ(zmplatform::PictureBytes(PixelFormat::I420, 640, 480), 640u * 480 * 3 / 2);
    EXPECT_EQ(zmplatform::PictureBytes(PixelFormat::NV12, 5, 3), 15u + 2 * 3 * 2);
    EXPECT_EQ(zmplatform::PictureBytes(PixelFormat::I420, 0, 480), 0u);
    // Half of the widest side, rounded up, is 2^31.
    EXPECT_EQ(zmplatform::PictureBytes(PixelFormat::NV12, 0xFFFFFFFFu, 1), 0xFFFFFFFFu + 2 * size_t(0x80000000u));
}

TEST(TestPattern, ChromaPlanesCarryTheColoursInTheirLayout) {
    // The first bar is white-ish (no colour), the sixth red: in I420 Cr sits in the third plane,
    // in NV12 every second byte of the second.
    const uint32_t w = 64, h = 64;
    std::vector<uint8_t> i420(zmplatform::PictureBytes(PixelFormat::I420, w, h));
    std::vector<uint8_t> nv12(zmplatform::PictureBytes(PixelFormat::NV12, w, h));
    zmplatform::DrawTestPattern(PixelFormat::I420, w, h, 0, i420.data());
    zmplatform::DrawTestPattern(PixelFormat::NV12, w, h, 0, nv12.data());
    const uint32_t cw = w / 2;
    const size_t row = 25;  // below the digits, above the square
    const size_t red = row * cw + cw * 5 / 8 + 1;
    const uint8_t* u = i420.data() + w * h;
    const uint8_t* v = u + cw * (h / 2);
    const uint8_t* uv = nv12.data() + w * h;
    EXPECT_GT(v[red], 200);
    EXPECT_LT(u[red], 128);
    EXPECT_EQ(uv[2 * red], u[red]);
    EXPECT_EQ(uv[2 * red + 1], v[red]);
    EXPECT_EQ(std::vector<uint8_t>(i420.begin(), i420.begin() + w * h),
              std::vector<uint8_t>(nv12.begin(), nv12.begin() + w * h));
}

}  // namespace
