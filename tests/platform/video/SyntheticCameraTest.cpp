#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/video/SyntheticCamera.h"
#include "tests/platform/DrivenClock.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::CameraFrame;
using zmplatform::PixelFormat;
using zmplatform::SyntheticCamera;

struct Seen {
    uint32_t number;      // as the camera counted it
    uint32_t drawn;       // as read from the picture
    uint32_t width, height;
    uint64_t timestampMs;
};

// Keeps what every frame said about itself and what its picture shows.
class FrameLog {
public:
    SyntheticCamera::Sink sink() {
        return [this](const CameraFrame& f) {
            EXPECT_EQ(f.length, zmplatform::PictureBytes(f.format, f.width, f.height));
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back({f.number, zmplatform::ReadPatternNumber(f.format, f.width, f.height, f.data), f.width,
                                f.height, f.timestampMs});
            return 0;
        };
    }
    std::vector<Seen> frames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Seen> m_frames;
};

class SyntheticCameraTest : public zmplatformtest::DrivenClock {};

// Advances the test clock in steps of stepMs for totalMs, pumping after each step.
size_t RunFor(SyntheticCamera& camera, uint64_t totalMs, uint64_t stepMs) {
    size_t written = 0;
    for (uint64_t t = 0; t < totalMs; t += stepMs) {
        WBASELIB::TestClock::Advance(stepMs);
        written += camera.pump();
    }
    return written;
}

TEST_F(SyntheticCameraTest, ThirtyFpsForTwoSecondsWritesSixtyNumberedFrames) {
    for (PixelFormat format : {PixelFormat::BGRA, PixelFormat::I420, PixelFormat::NV12}) {
        SCOPED_TRACE(uint32_t(format));
        SyntheticCamera camera(format, 320, 240, 30);
        FrameLog log;
        camera.setSink(log.sink());
        const uint64_t start = WBASELIB::GetTickCount64();
        ASSERT_TRUE(camera.start());
        EXPECT_EQ(camera.pump(), 0u);  // nothing is due at the start
        EXPECT_EQ(RunFor(camera, 2000, 5), 60u);
        const std::vector<Seen> frames = log.frames();
        ASSERT_EQ(frames.size(), 60u);
        for (uint32_t i = 0; i < 60; ++i) {
            EXPECT_EQ(frames[i].number, i + 1);
            EXPECT_EQ(frames[i].drawn, i + 1);
            EXPECT_EQ(frames[i].timestampMs, start + (i + 1) * 1000 / 30);
        }
        EXPECT_EQ(camera.framesWritten(), 60u);
    }
}

TEST_F(SyntheticCameraTest, AFrameLateByManyPeriodsCatchesUpAtOnce) {
    SyntheticCamera camera(PixelFormat::I420, 64, 48, 10);
    FrameLog log;
    camera.setSink(log.sink());
    ASSERT_TRUE(camera.start());
    Advance(1000);
    EXPECT_EQ(camera.pump(), 10u);
    EXPECT_EQ(log.frames().back().drawn, 10u);
}

TEST_F(SyntheticCameraTest, SizeAndRateChangesApplyFromTheNextFrame) {
    SyntheticCamera camera(PixelFormat::NV12, 640, 480, 10);
    FrameLog log;
    camera.setSink(log.sink());
    ASSERT_TRUE(camera.start());
    RunFor(camera, 300, 10);  // frames 1-3
    EXPECT_TRUE(camera.setSize(1280, 720));
    EXPECT_FALSE(camera.setSize(0, 720));
    EXPECT_FALSE(camera.setFrameRate(0));
    RunFor(camera, 200, 10);  // frames 4-5
    EXPECT_TRUE(camera.setFrameRate(50));
    RunFor(camera, 100, 10);  // 5 more at 20 ms
    const std::vector<Seen> frames = log.frames();
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].drawn, i + 1);
        EXPECT_EQ(frames[i].width, i < 3 ? 640u : 1280u);
        EXPECT_EQ(frames[i].height, i < 3 ? 480u : 720u);
    }
    EXPECT_EQ(frames[9].timestampMs - frames[4].timestampMs, 100u);
}

