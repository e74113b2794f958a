#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Classes/MeetingInside/AV/VideoCapture.h"
#include "framecore/base/WTime.h"
#include "platform/media/CaptureAuthorization.h"
#include "platform/video/TestPattern.h"

using namespace zmmedia;

namespace {

struct Received {
    int width, height;
    const void* address;
    uint8_t firstByte;
    uint32_t number;
};

class RecordingDelegate : public VideoCaptureDelegate {
public:
    void captureOutput(VideoCapture*, PixelBuffer& buffer) override {
        buffer.lockBaseAddress();
        const uint8_t* data = buffer.baseAddress();
        Received r{buffer.width(), buffer.height(), &buffer, data[0],
                   buffer.bytesPerRow() == size_t(buffer.width()) * 4
                       ? zmplatform::ReadPatternNumber(zmplatform::PixelFormat::BGRA, uint32_t(buffer.width()),
                                                       uint32_t(buffer.height()), data)
                       : 0};
        buffer.unlockBaseAddress();
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(r);
    }
    std::vector<Received> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::mutex mutex;
    std::vector<Received> frames;
};

// A BGRA buffer whose every row starts with its row number.
std::shared_ptr<SampleBuffer> RowNumbered(int w, int h) {
    auto buffer = PixelBuffer::Create(w, h, kPixelFormat32BGRA);
    buffer->lockBaseAddress();
    for (int y = 0; y < h; ++y) std::memset(buffer->baseAddress() + size_t(y) * buffer->bytesPerRow(), y & 0xff, size_t(w) * 4);
    buffer->unlockBaseAddress();
    return std::make_shared<SampleBuffer>(buffer, 0);
}

class VideoCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        CaptureSession::setFrameMode(CaptureSession::FrameMode::Manual);
        CaptureDevice::setDevices(CaptureDevice::standardDevices());
        zmplatform::setCaptureAuthorizationStatus(zmplatform::CaptureMediaType::Video,
                                                  zmplatform::CaptureAuthorizationStatus::Authorized);
        capture = VideoCapture::make<VideoCaptureEx>();
        capture->setDelegate(delegate);
    }
    void TearDown() override {
        capture->stop();
        capture.reset();
        CaptureDevice::setDevices(CaptureDevice::standardDevices());
        CaptureSession::setFrameMode(CaptureSession::FrameMode::Threaded);
        WBASELIB::TestClock::Uninstall();
    }
    // Runs the camera for `ms` in steps of its frame time and lets the frames arrive.
    void run(uint32_t ms) {
        auto session = capture->mCaptureSession();
        for (uint32_t t = 0; t < ms; t += 33) {
            WBASELIB::TestClock::Advance(33);
            session->pumpFrames();
            capture->waitForSessionQueue();
        }
    }
    // Hands a sample to the frame path directly, `ms` after the previous one.
    void feed(const std::shared_ptr<SampleBuffer>& sample, uint32_t ms = 70) {
        WBASELIB::TestClock::Advance(ms);
        auto out = CaptureVideoDataOutput::Create();
        CaptureConnection connection;
        capture->captureOutput(*out, sample, connection);
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<VideoCapture> capture;
};

TEST_F(VideoCaptureTest, PresetAndSizeDecideWhichFramesArrive) {
    const std::vector<CaptureSessionPreset> all = {CaptureSessionPreset::Preset1280x720, CaptureSessionPreset::Preset640x480,
                                                   CaptureSessionPreset::Preset352x288};
    const std::vector<CaptureSessionPreset> no720 = {CaptureSessionPreset::Preset640x480, CaptureSessionPreset::Preset352x288};
    const struct {
        std::vector<CaptureSessionPreset> presets;
        int w, h;
        CaptureSessionPreset preset;
        bool framesArrive;
    } cases[] = {
        {all, 720, 1280, CaptureSessionPreset::Preset1280x720, true},
        {no720, 720, 1280, CaptureSessionPreset::Preset640x480, false},
        {all, 480, 640, CaptureSessionPreset::Preset640x480, true},
        {all, 288, 300, CaptureSessionPreset::Preset352x288, true},
        {all, 479, 1280, CaptureSessionPreset::Preset352x288, false},  // 288 x 352 frames are too narrow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " presets " << c.presets.size());
        capture->stop();
        CaptureDevice::setDevices({std::make_shared<CaptureDevice>("front", CaptureDevicePosition::Front, c.presets)});
        capture = VideoCapture::make<VideoCaptureEx>();
        delegate->frames.clear();
        capture->setDelegate(delegate);
        capture->start(true);
        ASSERT_TRUE(capture->prepareWithWidth(c.w, c.h, 15));
        auto session = capture->mCaptureSession();
        ASSERT_TRUE(session);
        EXPECT_EQ(session->sessionPreset(), c.preset);
        EXPECT_TRUE(session->isRunning());
        EXPECT_FALSE(session->inConfiguration());
        run(1000);
        const auto frames = delegate->taken();
        if (!c.framesArrive) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_FALSE(frames.empty());
        for (const auto& f : frames) {
            EXPECT_EQ(f.width, c.w);
            EXPECT_EQ(f.height, c.h);
        }
    }
}

