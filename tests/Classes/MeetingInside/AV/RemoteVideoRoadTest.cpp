// A remote participant's camera on the video tile, end to end: the participant's media sender
// publishes x264 frames of a moving test picture on the fake media server; the tile, shown in the
// strip, adds its render to the real remote render manager and asks the media processor (the
// fake one of the room records the ask) to receive the stream; a media receiver for that ask
// subscribes on the server, and what it gets goes into the render, which decodes it and draws it
// through the platform renderer into the tile (Mesa's software rasteriser). The picture read back
// from the tile must be the one sent.
#include <gtest/gtest.h>

#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/AVViewController.h"
#include "Classes/MeetingInside/AV/SingleVideoView.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/records/AppShell.h"
#include "MediaTestSupport.h"
#include "ZODudu/WAVDevice/VideoRenderManager.h"
#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "ZODudu/WVideo/Render/VideoRenderIOS.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaReceiver.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "peers/mediaserver/MediaServer.h"
#include "support/FakeConfigCenter.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"

const ComponentTemplate g_ComponentTemplates_TileRoadRender[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &av_device::CVideoRenderManager::CreateInstance},
};
const int32_t g_cComponentTemplates_TileRoadRender = 1;
ZM_IMPLEMENT_COMPONENT_MODULE(TileRoadRender, nullptr, nullptr)

