// The participant's own camera, end to end: the synthetic camera's numbered pictures go through
// the capture and the local video's model into the core's real video device (registered in place
// of the fake), whose encoder hands them to a media sender publishing on the fake media server; a
// media receiver subscribed to that stream writes what it gets into a render of the real remote
// render manager, which decodes it (the drawing is recorded). The numbers read back from the
// decoded pictures are the camera's, in order; with broadcasting off the camera-off picture is
// what arrives, at the parameter's size, and it follows the orientation.
#include <gtest/gtest.h>

#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/MyVideoViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "MediaTestSupport.h"
#include "ZODudu/WAVDevice/VideoDevice.h"
#include "ZODudu/WAVDevice/VideoRenderManager.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaReceiver.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "peers/mediaserver/MediaServer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/quartz/Image.h"
#include "platform/video/TestPattern.h"
#include "support/FakeConfigCenter.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"

const ComponentTemplate g_ComponentTemplates_LocalRoadMedia[] = {
    {"VideoDevice", &CLSID_VideoDevice, nullptr, &av_device::CVideoDevice::CreateInstance},
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &av_device::CVideoRenderManager::CreateInstance},
};
const int32_t g_cComponentTemplates_LocalRoadMedia = 2;
ZM_IMPLEMENT_COMPONENT_MODULE(LocalRoadMedia, nullptr, nullptr)

namespace {

using namespace wmultiavmp;
using zmmedia::CaptureDevice;
using zmmedia::CaptureDevicePosition;
using zmmedia::CaptureSessionPreset;

constexpr uint32_t kW = 288, kH = 352;  // the 352x288 preset, portrait
constexpr uint32_t kCheckCode = 91;

// The camera-off pictures, one plain colour each (ARGB), in a bundle of their own: which one
// arrives tells the orientation the model chose.
struct Still {
    const char* name;
    uint32_t argb;
};
constexpr Still kStills[] = {{"disable", 0xffc02020u}, {"disable_left", 0xff20c020u}, {"disable_right", 0xff2020c0u}};

class StillBundle : public ::testing::Environment {
public:
    void SetUp() override {
        for (const Still& s : kStills) {
            std::ofstream out(dir.str() + "/" + s.name + ".png", std::ios::binary);
            out << zmplatform::EncodePng(zmplatform::Bitmap(8, 8, s.argb));
        }
        ::setenv("ZM_BUNDLE_DIR", dir.str().c_str(), 1);  // before the main bundle's first use
    }
    zmtest::TempDir dir;
};
const auto* g_stills = ::testing::AddGlobalTestEnvironment(new StillBundle);

// The mean of a decoded I420 picture's planes.
struct Means {
    double y = 0, u = 0, v = 0;
};
Means MeanOf(const codedtest::Bytes& i420, uint32_t w, uint32_t h) {
    Means m;
    const size_t luma = size_t(w) * h, chroma = size_t((w + 1) / 2) * ((h + 1) / 2);
    if (i420.size() < luma + 2 * chroma) return m;
    for (size_t i = 0; i < luma; ++i) m.y += i420[i];
    for (size_t i = 0; i < chroma; ++i) {
        m.u += i420[luma + i];
        m.v += i420[luma + chroma + i];
    }
    m.y /= double(luma);
    m.u /= double(chroma);
    m.v /= double(chroma);
    return m;
}
// The camera's number in a decoded picture. With no mirroring setting stored the encoder flips
// the picture left to right (what the far end sees is the camera's picture mirrored): the strip
// is read from the picture turned back.
uint32_t NumberOf(const codedtest::Bytes& i420) {
    if (i420.size() != size_t(kW) * kH * 3 / 2) return 0;
    codedtest::Bytes back(i420.size());
    const uint8_t* y = i420.data();
    const uint8_t* u = y + size_t(kW) * kH;
    const uint8_t* v = u + size_t(kW / 2) * (kH / 2);
    uint8_t* by = back.data();
    uint8_t* bu = by + size_t(kW) * kH;
    uint8_t* bv = bu + size_t(kW / 2) * (kH / 2);
    libyuv::I420Mirror(y, kW, u, kW / 2, v, kW / 2, by, kW, bu, kW / 2, bv, kW / 2, kW, kH);
    return zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, kW, kH, back.data());
}

