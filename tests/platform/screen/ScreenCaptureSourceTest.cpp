// The screen capture stand-in: test pictures to the attached sink at the asked rate.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/screen/ScreenCaptureSource.h"
#include "platform/video/PlatformInfo.h"
#include "tests/platform/DrivenClock.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::PixelFormat;
using zmplatform::ScreenCaptureSource;
using zmplatform::SyntheticCamera;

struct Picture {
    unsigned width, height, bytes, number, drawn;
};

class PictureLog : public IScreenDataSink {
public:
    HRESULT OnScreenData(unsigned char* data, unsigned w, unsigned h, unsigned bytes, unsigned number) override {
        const uint32_t drawn = zmplatform::ReadPatternNumber(PixelFormat::BGRA, w, h, data);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pictures.push_back({w, h, bytes, number, drawn});
        return 0;
    }
    std::vector<Picture> pictures() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pictures;
    }
    size_t count() const { return pictures().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<Picture> m_pictures;
};

class ScreenSourceTest : public zmplatformtest::DrivenClock {};

TEST_F(ScreenSourceTest, PicturesOfTheScreenSizeReachTheSinkAtTheAskedRate) {
    zmplatform::PlatformInfo::shared().setBounds({0, 0, 320, 180});
    zmplatform::PlatformInfo::shared().setScreenScale(2);
    ScreenCaptureSource src;
    zmplatform::PlatformInfo::shared().reset();
    EXPECT_EQ(src.width(), 640u);
    EXPECT_EQ(src.height(), 360u);
    PictureLog sink;

    Advance(1000);
    EXPECT_EQ(src.pump(), 0u);   // nothing before a sink is attached
    EXPECT_FALSE(src.capturing());
    ASSERT_EQ(src.SetScreenSink(&sink), S_OK);
    EXPECT_EQ(src.captureRate(), 10u);
    Advance(1000);
    EXPECT_EQ(src.pump(), 10u);
    ASSERT_EQ(src.SetCaptureRate(&sink, 30), S_OK);
    Advance(1000);
    EXPECT_EQ(src.pump(), 30u);
    EXPECT_EQ(src.SetCaptureRate(&sink, 0), E_INVALIDARG);
    EXPECT_EQ(src.captureRate(), 30u);

    const std::vector<Picture> got = sink.pictures();
    ASSERT_EQ(got.size(), 40u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].number, i + 1);
        EXPECT_EQ(got[i].drawn, i + 1);   // the picture shows its own number
        EXPECT_EQ(got[i].width, 640u);
        EXPECT_EQ(got[i].height, 360u);
        EXPECT_EQ(got[i].bytes, 640u * 360u * 4u);
    }
    EXPECT_EQ(src.delivered(), 40u);
}

TEST_F(ScreenSourceTest, DetachingStopsTheDeliveryAndAnotherAttachmentCountsAfresh) {
    ScreenCaptureSource src(SyntheticCamera::Mode::Manual, 64, 48);
    PictureLog first, second;
    src.SetScreenSink(&first);
    Advance(500);
    EXPECT_EQ(src.pump(), 5u);
    ASSERT_EQ(src.SetScreenSink(nullptr), S_OK);
    EXPECT_EQ(src.sink(), nullptr);
    EXPECT_FALSE(src.capturing());
    Advance(1000);
    EXPECT_EQ(src.pump(), 0u);
    src.SetScreenSink(&second);
    Advance(200);
    src.pump();
    EXPECT_EQ(first.count(), 5u);
    ASSERT_EQ(second.count(), 2u);
    EXPECT_EQ(second.pictures()[0].number, 1u);
}

// With a thread of its own the source delivers as the clock moves, and a detach that returns
// leaves the old sink alone even while pictures are due all the time.
TEST_F(ScreenSourceTest, TheThreadedSourceDeliversAsTheClockMovesAndDetachesCleanly) {
    ScreenCaptureSource src(SyntheticCamera::Mode::Threaded, 64, 48);
    PictureLog sink;
    src.SetScreenSink(&sink);
    src.SetCaptureRate(&sink, 20);
    Advance(1000);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return sink.count() >= 20; }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(sink.count(), 20u);
    src.SetScreenSink(nullptr);
    const size_t before = sink.count();
    Advance(5000);
    EXPECT_EQ(sink.count(), before);
}

}  // namespace
