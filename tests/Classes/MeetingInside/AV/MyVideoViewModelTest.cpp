// The local video's parameter choice on entering a room and on remote changes, what it stores
// for the room, and the frames it hands to the core's video device (camera frames, or the
// camera-off picture while broadcasting is off), over the fake media components.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "Classes/MeetingInside/AV/MyVideoViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/records/NetworkSettings.h"
#include "framecore/base/WTime.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"

namespace {

using zmmedia::CaptureDevice;
using zmmedia::CaptureDevicePosition;
using zmmedia::CaptureSessionPreset;
using zmplatform::UserDefaults;
using zmplatform::Value;

// Worked out here from the rule: 10000 x fps x 2^(log3(pixels / 76800)).
int32_t Budget(double w, double h, double fps) {
    return int32_t(std::trunc(10000.0 * fps * std::pow(2.0, std::log(w * h / 76800.0) / std::log(3.0))));
}

VideoParamObj Param(int32_t w, int32_t h, int32_t fps, int32_t bitrate) {
    VideoParamObj p;
    p.nWidth = w;
    p.nHeigth = h;
    p.nFrameRate = fps;
    p.nBitrate = bitrate;
    return p;
}

class LocalVideoTest : public avadaptortest::MeetingMediaFixture {
protected:
    void SetUp() override {
        MeetingMediaFixture::SetUp();
        Media();
        zmmedia::CaptureSession::setFrameMode(zmmedia::CaptureSession::FrameMode::Manual);
        const std::vector<CaptureSessionPreset> vga = {CaptureSessionPreset::Preset640x480,
                                                       CaptureSessionPreset::Preset352x288};
        CaptureDevice::setDevices({std::make_shared<CaptureDevice>("front", CaptureDevicePosition::Front, vga),
                                   std::make_shared<CaptureDevice>("back", CaptureDevicePosition::Back, vga)});
        EnterRoom(1234);
        auto& d = UserDefaults::standard();
        for (const char* key : {MyVideoViewModel::kSavedVideoParamRoomIDKey, MyVideoViewModel::kVideoParamKey,
                                MyVideoViewModel::kBeautySwitchKey, MyVideoViewModel::kVideoMirroringKey})
            d.remove(key);
        AVService::sharedInstance()->hasCamera = true;
        AVService::sharedInstance()->disableBroadcastVideo = false;
        model = MyVideoViewModel::make();
    }
    void TearDown() override {
        if (model) model->stopCapture();
        model.reset();
        AVService::sharedInstance()->hasCamera = false;
        AVService::sharedInstance()->disableBroadcastVideo = false;
        VideoCapture::setStatusBarOrientationSource(nullptr);
        CaptureDevice::setDevices(CaptureDevice::standardDevices());
        zmmedia::CaptureSession::setFrameMode(zmmedia::CaptureSession::FrameMode::Threaded);
        MeetingMediaFixture::TearDown();
    }
    void EnterRoom(uint64_t id) {
        RoomInfo room;
        room.dwRoomID = static_cast<decltype(room.dwRoomID)>(id);
        c.SetCurrentRoomInfo(room);
    }
    // The core's video parameter: 480 x 640 at 15 fps, 300,000 b/s.
    void ConfigureVideo480x640() {
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config.dwVideoWidth = 1280;
        client.config.dwVideoHeight = 1280;
        c.GetConfConfig()->WriteClientConfig(client);
        VideoParam configured;
        c.GetConfConfig()->ReadVideoParam(configured, 0);
        configured.nWidth = 480;
        configured.nHeigth = 640;
        configured.nFrameRate = 15;
        configured.nBitrate = 300000;
        c.GetConfConfig()->WriteVideoParam(configured, 0);
    }
    std::optional<SavedVideoParam> Stored() {
        auto& d = UserDefaults::standard();
        if (!d.contains(MyVideoViewModel::kVideoParamKey)) return std::nullopt;
        return SavedVideoParam::unarchive(d.data(MyVideoViewModel::kVideoParamKey));
    }