// The colour's I420 means (BT.601 limited range, as libyuv converts).
Means MeanOf(uint32_t argb) {
    const uint8_t px[4] = {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), 0xff};  // B, G, R, A
    uint8_t y[4], u[1], v[1];
    uint8_t bgra[16];
    for (int i = 0; i < 4; ++i) std::copy(px, px + 4, bgra + 4 * i);
    libyuv::ARGBToI420(bgra, 8, y, 2, u, 1, v, 1, 2, 2);
    return Means{double(y[0]), double(u[0]), double(v[0])};
}

class LocalVideoRoad : public avadaptortest::MeetingMediaFixture {
protected:
    void SetUp() override {
        MeetingMediaFixture::SetUp();
        ASSERT_EQ(S_OK, FWRegisterComponentModule(ZMDll_LocalRoadMedia));
        zmmedia::CaptureSession::setFrameMode(zmmedia::CaptureSession::FrameMode::Manual);
        const std::vector<CaptureSessionPreset> cif = {CaptureSessionPreset::Preset352x288};
        CaptureDevice::setDevices({std::make_shared<CaptureDevice>("front", CaptureDevicePosition::Front, cif),
                                   std::make_shared<CaptureDevice>("back", CaptureDevicePosition::Back, cif)});
        auto& d = zmplatform::UserDefaults::standard();
        for (const char* key : {MyVideoViewModel::kSavedVideoParamRoomIDKey, MyVideoViewModel::kVideoParamKey,
                                MyVideoViewModel::kBeautySwitchKey, MyVideoViewModel::kVideoMirroringKey})
            d.remove(key);
        ConfigureVideo();
        ASSERT_NO_FATAL_FAILURE(Media());
        device = dynamic_cast<av_device::CVideoDevice*>(c.GetVideoDevice(0));
        ASSERT_NE(nullptr, device) << "the real video device has the camera";
        // As the room's start-up leaves the camera: set to the configured parameter, the local
        // user's video channel 0.
        RoomUserInfo local;
        ASSERT_TRUE(c.GetUserManager().GetLocalUser(local));
        VideoChannel channel;
        channel.bID = 0;
        channel.nCapDevIndex = 0;
        channel.nOperation = 1;
        channel.bHasVideo = c.SetVideoDeviceParam(0) ? 1 : 0;
        ASSERT_EQ(1, channel.bHasVideo);
        local.vclMgr.AddChannel(channel);
        c.GetUserManager().ModifyUser(kLocal, local);
        renders = dynamic_cast<av_device::CVideoRenderManager*>(c.GetRemoteVideoRenderManager());
        ASSERT_NE(nullptr, renders);
        renders->RenderProxies().SetProxyFactory([this](const wvideo::RenderProxyParams& p) -> wvideo::RenderProxyBase* {
            auto* proxy = new wvideo::RenderProxyCodecVideo(p.renderId, nullptr, p.notify, p.pool, p.streamId);
            proxy->AdoptRenderer(new codedtest::RecordingRender(log));
            return proxy;
        });
        CAVAutoAdjustParam::InitParam();
        AVQosInit(nullptr, nullptr, true);
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(client.Start());
        ASSERT_TRUE(CSessionExecutorCenter::GetInstance().CheckInit(&client.Manager()));
        config.bools["avcore.trans.videoheader.v1"] = true;
        global.m_pSessionManager = &client.Manager();
        global.m_pZbpAv = &zbpAv;
        global.m_pConfigCenter = &config;
        global.m_pVideoRenderManager = renders;
        // The clock runs on its own and is moved on a frame's time for each camera frame.
        WBASELIB::TestClock::Install(false);
        auto av = AVService::sharedInstance();
        av->hasCamera = true;
        av->disableBroadcastVideo = false;
        model = MyVideoViewModel::make();
    }
    void TearDown() override {
        receiver.reset();
        sender.reset();
        if (renderId) renders->RemoveRender(renderId);
        if (model) model->stopCapture();
        model.reset();
        loop.RunUntilIdle();
        CSessionExecutorCenter::GetInstance().Destroy();
        client.Stop();
        server.Stop();
        AVQosRelease();
        global.ClearAllSyncTime();
        AVService::destory();
        VideoCapture::setStatusBarOrientationSource(nullptr);
        CaptureDevice::setDevices(CaptureDevice::standardDevices());
        zmmedia::CaptureSession::setFrameMode(zmmedia::CaptureSession::FrameMode::Threaded);
        WBASELIB::TestClock::Uninstall();
        MeetingMediaFixture::TearDown();
    }
    // The core's video parameter: 288 x 352 at 15 fps, kept portrait (the camera's frames are).
    void ConfigureVideo() {
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.bCameraVerticalMode = true;
        c.GetConfConfig()->WriteClientConfig(client);
        VideoParam configured;
        c.GetConfConfig()->ReadVideoParam(configured, 0);
        configured.nWidth = int32_t(kW);
        configured.nHeigth = int32_t(kH);
        configured.nFrameRate = 15;
        configured.nBitrate = 300000;
        c.GetConfConfig()->WriteVideoParam(configured, 0);
    }
    // The local camera published (UDP, TLV logins), a receiver subscribed into a render.
    void PublishAndReceive() {
        sender = std::make_unique<CMediaSender>(SESSIONTYPE_1);
        sender->SetGlobalInterface(&global);
        sender->SetClientVersion(true);
        sender->m_mediaType = MEDIA_TYPE_VIDEO;
        sender->m_mediaId = "0";
        sender->m_srcUserId = std::to_string(kLocal);
        sender->SetStreamServerInfo("cam-7-0", "token", "client", server.AddrLink("UDP"), true);
        sender->m_channelCheckCode = kCheckCode;
        ASSERT_TRUE(sender->InitVideo(static_cast<IVideoEncSource*>(device)));
        ASSERT_TRUE(sender->Start(zmpeer::MediaServer::kAppId, server.AddrLink("UDP").c_str(), 0));

        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pCallback = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; };
        ASSERT_EQ(S_OK, renders->AddRender(reinterpret_cast<void*>(0x10), &notify, &renderId));