namespace {

using namespace wmultiavmp;
constexpr uint32_t kW = 160, kH = 120;
constexpr uint32_t kCheckCode = 77;
constexpr uint64_t kRemote = 20, kCamera = 4;

// The picture drawn into a view, as I420 of its luma (chroma left grey): BT.601 limited range.
zmtest::I420Picture LumaOf(const zmplatform::PresentedImage& image) {
    zmtest::I420Picture p = zmtest::MakeI420(uint32_t(image.width), uint32_t(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* px = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            const double luma = 16.0 + (65.481 * px[0] + 128.553 * px[1] + 24.966 * px[2]) / 255.0;
            p.bytes[size_t(y) * size_t(image.width) + size_t(x)] = uint8_t(std::clamp(luma + 0.5, 0.0, 255.0));
        }
    return p;
}

class RemoteVideoRoad : public avadaptortest::MeetingMediaFixture {
protected:
    void SetUp() override {
        MeetingMediaFixture::SetUp();
        ASSERT_EQ(S_OK, FWRegisterComponentModule(ZMDll_TileRoadRender));
        ASSERT_NO_FATAL_FAILURE(Media());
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
        global.m_pVideoRenderManager = c.GetRemoteVideoRenderManager();
        UsersService::shareInstance().setUserList({User(kLocal, "me"), User(kRemote, "user20")});
        ASSERT_TRUE(stream.Open());
    }
    void TearDown() override {
        receiver.reset();
        sender.reset();
        tile.reset();
        if (wall) wall->stopCapture();
        wall.reset();
        loop.RunUntilIdle();
        AVService::destory();
        MeetingRoomService::destroy();
        CSessionExecutorCenter::GetInstance().Destroy();
        client.Stop();
        server.Stop();
        AVQosRelease();
        global.ClearAllSyncTime();
        UsersService::destroy();
        MeetingMediaFixture::TearDown();
    }
    static std::shared_ptr<BaseUser> User(uint64_t id, const std::string& name) {
        auto info = std::make_shared<RoomUserInfoObj>();
        info->dwUserID = id;
        info->strNickName = name;
        return BaseUser::baseUserWithUserInfo(info);
    }
    // The remote participant's camera stream on the server (UDP, TLV logins).
    void Publish() {
        sender = std::make_unique<CMediaSender>(SESSIONTYPE_1);
        sender->SetGlobalInterface(&global);
        sender->SetClientVersion(true);
        sender->m_mediaType = MEDIA_TYPE_VIDEO;
        sender->m_mediaId = std::to_string(kCamera);
        sender->m_srcUserId = std::to_string(kRemote);
        sender->SetStreamServerInfo("cam-20-4", "token", "client", server.AddrLink("UDP"), true);
        sender->m_channelCheckCode = kCheckCode;
        sender->InitVideo(&camera);
        ASSERT_TRUE(sender->Start(zmpeer::MediaServer::kAppId, server.AddrLink("UDP").c_str(), 0));
    }
    // What the media processor does for the tile's ask: a receiver of the stream into its render.
    void Receive(uint32_t renderId) {
        receiver = std::make_unique<CMediaReceiver>(SESSIONTYPE_1);
        receiver->SetGlobalInterface(&global);
        receiver->SetClientVersion(true);
        receiver->m_mediaType = MEDIA_TYPE_VIDEO;
        receiver->m_mediaId = std::to_string(kCamera);
        receiver->m_srcUserId = std::to_string(kRemote);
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
    }
    // The render's view inside the tile, once the render made it.
    std::shared_ptr<wvideo::VideoRenderEx> DrawnView(uint32_t renderId) {
        auto* manager = dynamic_cast<av_device::CVideoRenderManager*>(c.GetRemoteVideoRenderManager());
        if (!manager) return nullptr;
        auto w = manager->RenderProxies().FindRender(renderId);
        auto* proxy = w ? w->Proxy().get() : nullptr;
        auto* renderer = proxy ? dynamic_cast<wvideo::CVideoRenderIOS*>(proxy->Renderer()) : nullptr;
        return renderer ? wvideo::IOSRenderView_View(renderer->View()) : nullptr;
    }

    // The tile of the remote camera shown, and the receiver its ask makes; the render id.
    uint32_t ShowTile() {
        tile = SingleVideoView::make(zmplatform::CGRect{{0, 0}, {double(kW), double(kH)}});
        tile->viewModel()->user.set(User(kRemote, "user20"));
        tile->viewModel()->mediaID = kCamera;
        Mark();
        tile->showView();
        const uint64_t renderId = tile->viewModel()->renderID;
        EXPECT_NE(0u, renderId);
        EXPECT_EQ((std::vector<std::string>{"MultiAVMP StartRecvMedia 20 2 4 " + std::to_string(renderId)}),
                  Since({"MultiAVMP StartRecvMedia"}));
        Receive(uint32_t(renderId));
        return uint32_t(renderId);
    }
    // Waits (bounded) until the tile shows the picture (PSNR 28 dB or more).
    bool Shows(uint32_t renderId, const zmtest::I420Picture& picture, std::chrono::milliseconds bound) {
        return zmtest::WaitUntil(
            [&] {
                loop.RunUntilIdle();
                auto view = DrawnView(renderId);
                if (!view) return false;
                const zmplatform::PresentedImage image = view->drawable()->presentedImage();
                return image.width == int(kW) && image.height == int(kH) && zmtest::PsnrY(picture, LumaOf(image)) >= 28.0;
            },
            bound);
    }

    zmpeer::SessionStack stack;
    zmpeer::MediaServer server{stack, 57};
    zmpeer::SessionEndpoint client{stack, [](const zmpeer::SessionEvent&) {}};
    CGlobalInterface global;
    mediatest::ZbpAvFake zbpAv;
    zmtest::FakeConfigCenter config;
    fakeav::FakeVideoEncSource camera;
    codedtest::Stream stream{kW, kH};
    std::unique_ptr<CMediaSender> sender;
    std::unique_ptr<CMediaReceiver> receiver;
    std::shared_ptr<SingleVideoView> tile;
    std::shared_ptr<AVViewController> wall;
};

TEST_F(RemoteVideoRoad, TheRemoteCameraIsDrawnIntoTheTile) {
    ASSERT_NO_FATAL_FAILURE(Publish());
    const uint32_t renderId = ShowTile();
    ASSERT_FALSE(HasFailure());

    // The participant's camera runs: until the tile shows a picture, then 12 frames more. Each
    // picture read back from the tile is matched to the frame sent that it is closest to.
    bool stopped = false;
    auto watch = tile->viewModel()->stopLoadingSignal.signal().subscribe([&](const bool&) { stopped = true; });
    std::vector<zmtest::I420Picture> sent;
    struct Match {
        size_t frame;
        double psnr;
    };
    std::vector<Match> shown;
    uint64_t lastSequence = 0;
    size_t extra = 0;
    for (uint32_t i = 0; i < 150 && extra < 12; ++i) {
        sent.push_back(stream.Picture(i));
        codedtest::Bytes frame = stream.Encode(i, i == 0);
        ASSERT_FALSE(frame.empty());
        camera.Deliver(frame, codedtest::IsKey(frame));
        zmtest::WaitUntil([&] { loop.RunUntilIdle(); return false; }, std::chrono::milliseconds(60));
        if (!shown.empty()) ++extra;
        auto view = DrawnView(uint32_t(renderId));
        if (!view) continue;
        const zmplatform::PresentedImage image = view->drawable()->presentedImage();
        if (image.sequence == lastSequence || image.width != int(kW) || image.height != int(kH)) continue;
        lastSequence = image.sequence;
        // The view shows one colour when it is cleaned (as it is attached to the tile).
        bool plain = true;
        for (size_t b = 4; b < image.rgba.size() && plain; ++b) plain = image.rgba[b] == image.rgba[b % 4];
        if (plain) continue;
        const zmtest::I420Picture drawn = LumaOf(image);
        Match best{0, 0};
        for (size_t f = 0; f < sent.size(); ++f) {
            const double psnr = zmtest::PsnrY(sent[f], drawn);
            if (psnr > best.psnr) best = Match{f, psnr};
        }
        shown.push_back(best);
    }
    ASSERT_GE(shown.size(), 4u) << "the tile keeps showing new pictures";
    for (size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(shown[k].psnr, 28.0) << "the tile shows the participant's camera";
        if (k > 0) EXPECT_GE(shown[k].frame, shown[k - 1].frame) << "in the order sent";
    }
    // The camera stops: the tile comes to show its last frame (not the one before).
    EXPECT_TRUE(Shows(renderId, sent.back(), std::chrono::seconds(10))) << "the last frame sent is shown";
    if (auto view = DrawnView(renderId))
        EXPECT_LT(zmtest::PsnrY(sent[sent.size() - 2], LumaOf(view->drawable()->presentedImage())), 28.0);
    EXPECT_TRUE(zmtest::WaitUntil([&] { loop.RunUntilIdle(); return stopped; }, std::chrono::seconds(10)))
        << "the first picture stops the loading indicator";
    watch.dispose();
    tile->hideView(true);
}

// Damaged frames from the participant (cut short, or a sound header over noise) are survived and
// the next key frame is shown; a tile stopped while frames keep arriving draws no more of them.
TEST_F(RemoteVideoRoad, DamagedFramesAreSurvivedAndAStoppedTileDrawsNoMore) {
    ASSERT_NO_FATAL_FAILURE(Publish());
    const uint32_t renderId = ShowTile();
    ASSERT_FALSE(HasFailure());
    uint32_t i = 0;
    auto send = [&](bool key) {
        codedtest::Bytes frame = stream.Encode(i++, key);
        camera.Deliver(frame, codedtest::IsKey(frame));
        return frame;
    };
    codedtest::Bytes first = send(true);
    ASSERT_TRUE(Shows(renderId, stream.Picture(0), std::chrono::seconds(10)));

    std::mt19937 noise(5);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        codedtest::Bytes good = stream.Encode(i++, false);
        codedtest::Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
        camera.Deliver(cut, false);
        codedtest::Bytes noisy = first;  // a key frame's header, then noise
        for (size_t b = 16; b < noisy.size(); ++b) noisy[b] = uint8_t(noise());
        camera.Deliver(noisy, true);
        for (int k = 0; k < 3; ++k) send(false);
        send(true);
        EXPECT_TRUE(Shows(renderId, stream.Picture(i - 1), std::chrono::seconds(10))) << "the next key frame is shown";
    }

    // Stopped while the camera goes on: the render goes, and the frames after it draw nothing.
    auto view = DrawnView(renderId);
    ASSERT_TRUE(view);
    std::atomic<bool> streaming{true};
    std::thread camera2([&] {
        for (int k = 0; k < 20 && streaming; ++k) {
            send(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tile->hideView(true);
    EXPECT_FALSE(tile->viewModel()->videoDidReceive());
    EXPECT_EQ(nullptr, DrawnView(renderId)) << "the render is gone";
    const uint64_t presents = view->drawable()->presentedImage().sequence;
    streaming = false;
    camera2.join();
    for (int k = 0; k < 5; ++k) send(false);
    zmtest::WaitUntil([&] { loop.RunUntilIdle(); return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(presents, view->drawable()->presentedImage().sequence);
}

// The picture scaled to another size (bilinear), as a view of that size shows it.
zmtest::I420Picture Scaled(zmtest::I420Picture picture, uint32_t width, uint32_t height) {
    zmtest::I420Picture out = zmtest::MakeI420(width, height);
    libyuv::I420Scale(picture.Y(), int(picture.width), picture.U(), int(picture.ChromaWidth()), picture.V(),
                      int(picture.ChromaWidth()), int(picture.width), int(picture.height), out.Y(), int(width), out.U(),
                      int(out.ChromaWidth()), out.V(), int(out.ChromaWidth()), int(width), int(height),
                      libyuv::kFilterBilinear);
    return out;
}

// The participant opens the camera in the room: the video area gives it a tile in the strip,
// whose ask the receiver answers; the tile shows the camera's pictures (at the tile's size). The
// camera closes: the tile goes, its stream stops, and an empty tile takes its place.
TEST_F(RemoteVideoRoad, TheWallsTileShowsTheParticipantsCameraUntilItCloses) {
    ASSERT_NO_FATAL_FAILURE(Publish());
    auto room = MeetingRoomService::shareInstance();
    room->layoutModel()->mainViewLayout.set(2);
    wall = zmplatform::make<AVViewController>();
    wall->loadViewIfNeeded();
    auto av = AVService::sharedInstance();
    Mark();
    av->changeVideoStateSignal.sendNext({kRemote, kCamera, 2});
    wall->arrangeVideoView();
    const int64_t index = wall->indexOfVideo(kRemote, kCamera);
    ASSERT_EQ(0, index);
    auto shown = wall->videos[size_t(index)];
    const uint64_t renderId = shown->viewModel()->renderID;
    ASSERT_NE(0u, renderId);
    EXPECT_EQ((std::vector<std::string>{"MultiAVMP StartRecvMedia 20 2 4 " + std::to_string(renderId)}),
              Since({"MultiAVMP StartRecvMedia"}));
    ASSERT_NO_FATAL_FAILURE(Receive(uint32_t(renderId)));

    // The camera runs until the tile shows its last picture.
    double best = 0;
    bool drawn = false;
    for (uint32_t i = 0; i < 150 && !drawn; ++i) {
        codedtest::Bytes frame = stream.Encode(i, i == 0);
        camera.Deliver(frame, codedtest::IsKey(frame));
        zmtest::WaitUntil([&] { loop.RunUntilIdle(); return false; }, std::chrono::milliseconds(40));
        auto view = DrawnView(uint32_t(renderId));
        if (!view) continue;
        const zmplatform::PresentedImage image = view->drawable()->presentedImage();
        if (image.width <= 0 || image.height <= 0 || image.sequence == 0) continue;
        const zmtest::I420Picture drawnPicture = LumaOf(image);
        for (uint32_t f = (i > 3 ? i - 3 : 0); f <= i; ++f) {
            const double psnr =
                zmtest::PsnrY(Scaled(stream.Picture(f), uint32_t(image.width), uint32_t(image.height)), drawnPicture);
            best = std::max(best, psnr);
        }
        drawn = best >= 28.0 && i >= 12;
    }
    EXPECT_GE(best, 28.0) << "the tile shows the participant's camera";
    if (auto view = DrawnView(uint32_t(renderId))) {
        const zmplatform::CGRect bounds = shown->bounds();
        EXPECT_NEAR(bounds.size.width * view->contentScaleFactor(), view->drawable()->presentedImage().width, 1.0)
            << "drawn at the tile's size";
    }

    // The camera closes: the tile goes, the stream stops, an empty tile takes the place.
    Mark();
    const size_t tiles = wall->videos.size();
    av->changeVideoStateSignal.sendNext({kRemote, kCamera, 0});
    wall->arrangeVideoView();
    EXPECT_EQ(-1, wall->indexOfVideo(kRemote, kCamera));
    EXPECT_EQ(tiles, wall->videos.size());
    EXPECT_EQ(0u, wall->videos[0]->viewModel()->userID());
    EXPECT_EQ((std::vector<std::string>{"MultiAVMP StopRecvMedia 20 2 4"}), Since({"MultiAVMP StopRecvMedia"}));
    EXPECT_EQ(nullptr, DrawnView(uint32_t(renderId))) << "the render is gone";
}

}  // namespace