TEST_F(VideoCaptureTest, FramesOfTheAskedSizePassUncopiedLargerOnesAreCroppedAroundTheCentre) {
    capture->start(true);
    ASSERT_TRUE(capture->prepareWithWidth(288, 300, 15));
    auto exact = RowNumbered(288, 300);
    auto larger = RowNumbered(288, 352);
    auto smaller = RowNumbered(288, 290);
    feed(exact);  // the first frame is always dropped
    EXPECT_TRUE(delegate->taken().empty());
    feed(exact);
    feed(larger);
    feed(smaller);
    const auto frames = delegate->taken();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].address, exact->imageBuffer().get());
    EXPECT_EQ(frames[0].firstByte, 0);
    EXPECT_NE(frames[1].address, larger->imageBuffer().get());
    EXPECT_EQ(frames[1].width, 288);
    EXPECT_EQ(frames[1].height, 300);
    EXPECT_EQ(frames[1].firstByte, 26);  // (352 - 300) / 2
}

TEST_F(VideoCaptureTest, CropKeepsTheMiddleColumnsOfARowWithPadding) {
    auto source = PixelBuffer::Create(10, 4, kPixelFormat32BGRA);
    source->lockBaseAddress();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) source->baseAddress()[size_t(y) * source->bytesPerRow() + size_t(x) * 4] = uint8_t(y * 16 + x);
    source->unlockBaseAddress();
    auto copy = VideoCapture::copyBuffer(*source, 4, 2);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(source->locked());
    copy->lockBaseAddress();
    EXPECT_EQ(copy->baseAddress()[0], 1 * 16 + 3);
    EXPECT_EQ(copy->baseAddress()[copy->bytesPerRow() + 12], 2 * 16 + 6);
    copy->unlockBaseAddress();
    EXPECT_FALSE(VideoCapture::copyBuffer(*source, 11, 2));
}

TEST_F(VideoCaptureTest, RateControlPassesAboutEverySecondFrameOfThirtyForFifteen) {
    capture->start(true);
    ASSERT_TRUE(capture->prepareWithWidth(288, 352, 15));
    auto frame = RowNumbered(288, 352);
    for (int i = 0; i < 90; ++i) feed(frame, 33);  // about three seconds at 30 fps
    const size_t passed = delegate->taken().size();
    EXPECT_GE(passed, 42u);
    EXPECT_LE(passed, 46u);
}

TEST_F(VideoCaptureTest, FailedCameraSwitchLeavesNoCameraAndTheConfigurationCommitted) {
    auto front = std::make_shared<CaptureDevice>("front", CaptureDevicePosition::Front,
                                                 std::vector<CaptureSessionPreset>{CaptureSessionPreset::Preset640x480});
    auto back = std::make_shared<CaptureDevice>("back", CaptureDevicePosition::Back,
                                                std::vector<CaptureSessionPreset>{CaptureSessionPreset::Preset640x480});
    back->setFailsToOpen(true);
    CaptureDevice::setDevices({front, back});
    capture->start(true);
    ASSERT_TRUE(capture->prepareWithWidth(480, 640, 15));
    auto session = capture->mCaptureSession();
    ASSERT_EQ(session->inputs().size(), 1u);
    capture->toggleCamera(false);
    capture->waitForSessionQueue();
    EXPECT_FALSE(capture->mCaptureDevice());
    EXPECT_TRUE(session->inputs().empty());
    EXPECT_FALSE(session->inConfiguration());
    run(500);
    EXPECT_TRUE(delegate->taken().empty());

    // Back to the front camera: frames again.
    capture->toggleCamera(true);
    capture->waitForSessionQueue();
    EXPECT_EQ(capture->mCaptureDevice(), front);
    run(500);
    EXPECT_FALSE(delegate->taken().empty());
}