        receiver = std::make_unique<CMediaReceiver>(SESSIONTYPE_1);
        receiver->SetGlobalInterface(&global);
        receiver->SetClientVersion(true);
        receiver->m_mediaType = MEDIA_TYPE_VIDEO;
        receiver->m_mediaId = "0";
        receiver->m_srcUserId = std::to_string(kLocal);
        receiver->m_renderId = renderId;
        receiver->SetStreamServerInfo(sender->GetStreamId().c_str(), "token", "client", server.AddrLink("UDP"), false);
        receiver->m_channelId = sender->GetChannelId();
        receiver->m_channelCheckCode = kCheckCode;
        ASSERT_TRUE(receiver->Start(zmpeer::MediaServer::kAppId, server.AddrLink("UDP").c_str(), 0));
        ASSERT_TRUE(receiver->StartRecv(sender->GetChannelId(), kCheckCode));
        ASSERT_TRUE(zmtest::WaitUntil(
            [&] {
                sender->OnOneSecondLoginCheck();
                receiver->OnOneSecondLoginCheck();
                avqos_transfer::AVQosState state;
                return sender->IsCapturing() && receiver->IsLoggedIn() && receiver->GetQosState(&state);
            },
            std::chrono::seconds(20)));
        ASSERT_TRUE(device->IsCapturing()) << "the sender's sink runs the capture";
    }
    // Until the device's processor and encoder are done with every frame taken.
    bool DeviceIdle() {
        return zmtest::WaitUntil(
            [&] {
                return device->WithProcessor([](WVideo::CVideoProcessor* p) {
                    return p == nullptr || (p->ProcessedFrames() >= p->AcceptedFrames() &&
                                            p->EncoderThread().FinishedPictures() == p->EncoderThread().QueuedPictures());
                });
            },
            std::chrono::seconds(30));
    }
    // `count` frames of the 30 fps camera, each through the capture and the device.
    void Shoot(int count) {
        auto capture = model->videoCapture();
        auto session = capture->mCaptureSession();
        ASSERT_TRUE(session);
        for (int i = 0; i < count; ++i) {
            WBASELIB::TestClock::Advance(34);
            session->pumpFrames();
            capture->waitForSessionQueue();
            ASSERT_TRUE(DeviceIdle());
        }
    }
    // Waits (bounded) until `more` pictures beyond `from` were decoded and drawn.
    bool Decoded(size_t from, size_t more) {
        return zmtest::WaitUntil(
            [&] {
                WBASELIB::TestClock::Advance(20);  // the render threads pace on the clock
                return log->Draws() >= from + more;
            },
            std::chrono::seconds(20));
    }
    // Whether a picture drawn from `from` on satisfies `is`, the camera going on meanwhile
    // (bounded: what is under way when the source changes arrives first).
    bool Arrives(size_t from, const std::function<bool(const codedtest::Bytes&)>& is) {
        auto capture = model->videoCapture();
        auto session = capture->mCaptureSession();
        if (!session) return false;
        for (int round = 0; round < 40; ++round) {
            for (int k = 0; k < 2; ++k) {
                WBASELIB::TestClock::Advance(34);
                session->pumpFrames();
                capture->waitForSessionQueue();
                if (!DeviceIdle()) return false;
            }
            const bool found = zmtest::WaitUntil(
                [&] {
                    WBASELIB::TestClock::Advance(20);
                    for (size_t i = from; i < log->Draws(); ++i)
                        if (is(log->Draw(i))) return true;
                    return false;
                },
                std::chrono::milliseconds(300));
            if (found) return true;
        }
        return false;
    }
    // The size of the last picture drawn.
    std::pair<uint32_t, uint32_t> DrawnSize() {
        std::lock_guard<std::mutex> lock(log->mutex);
        if (log->formats.empty()) return {0, 0};
        return {uint32_t(log->formats.back().biWidth), uint32_t(std::abs(log->formats.back().biHeight))};
    }

    zmpeer::SessionStack stack;
    zmpeer::MediaServer server{stack, 61};
    zmpeer::SessionEndpoint client{stack, [](const zmpeer::SessionEvent&) {}};
    CGlobalInterface global;
    mediatest::ZbpAvFake zbpAv;
    zmtest::FakeConfigCenter config;
    std::shared_ptr<codedtest::RenderLog> log = std::make_shared<codedtest::RenderLog>();
    av_device::CVideoDevice* device = nullptr;
    av_device::CVideoRenderManager* renders = nullptr;
    uint32_t renderId = 0;
    std::unique_ptr<CMediaSender> sender;
    std::unique_ptr<CMediaReceiver> receiver;
    std::shared_ptr<MyVideoViewModel> model;
};