    std::shared_ptr<MyVideoViewModel> model;
};

TEST_F(LocalVideoTest, RoomParameterIsAdjustedOnFirstEntryKeptFromRemoteChangesAndForgottenInAnotherRoom) {
    const int32_t b = Budget(480, 640, 15);
    auto& d = UserDefaults::standard();

    // First entry: adjusted, nothing stored.
    VideoParamObj p = Param(720, 1280, 30, 1000000);
    model->enterMeetingRoomJudgeVideoParam(p);
    EXPECT_EQ(480, p.nWidth);
    EXPECT_EQ(640, p.nHeigth);
    EXPECT_EQ(15, p.nFrameRate);
    EXPECT_EQ(b, p.nBitrate);
    EXPECT_FALSE(Stored());

    // A remote 720 x 1280 at 2,000,000 on a camera of at most 640x480: the upper bound, stored.
    model->OnSetVideoParamByRemote(Param(720, 1280, 15, 2000000));
    auto stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(480, stored->nWidth);
    EXPECT_EQ(640, stored->nHeight);
    EXPECT_EQ(15, stored->nFrameRate);
    EXPECT_EQ(int32_t(double(b) * 1.3), stored->nBitrate);
    EXPECT_EQ(1234, d.integer(MyVideoViewModel::kSavedVideoParamRoomIDKey));

    // Re-entry reuses it.
    VideoParamObj again = Param(352, 288, 30, 1);
    model->enterMeetingRoomJudgeVideoParam(again);
    EXPECT_EQ(480, again.nWidth);
    EXPECT_EQ(640, again.nHeigth);
    EXPECT_EQ(int32_t(double(b) * 1.3), again.nBitrate);

    // A stored 720 x 1280 is used as 480 x 640 at 360000, and not rewritten.
    d.set(MyVideoViewModel::kVideoParamKey, Value(SavedVideoParam{720, 1280, 15, 1500000}.archive()));
    VideoParamObj big = Param(352, 288, 30, 1);
    model->enterMeetingRoomJudgeVideoParam(big);
    EXPECT_EQ(480, big.nWidth);
    EXPECT_EQ(640, big.nHeigth);
    EXPECT_EQ(360000, big.nBitrate);
    EXPECT_EQ(720, Stored()->nWidth);

    // Another room drops both keys before adjusting.
    EnterRoom(5678);
    VideoParamObj other = Param(288, 352, 30, 900000);
    model->enterMeetingRoomJudgeVideoParam(other);
    EXPECT_FALSE(d.contains(MyVideoViewModel::kVideoParamKey));
    EXPECT_FALSE(d.contains(MyVideoViewModel::kSavedVideoParamRoomIDKey));
    EXPECT_EQ(15, other.nFrameRate);
    EXPECT_EQ(std::min(357000, Budget(288, 352, 15)), other.nBitrate);
}

TEST_F(LocalVideoTest, AdjustmentsFollowTheBudget) {
    const struct {
        VideoParamObj in;
        bool inMeeting;
        int32_t w, h, bitrate;
    } cases[] = {
        {Param(1080, 1920, 30, 5000000), false, 480, 640, Budget(480, 640, 15)},
        {Param(576, 720, 30, 100000), false, 480, 640, 100000},
        {Param(288, 352, 30, 400000), false, 288, 352, std::min(357000, Budget(288, 352, 15))},
        {Param(1080, 1920, 15, 100), true, 720, 1280, int32_t(double(Budget(720, 1280, 15)) * 0.5)},
        {Param(480, 640, 15, 300000), true, 480, 640, 300000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.nWidth);
        VideoParamObj p = c.in;
        if (c.inMeeting)
            MyVideoViewModel::inMeetingAdjustVideoParam(p);
        else
            MyVideoViewModel::adjustVideoParam(p);
        EXPECT_EQ(c.w, p.nWidth);
        EXPECT_EQ(c.h, p.nHeigth);
        EXPECT_EQ(c.bitrate, p.nBitrate);
    }
    EXPECT_EQ(1200000, Budget(1080, 1920, 15)) << "27 times the pixels, three doublings";
    EXPECT_EQ(1200000, int32_t(MyVideoViewModel::bitrateBudget(1080, 1920, 15)));
}

TEST_F(LocalVideoTest, BadParametersAndStoredDataAreRefused) {
    auto& d = UserDefaults::standard();
    // Zero, odd or negative sizes, no rate; a side or a rate past any camera's (a thin strip
    // the camera's area allows, a rate whose budget leaves 32 bits).
    for (const auto& bad : {Param(0, 640, 15, 1), Param(481, 640, 15, 1), Param(480, 640, 0, 1), Param(480, -2, 15, 1),
                            Param(2, 100000, 15, 1), Param(480, 640, 2000000000, 1)}) {
        model->OnSetVideoParamByRemote(bad);
        EXPECT_FALSE(d.contains(MyVideoViewModel::kVideoParamKey)) << bad.nWidth << "x" << bad.nHeigth << " at "
                                                                   << bad.nFrameRate;
    }
    // Data that does not decode, or a parameter no camera gives (a still picture of 16000 x
    // 16000 is a gigabyte), is removed and the defaults apply.
    for (const auto& stored : {Value::Bytes{'n', 'o', 'p', 'e'}, SavedVideoParam{16000, 16000, 15, 300000}.archive(),
                               SavedVideoParam{480, 640, 100000, 300000}.archive()}) {
        d.set(MyVideoViewModel::kSavedVideoParamRoomIDKey, Value(int64_t(1234)));
        d.set(MyVideoViewModel::kVideoParamKey, Value(stored));
        VideoParamObj p = Param(720, 1280, 30, 1000000);
        model->enterMeetingRoomJudgeVideoParam(p);
        EXPECT_FALSE(d.contains(MyVideoViewModel::kVideoParamKey));
        EXPECT_EQ(480, p.nWidth);
        EXPECT_EQ(15, p.nFrameRate);
        EXPECT_EQ(Budget(480, 640, 15), p.nBitrate);
    }
    // Without a camera remote changes are ignored.
    AVService::sharedInstance()->hasCamera = false;
    model->OnSetVideoParamByRemote(Param(480, 640, 15, 300000));
    EXPECT_FALSE(d.contains(MyVideoViewModel::kVideoParamKey));
}

TEST_F(LocalVideoTest, FramesReachTheDeviceAndTheStillPictureReplacesThemWhileBroadcastIsOff) {
    const uint64_t before = fakeav::Received().frames;
    // The device reads packed rows: a frame with longer rows reaches it packed.
    for (int w : {480, 90}) {
        auto camera = zmmedia::PixelBuffer::Create(w, 640, zmmedia::kPixelFormat32BGRA);
        SCOPED_TRACE(camera->bytesPerRow());
        model->captureOutput(nullptr, *camera);
        auto got = fakeav::Received();
        EXPECT_EQ(uint32_t(w), got.lastFrame.width);
        EXPECT_EQ(640u, got.lastFrame.height);
        EXPECT_EQ(uint32_t(w) * 640u * 4u, got.lastFrame.length);
    }
    EXPECT_EQ(before + 2, fakeav::Received().frames);
    auto camera = zmmedia::PixelBuffer::Create(480, 640, zmmedia::kPixelFormat32BGRA);

    // Broadcast off: the still picture at the parameter's size, in the camera's BGRA.
    model->changeVideoParameters();
    AVService::sharedInstance()->disableBroadcastVideo = true;
    auto still = model->imagePixelBuffer();
    ASSERT_TRUE(still);
    EXPECT_EQ(zmmedia::kPixelFormat32BGRA, still->pixelFormat());
    model->captureOutput(nullptr, *camera);
    auto got = fakeav::Received();
    EXPECT_EQ(before + 3, got.frames);
    EXPECT_EQ(uint32_t(still->width()), got.lastFrame.width);
    EXPECT_EQ(uint32_t(still->height()), got.lastFrame.height);

    // Media not allowed by the network setting: nothing.
    ZMNetworking::shareInstance()->networkSettingReceive.set(false);
    model->captureOutput(nullptr, *camera);
    EXPECT_EQ(before + 3, fakeav::Received().frames);
    ZMNetworking::shareInstance()->networkSettingReceive.set(true);
}

TEST_F(LocalVideoTest, RotationPicksTheStillPictureByCameraAndOrientation) {
    const struct {
        int bar;
        bool front;
        const char* still;
    } cases[] = {
        {4, true, "disable_right"}, {4, false, "disable_left"}, {3, true, "disable_left"},
        {3, false, "disable_right"}, {1, true, "disable"},      {2, false, "disable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        VideoCapture::setStatusBarOrientationSource([bar = c.bar] { return bar; });
        model->isFront = c.front;
        model->changeVideoParameters();
        EXPECT_EQ(std::string(c.still), model->stillPicture());
    }
    // Choosing the camera in use does nothing; the other one switches.
    model->isFront = true;
    model->switchCameraSignal.sendNext(0);
    EXPECT_TRUE(model->isFront);
    model->switchCameraSignal.sendNext(1);
    EXPECT_FALSE(model->isFront);
}

TEST_F(LocalVideoTest, CameraFramesTravelFromTheCaptureToTheCoreDeviceAtTheParametersSize) {
    ConfigureVideo480x640();

    WBASELIB::TestClock::Install(true);
    model->prepareAndStartVideoCaptureParam();
    EXPECT_FALSE(model->isFirstStart);
    EXPECT_EQ(480u, model->videoMaxWidth) << "the camera's largest size, portrait";
    EXPECT_EQ(640u, model->videoMaxHeight);
    auto session = model->videoCapture()->mCaptureSession();
    ASSERT_TRUE(session);
    const uint64_t before = fakeav::Received().frames;
    for (int i = 0; i < 60; ++i) {  // two seconds of a 30 fps camera
        WBASELIB::TestClock::Advance(34);
        session->pumpFrames();
        model->videoCapture()->waitForSessionQueue();
    }
    auto got = fakeav::Received();
    EXPECT_GE(got.frames - before, 26u) << "about 15 a second pass";
    EXPECT_LE(got.frames - before, 31u);
    EXPECT_EQ(480u, got.lastFrame.width);
    EXPECT_EQ(640u, got.lastFrame.height);

    // Stopped: no more frames.
    model->stopCapture();
    const uint64_t atStop = fakeav::Received().frames;
    WBASELIB::TestClock::Advance(500);
    session->pumpFrames();
    EXPECT_EQ(atStop, fakeav::Received().frames);
    WBASELIB::TestClock::Uninstall();
}

// The broadcast switch is flipped on the main thread while the frame queue reads it for every
// frame, and the meeting's service may be torn down under running frames; the frame queue never
// makes a service of its own.
TEST_F(LocalVideoTest, BroadcastSwitchAndServiceTeardownWhileFramesFlow) {
    ConfigureVideo480x640();
    WBASELIB::TestClock::Install(true);
    model->prepareAndStartVideoCaptureParam();
    auto session = model->videoCapture()->mCaptureSession();
    ASSERT_TRUE(session);
    auto av = AVService::sharedInstance();
    // Flipped while frames are on their way (what the thread sanitizer watches); frames the
    // busy queue finds late are dropped, so nothing is counted here.
    for (int i = 0; i < 40; ++i) {
        WBASELIB::TestClock::Advance(67);  // one frame of 15 a second each time
        session->pumpFrames();
        av->disableBroadcastVideo = i % 2 == 0;
    }
    model->videoCapture()->waitForSessionQueue();
    // The next frame to pass is the still picture while broadcasting is off, the camera's after.
    auto nextFrame = [&] {
        const uint64_t at = fakeav::Received().frames;
        for (int i = 0; i < 10 && fakeav::Received().frames == at; ++i) {
            WBASELIB::TestClock::Advance(67);
            session->pumpFrames();
            model->videoCapture()->waitForSessionQueue();
        }
        return fakeav::Received();
    };
    for (bool off : {true, false, true}) {
        SCOPED_TRACE(off);
        av->disableBroadcastVideo = off;
        const uint64_t at = fakeav::Received().frames;
        auto got = nextFrame();
        ASSERT_GT(got.frames, at);
        auto still = model->imagePixelBuffer();
        ASSERT_TRUE(still && still->lockBaseAddress());
        EXPECT_EQ(off, got.lastFrame.data == still->baseAddress()) << "the still picture is written as it is";
        still->unlockBaseAddress();
    }

    // The service torn down while frames arrive: they are dropped, and no service is made again
    // on the frame queue.
    std::weak_ptr<AVService> old = av;
    av.reset();
    AVService::destory();
    const uint64_t atTeardown = fakeav::Received().frames;
    for (int i = 0; i < 5; ++i) {
        WBASELIB::TestClock::Advance(67);
        session->pumpFrames();
    }
    model->videoCapture()->waitForSessionQueue();
    EXPECT_EQ(atTeardown, fakeav::Received().frames);
    EXPECT_TRUE(old.expired());
    model->stopCapture();
    WBASELIB::TestClock::Uninstall();
}

}  // namespace

namespace {

// The screen lets the local video go while a frame is on its way to the core and the camera is
// being switched: the frame queue then holds the model's last reference and tears it down itself
// (its capture stops there) while the switch waits on the session queue for the frame queue.
// Neither queue may wait for the other; once down, no frame reaches the core.
TEST_F(LocalVideoTest, TheLastReferenceLetGoOnTheFrameQueueDuringACameraSwitch) {
    ConfigureVideo480x640();
    WBASELIB::TestClock::Install(true);
    model->prepareAndStartVideoCaptureParam();
    auto capture = model->videoCapture();
    auto session = capture->mCaptureSession();
    ASSERT_TRUE(session);
    WBASELIB::TestClock::Advance(67);
    session->pumpFrames();  // the first frame only starts the rate count
    capture->waitForSessionQueue();
    std::weak_ptr<MyVideoViewModel> gone = model;
    const uint64_t before = fakeav::Received().frames;
    fakeav::Locked([&](fakeav::Settings&) {
        // The next frame stops in the core's device (its lock is held here) on the frame queue.
        WBASELIB::TestClock::Advance(67);
        session->pumpFrames();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // ordering only
        capture->toggleCamera(false);  // the switch waits for the frame queue
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // ordering only
        model.reset();  // the frame queue holds the last reference
    });
    std::atomic<bool> sessionFree{false};
    capture->videoCaptureQueue().async([&] { sessionFree = true; });
    EXPECT_TRUE(zmtest::WaitUntil([&] { return sessionFree.load() && gone.expired(); }, std::chrono::seconds(20)))
        << "the queues wait for each other";
    ASSERT_TRUE(sessionFree.load());
    capture->waitForSessionQueue();
    const uint64_t after = fakeav::Received().frames;
    EXPECT_LE(after, before + 1) << "only the frame on its way reached the core";
    for (int i = 0; i < 3; ++i) {
        WBASELIB::TestClock::Advance(67);
        session->pumpFrames();
    }
    capture->waitForSessionQueue();
    EXPECT_EQ(after, fakeav::Received().frames) << "no frame after the model went";
    EXPECT_EQ(nullptr, capture->mCaptureSession()) << "the capture stopped";
    WBASELIB::TestClock::Uninstall();
}

}  // namespace