TEST_F(VideoCaptureTest, CameraRefusedOrMissingConfiguresNothing) {
    zmplatform::setCaptureAuthorizationStatus(zmplatform::CaptureMediaType::Video,
                                              zmplatform::CaptureAuthorizationStatus::Denied);
    capture->start(true);
    ASSERT_TRUE(capture->prepareWithWidth(480, 640, 15));
    EXPECT_TRUE(capture->mCaptureSession()->inputs().empty());
    EXPECT_FALSE(capture->mCaptureSession()->isRunning());

    zmplatform::setCaptureAuthorizationStatus(zmplatform::CaptureMediaType::Video,
                                              zmplatform::CaptureAuthorizationStatus::Authorized);
    CaptureDevice::setDevices({});
    ASSERT_TRUE(capture->prepareWithWidth(480, 640, 15));
    EXPECT_TRUE(capture->mCaptureSession()->inputs().empty());
    EXPECT_FALSE(capture->mCaptureDevice());

    for (auto bad : {std::array<int, 3>{0, 640, 15}, std::array<int, 3>{480, -2, 15}, std::array<int, 3>{480, 640, 0}})
        EXPECT_FALSE(capture->prepareWithWidth(bad[0], bad[1], bad[2]));
}

TEST_F(VideoCaptureTest, NoFrameReachesTheDelegateOnceStopReturns) {
    capture->start(true);
    ASSERT_TRUE(capture->prepareWithWidth(480, 640, 30));
    auto session = capture->mCaptureSession();
    run(300);
    ASSERT_FALSE(delegate->taken().empty());
    // Frames written and queued, then stopped before they were handled.
    WBASELIB::TestClock::Advance(200);
    session->pumpFrames();
    capture->stop();
    const size_t atStop = delegate->taken().size();
    EXPECT_FALSE(capture->mCaptureSession());
    EXPECT_FALSE(session->isRunning());
    WBASELIB::TestClock::Advance(500);
    session->pumpFrames();
    capture->waitForSessionQueue();
    EXPECT_EQ(delegate->taken().size(), atStop);
    EXPECT_FALSE(capture->prepareWithWidth(480, 640, 30));
}

TEST_F(VideoCaptureTest, RoomMaximumFollowsTheCameraAndTheOrientation) {
    const std::vector<CaptureSessionPreset> all = {CaptureSessionPreset::Preset1280x720, CaptureSessionPreset::Preset640x480,
                                                   CaptureSessionPreset::Preset352x288};
    const std::vector<CaptureSessionPreset> cif = {CaptureSessionPreset::Preset352x288};
    const struct {
        std::vector<CaptureSessionPreset> presets;
        int bar;
        int orientation;
        uint64_t w, h;
    } cases[] = {
        {all, 1, 1, 720, 1280}, {all, 2, 1, 720, 1280}, {all, 3, 3, 1280, 720},
        {all, 4, 4, 1280, 720}, {all, 0, 1, 720, 1280}, {cif, 4, 4, 352, 288},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        CaptureDevice::setDevices({std::make_shared<CaptureDevice>("front", CaptureDevicePosition::Front, c.presets)});
        VideoCapture::setStatusBarOrientationSource([bar = c.bar] { return bar; });
        auto vc = VideoCapture::make();
        vc->start(true);
        EXPECT_EQ(vc->mOrientation(), c.orientation);
        uint64_t w = 0, h = 0;
        vc->getRoomMaxVideoWidth(w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        vc->stop();
    }
    VideoCapture::setStatusBarOrientationSource(nullptr);
}

TEST(VideoCamera, FindsTheCameraAtAPositionOrTheDefault) {
    auto back = std::make_shared<CaptureDevice>("back", CaptureDevicePosition::Back, std::vector<CaptureSessionPreset>{});
    CaptureDevice::setDevices({back});
    EXPECT_EQ(VideoCamera::frontFacingCamera(), back);
    EXPECT_EQ(VideoCamera::backCamera(), back);
    CaptureDevice::setDevices({});
    EXPECT_FALSE(VideoCamera::frontFacingCamera());
    CaptureDevice::setDevices(CaptureDevice::standardDevices());
    EXPECT_EQ(VideoCamera::frontFacingCamera()->position(), CaptureDevicePosition::Front);
    EXPECT_EQ(VideoCamera::backCamera()->position(), CaptureDevicePosition::Back);
}

}  // namespace
