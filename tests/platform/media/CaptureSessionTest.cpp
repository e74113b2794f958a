#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/dispatch/DispatchSync.h"
#include "platform/media/CaptureSession.h"
#include "platform/video/TestPattern.h"

using namespace zmmedia;

namespace capturesessiontest {

struct Seen {
    int width, height;
    uint32_t number;
    uint8_t firstPixel[4], lastPixel[4];
};

class Collect : public CaptureVideoDataOutputSampleBufferDelegate {
public:
    void captureOutput(CaptureVideoDataOutput&, const std::shared_ptr<SampleBuffer>& sample, CaptureConnection&) override {
        auto& b = *sample->imageBuffer();
        b.lockBaseAddress();
        Seen s{b.width(), b.height(), 0, {}, {}};
        std::copy_n(b.baseAddress(), 4, s.firstPixel);
        std::copy_n(b.baseAddress() + size_t(b.width() - 1) * 4, 4, s.lastPixel);
        if (b.bytesPerRow() == size_t(b.width()) * 4)
            s.number = zmplatform::ReadPatternNumber(zmplatform::PixelFormat::BGRA, uint32_t(b.width()),
                                                     uint32_t(b.height()), b.baseAddress());
        b.unlockBaseAddress();
        if (gate) gate->wait(zmplatform::kWaitForever);
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(s);
    }
    std::vector<Seen> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<Seen> seen;
    std::shared_ptr<zmplatform::DispatchSemaphore> gate;
};

class CaptureSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        CaptureSession::setFrameMode(CaptureSession::FrameMode::Manual);
        CaptureDevice::setDevices(CaptureDevice::standardDevices());
    }
    void TearDown() override {
        session.reset();
        CaptureSession::setFrameMode(CaptureSession::FrameMode::Threaded);
        WBASELIB::TestClock::Uninstall();
    }
    std::shared_ptr<CaptureVideoDataOutput> build(CaptureSessionPreset preset) {
        session = std::make_unique<CaptureSession>();
        auto input = CaptureDeviceInput::Create(CaptureDevice::defaultDevice());
        auto output = CaptureVideoDataOutput::Create();
        output->setSampleBufferDelegate(collect, queue);
        session->beginConfiguration();
        EXPECT_TRUE(session->addInput(input));
        EXPECT_TRUE(session->addOutput(output));
        EXPECT_TRUE(session->setSessionPreset(preset));
        session->commitConfiguration();
        return output;
    }
    void step(uint32_t ms) {
        WBASELIB::TestClock::Advance(ms);
        session->pumpFrames();
        queue.sync([] {});
    }

    zmplatform::SerialQueue queue{"capture-test"};
    std::shared_ptr<Collect> collect = std::make_shared<Collect>();
    std::unique_ptr<CaptureSession> session;
};

TEST_F(CaptureSessionTest, FramesArrivePortraitAtThePresetsTurnedSizeNumberedInOrder) {
    const struct {
        CaptureSessionPreset preset;
        int w, h;
    } cases[] = {{CaptureSessionPreset::Preset1280x720, 720, 1280},
                 {CaptureSessionPreset::Preset640x480, 480, 640},
                 {CaptureSessionPreset::Preset352x288, 288, 352}};
    for (const auto& c : cases) {
        collect->seen.clear();
        build(c.preset);
        session->startRunning();
        for (int i = 0; i < 5; ++i) step(34);
        const auto seen = collect->taken();
        ASSERT_EQ(seen.size(), 5u);
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].width, c.w);
            EXPECT_EQ(seen[i].height, c.h);
            EXPECT_EQ(seen[i].number, i + 1);
        }
    }
}

