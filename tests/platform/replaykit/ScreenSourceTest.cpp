#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/replaykit/ScreenSource.h"
#include "platform/video/TestPattern.h"

namespace {

using zmplatform::SyntheticScreenSource;

TEST(SyntheticScreenSource, SamplesOfEveryFormatCarryTheirNumberOrientationAndMatrix) {
    struct Case {
        const char* name;
        uint32_t format;
    };
    const Case cases[] = {{"BGRA", zmmedia::kPixelFormat32BGRA},
                          {"420f", zmmedia::kPixelFormat420BiPlanarFullRange},
                          {"f420", zmmedia::kPixelFormat420PlanarFullRange}};
    for (const Case& c : cases) {
        ASSERT_EQ(SyntheticScreenSource::formatNamed(c.name), c.format) << c.name;
        SyntheticScreenSource source(c.format, 320, 240);
        for (uint32_t n = 1; n <= 3; ++n) {
            if (n == 3) ASSERT_TRUE(source.setOrientation(6));
            auto sample = source.next();
            ASSERT_TRUE(sample && sample->imageBuffer()) << c.name;
            const auto& image = *sample->imageBuffer();
            EXPECT_EQ(image.pixelFormat(), c.format);
            EXPECT_EQ(image.width(), 320);
            EXPECT_EQ(image.height(), 240);
            EXPECT_EQ(image.attachment(zmmedia::kYCbCrMatrixKey), zmmedia::kYCbCrMatrix601);
            EXPECT_EQ(sample->attachment(zmplatform::kRPVideoSampleOrientationKey), n == 3 ? 6 : 1);
            std::vector<uint8_t> i420(320 * 240 * 3 / 2);
            image.convertToI420(i420.data(), 320, i420.data() + 320 * 240, 160, i420.data() + 320 * 240 * 5 / 4, 160);
            EXPECT_EQ(zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, 320, 240, i420.data()), n) << c.name;
            EXPECT_EQ(source.number(), n);
        }
    }
    EXPECT_FALSE(SyntheticScreenSource::formatNamed("NV21"));
    SyntheticScreenSource source(zmmedia::kPixelFormat32BGRA, 64, 64);
    for (int64_t bad : {0, 2, 4, 5, 7, 9, -1}) EXPECT_FALSE(source.setOrientation(bad)) << bad;
    EXPECT_EQ(source.orientation(), 1);
}

// The sample thread's pacing: on time it keeps the grid; after a stall it goes on from the
// next refresh instead of catching up on the missed ones in a burst.
TEST(ScreenRefresh, MissedRefreshesAreSkippedNotReplayed) {
    using std::chrono::milliseconds;
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    struct Case {
        const char* name;
        int64_t periodMs, nowMs, nextMs;  // now and next from the refresh due at t0
    };
    const Case cases[] = {
        {"on time", 33, 2, 33},
        {"woken at the next refresh", 33, 33, 33},
        {"late by less than a period", 33, 40, 66},
        {"held 800 ms (a stopped process)", 33, 800, 825},
        {"held exactly ten periods", 100, 1000, 1000},
        {"no period", 0, 50, 50},
    };
    for (const Case& c : cases) {
        const auto next = zmplatform::nextRefresh(t0, milliseconds(c.periodMs), t0 + milliseconds(c.nowMs));
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(next - t0).count(), c.nextMs) << c.name;
    }
}

}  // namespace
