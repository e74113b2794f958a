#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VideoSignals.h"

namespace {

using zmtest::I420Picture;

TEST(VideoSignals, PsnrOfKnownErrors) {
    const I420Picture ref = zmtest::GradientPicture(64, 48);
    EXPECT_TRUE(std::isinf(zmtest::PsnrI420(ref, ref)));
    const struct {
        int delta;
        double psnr;
    } cases[] = {{1, 48.1308}, {10, 28.1308}, {-5, 34.1514}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        I420Picture out = ref;
        for (uint8_t& b : out.bytes) b = uint8_t(b + c.delta);
        EXPECT_NEAR(zmtest::PsnrI420(ref, out), c.psnr, 1e-3);
        EXPECT_NEAR(zmtest::PsnrY(ref, out), c.psnr, 1e-3);
    }
    // An error in the chroma planes only counts for the whole picture.
    I420Picture out = ref;
    out.V()[0] ^= 0xFF;
    EXPECT_TRUE(std::isinf(zmtest::PsnrY(ref, out)));
    EXPECT_LT(zmtest::PsnrI420(ref, out), 60);
    EXPECT_EQ(zmtest::PsnrI420(ref, zmtest::GradientPicture(64, 46)), 0);
}

TEST(VideoSignals, PlanePsnrHonoursStrides) {
    // The same 4 x 2 plane with and without 3 bytes of padding per row.
    const std::vector<uint8_t> tight = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> padded = {1, 2, 3, 4, 99, 99, 99, 5, 6, 7, 8, 99, 99, 99};
    EXPECT_TRUE(std::isinf(zmtest::PlanePsnr(tight.data(), 4, padded.data(), 7, 4, 2)));
    EXPECT_EQ(zmtest::PlanePsnr(tight.data(), 4, padded.data(), 7, 0, 2), 0);
}

TEST(VideoSignals, GeneratorsAreReproducibleAndDistinct) {
    EXPECT_EQ(zmtest::NoisePicture(33, 17, 5).bytes, zmtest::NoisePicture(33, 17, 5).bytes);
    EXPECT_NE(zmtest::NoisePicture(33, 17, 5).bytes, zmtest::NoisePicture(33, 17, 6).bytes);
    EXPECT_EQ(zmtest::NoisePicture(33, 17, 5).bytes.size(), 33u * 17 + 2 * 17 * 9);
    // Panning moves the gradient: a little change between neighbouring phases.
    const double pan = zmtest::PsnrY(zmtest::GradientPicture(160, 120, 0), zmtest::GradientPicture(160, 120, 4));
    EXPECT_GT(pan, 20);
    EXPECT_FALSE(std::isinf(pan));
    // Checker cells of 8 change luma every 8 pixels.
    const I420Picture checker = zmtest::CheckerPicture(32, 16, 8);
    EXPECT_EQ(checker.Y()[7], checker.Y()[0]);
    EXPECT_NE(checker.Y()[8], checker.Y()[0]);
    EXPECT_NE(checker.Y()[8 * 32], checker.Y()[0]);
}

}  // namespace