TEST_F(LocalVideoRoad, CameraNumbersArriveInOrderAndTheStillPictureFollowsTheSwitchAndOrientation) {
    model->prepareAndStartVideoCaptureParam();
    ASSERT_NO_FATAL_FAILURE(PublishAndReceive());

    // Two seconds of the camera: the numbers decoded at the far end rise.
    ASSERT_NO_FATAL_FAILURE(Shoot(60));
    // Under load the far end lags: wait for the whole count, not the first few.
    ASSERT_TRUE(Decoded(0, 20)) << "the camera's pictures arrive decoded";
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i < log->Draws(); ++i) {
        const codedtest::Bytes picture = log->Draw(i);
        ASSERT_EQ(size_t(kW) * kH * 3 / 2, picture.size()) << "decoded at the parameter's size";
        numbers.push_back(NumberOf(picture));
    }
    EXPECT_EQ(std::make_pair(kW, kH), DrawnSize());
    for (size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(numbers[i], 1u);
        if (i > 0) {
            EXPECT_GT(numbers[i], numbers[i - 1]) << "in the order taken";
        }
    }
    EXPECT_GE(numbers.size(), 20u);

    // Broadcasting off: the camera-off picture travels instead, at the parameter's size; turned
    // landscape left with the front camera it is "disable_right".
    auto av = AVService::sharedInstance();
    const struct {
        int bar;
        const char* still;
        uint32_t argb;
    } turns[] = {{1, "disable", kStills[0].argb}, {4, "disable_right", kStills[2].argb}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.still);
        VideoCapture::setStatusBarOrientationSource([bar = t.bar] { return bar; });
        model->changeVideoParameters();
        ASSERT_EQ(std::string(t.still), model->stillPicture());
        av->disableBroadcastVideo = true;
        const Means want = MeanOf(t.argb);
        EXPECT_TRUE(Arrives(log->Draws(), [&](const codedtest::Bytes& picture) {
            if (picture.size() != size_t(kW) * kH * 3 / 2) return false;
            const Means got = MeanOf(picture, kW, kH);
            return std::abs(want.y - got.y) < 6 && std::abs(want.u - got.u) < 6 && std::abs(want.v - got.v) < 6;
        })) << "the camera-off picture arrives at the parameter's size";
        av->disableBroadcastVideo = false;
    }
    // Back on: the camera's numbers again, later than any before.
    const uint32_t lastNumber = numbers.back();
    EXPECT_TRUE(Arrives(log->Draws(), [&](const codedtest::Bytes& picture) { return NumberOf(picture) > lastNumber; }));
}

}  // namespace