TEST_F(SyntheticCameraTest, StopEndsTheRunAndStartCountsAfresh) {
    SyntheticCamera camera(PixelFormat::BGRA, 64, 48, 20);
    FrameLog log;
    camera.setSink(log.sink());
    EXPECT_EQ(camera.pump(), 0u);  // not started
    ASSERT_TRUE(camera.start());
    EXPECT_FALSE(camera.start());
    RunFor(camera, 100, 10);
    camera.stop();
    EXPECT_FALSE(camera.running());
    Advance(1000);
    EXPECT_EQ(camera.pump(), 0u);
    ASSERT_TRUE(camera.start());
    RunFor(camera, 50, 50);
    const std::vector<Seen> frames = log.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].number, 1u);
    EXPECT_EQ(camera.framesWritten(), 3u);
}

TEST_F(SyntheticCameraTest, SizesWhosePictureNoFrameCanHoldAreRefused) {
    SyntheticCamera camera(PixelFormat::BGRA, 64, 48, 10);
    FrameLog log;
    camera.setSink(log.sink());
    ASSERT_TRUE(camera.start());
    EXPECT_FALSE(camera.setSize(32768, 32768));  // 4 GiB of BGRA: past a frame's 32-bit length
    EXPECT_FALSE(camera.setSize(0xFFFFFFFFu, 0xFFFFFFFFu));
    Advance(100);
    EXPECT_EQ(camera.pump(), 1u);
    ASSERT_EQ(log.frames().size(), 1u);
    EXPECT_EQ(log.frames()[0].width, 64u);
    // A camera made with such a size does not start.
    SyntheticCamera huge(PixelFormat::I420, 65536, 65536, 10);
    EXPECT_FALSE(huge.start());
}

TEST_F(SyntheticCameraTest, ThreadedCameraFollowsTheTestClock) {
    SyntheticCamera camera(PixelFormat::I420, 160, 120, 25);
    FrameLog log;
    camera.setSink(log.sink());
    ASSERT_TRUE(camera.start(SyntheticCamera::Mode::Threaded));
    EXPECT_EQ(camera.pump(), 0u);  // the camera's own thread writes
    Advance(1000);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return log.frames().size() == 25; }, std::chrono::milliseconds(10000)));
    camera.stop();
    const size_t atStop = log.frames().size();
    Advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log.frames().size(), atStop);
    const std::vector<Seen> frames = log.frames();
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].drawn, i + 1);
}

// A start while a stop on another thread waits for the camera's thread must not replace the
// thread being joined.
TEST(SyntheticCamera, StartAndStopFromTwoThreads) {
    SyntheticCamera camera(PixelFormat::I420, 32, 8, 1000);
    camera.setSink([](const CameraFrame&) { return 0; });
    std::atomic<bool> stopping{true};
    std::thread stopper([&] {
        for (int i = 0; i < 200; ++i) {
            while (!camera.running()) std::this_thread::yield();
            camera.stop();
        }
        stopping = false;
    });
    while (stopping) camera.start(SyntheticCamera::Mode::Threaded);
    stopper.join();
    camera.stop();
    EXPECT_FALSE(camera.running());
}

TEST(SyntheticCamera, ThreadedCameraRunsOnTheRealClock) {
    SyntheticCamera camera(PixelFormat::I420, 64, 48, 100);
    std::atomic<int> frames{0};
    camera.setSink([&](const CameraFrame&) { return ++frames; });
    ASSERT_TRUE(camera.start(SyntheticCamera::Mode::Threaded));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frames.load() >= 5; }, std::chrono::milliseconds(10000)));
    camera.stop();
    const int atStop = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(frames.load(), atStop);
}

}  // namespace