TEST_F(CaptureSessionTest, ChangesInAConfigurationTakeEffectAtItsCommitAndStopEndsFrames) {
    build(CaptureSessionPreset::Preset352x288);
    session->startRunning();
    session->beginConfiguration();
    EXPECT_TRUE(session->setSessionPreset(CaptureSessionPreset::Preset640x480));
    step(34);
    session->commitConfiguration();
    step(34);
    auto seen = collect->taken();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].width, 288);
    EXPECT_EQ(seen[1].width, 480);
    session->stopRunning();
    step(100);
    EXPECT_EQ(collect->taken().size(), 2u);
    EXPECT_FALSE(session->isRunning());
    // A camera that lacks a preset refuses it.
    auto small = std::make_shared<CaptureDevice>("cif", CaptureDevicePosition::Front,
                                                 std::vector<CaptureSessionPreset>{CaptureSessionPreset::Preset352x288});
    CaptureSession other;
    ASSERT_TRUE(other.addInput(CaptureDeviceInput::Create(small)));
    EXPECT_FALSE(other.setSessionPreset(CaptureSessionPreset::Preset1280x720));
    EXPECT_FALSE(other.addInput(CaptureDeviceInput::Create(small)));
    small->setFailsToOpen(true);
    EXPECT_FALSE(CaptureDeviceInput::Create(small));
}

TEST_F(CaptureSessionTest, MirroredConnectionTurnsThePictureLeftToRight) {
    build(CaptureSessionPreset::Preset352x288);
    auto mirroredCollect = std::make_shared<Collect>();
    auto mirrored = CaptureVideoDataOutput::Create();
    mirrored->setSampleBufferDelegate(mirroredCollect, queue);
    mirrored->connection()->setVideoMirrored(true);
    ASSERT_TRUE(session->addOutput(mirrored));
    session->startRunning();
    step(34);
    const auto plain = collect->taken();
    const auto turned = mirroredCollect->taken();
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_TRUE(std::equal(plain[0].firstPixel, plain[0].firstPixel + 4, turned[0].lastPixel));
    EXPECT_TRUE(std::equal(plain[0].lastPixel, plain[0].lastPixel + 4, turned[0].firstPixel));
    EXPECT_FALSE(std::equal(plain[0].firstPixel, plain[0].firstPixel + 4, plain[0].lastPixel));
}

TEST_F(CaptureSessionTest, LateFramesAreDiscardedWhileTheDelegateIsBusy) {
    const struct {
        bool discard;
        size_t delivered;
    } cases[] = {{true, 1}, {false, 4}};
    for (const auto& c : cases) {
        collect->seen.clear();
        collect->gate = std::make_shared<zmplatform::DispatchSemaphore>(0);
        auto output = build(CaptureSessionPreset::Preset352x288);
        output->setAlwaysDiscardsLateVideoFrames(c.discard);
        session->startRunning();
        WBASELIB::TestClock::Advance(4 * 34);
        EXPECT_EQ(session->pumpFrames(), 4u);
        for (int i = 0; i < 4; ++i) collect->gate->signal();
        queue.sync([] {});
        EXPECT_EQ(collect->taken().size(), c.delivered);
        EXPECT_EQ(output->framesDroppedLate(), 4 - c.delivered);
        collect->gate.reset();
    }
}

TEST_F(CaptureSessionTest, FrameDurationChangesOnlyWhileLocked) {
    auto device = CaptureDevice::defaultDevice();
    EXPECT_FALSE(device->setActiveVideoMinFrameDurationMs(66));
    ASSERT_TRUE(device->lockForConfiguration());
    EXPECT_FALSE(device->setActiveVideoMinFrameDurationMs(0));
    EXPECT_TRUE(device->setActiveVideoMinFrameDurationMs(100));
    device->unlockForConfiguration();
    build(CaptureSessionPreset::Preset352x288);
    session->startRunning();
    for (int i = 0; i < 20; ++i) step(50);
    EXPECT_EQ(collect->taken().size(), 10u);
    EXPECT_FALSE(CaptureVideoDataOutput::Create()->setPixelFormat(kPixelFormat420Planar));
}

}  // namespace capturesessiontest
