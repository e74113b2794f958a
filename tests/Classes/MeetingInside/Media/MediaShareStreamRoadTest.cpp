// The media-share screen fed by a real media stream, on the whole room road: the core started by
// the app's data-container adaptor and taken into the fake room over real sessions on 127.0.0.1,
// the room's media-share state reaching the in-meeting hub as in the app, and the screen given
// each state the hub hands on (as the data area's media-share block gives it). The sharer's media
// sender publishes x264 frames of a moving test picture on the fake media server; the screen adds
// its render to the real remote render manager and asks the media processor (the room's fake one
// records the ask) to receive the share; a media receiver for that ask subscribes on the server,
// and what it gets is decoded into the render and drawn through the platform renderer (Mesa's
// software rasteriser) in the screen's render view. The picture read back must be the one sent.
#include <gtest/gtest.h>

#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/Media/mediaShareViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/NetworkSettings.h"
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
#include "platform/MainLoop.h"
#include "support/FakeConfigCenter.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RoomEntry.h"
#include "tests/Adaptor/MeetingCoreAdaptor/StartedContainer.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

const ComponentTemplate g_ComponentTemplates_ShareRoadRender[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &av_device::CVideoRenderManager::CreateInstance},
};
const int32_t g_cComponentTemplates_ShareRoadRender = 1;
ZM_IMPLEMENT_COMPONENT_MODULE(ShareRoadRender, nullptr, nullptr)

namespace {

using namespace wmultiavmp;
constexpr uint32_t kBoundMs = 20000;
constexpr uint32_t kSharer = 2002;
constexpr uint8_t kVideoShareId = 3;
constexpr uint32_t kW = 160, kH = 120;
constexpr uint32_t kCheckCode = 77;

// The room's word that a user's media share changed (6609), from the sharer itself.
std::string MediaShare(uint32_t user, int audio, int video, int state) {
    return "<cmd id=\"6609\"><SrcUserID val=\"" + std::to_string(user) + "\" /><UserID val=\"" + std::to_string(user) +
           "\" /><AudioShareID val=\"" + std::to_string(audio) + "\" /><VideoShareID val=\"" +
           std::to_string(video) + "\" /><MediaShareState val=\"" + std::to_string(state) + "\" /></cmd>";
}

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

// The picture scaled to another size (bilinear), as a view of that size shows it.
zmtest::I420Picture Scaled(zmtest::I420Picture picture, uint32_t width, uint32_t height) {
    zmtest::I420Picture out = zmtest::MakeI420(width, height);
    libyuv::I420Scale(picture.Y(), int(picture.width), picture.U(), int(picture.ChromaWidth()), picture.V(),
                      int(picture.ChromaWidth()), int(picture.width), int(picture.height), out.Y(), int(width), out.U(),
                      int(out.ChromaWidth()), out.V(), int(out.ChromaWidth()), int(width), int(height),
                      libyuv::kFilterBilinear);
    return out;
}

bool IsDescendant(zmplatform::UIView* view, zmplatform::UIView* ancestor) {
    for (zmplatform::UIView* v = view; v != nullptr; v = v->superview())
        if (v == ancestor) return true;
    return false;
}

class MediaShareStreamRoad : public ::testing::Test {
protected:
    void SetUp() override {
        zmtest::g_startedContainerFolders->bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
        a.setStr_localDirPath(zmtest::g_startedContainerFolders->data->str() + "/");
        ASSERT_TRUE(a.initDataContainer());
        ASSERT_TRUE(sides.AdoptStartedContainer());
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        // The real remote render manager in place of the fake one: the screen's video is drawn.
        ASSERT_EQ(S_OK, FWRegisterComponentModule(ZMDll_ShareRoadRender));
        ASSERT_TRUE(servers.Start(sides, false));
        // The local user's role may see others' media shares.
        servers.room->SetReplies(6501, {zmpeer::kRoomLoginReply,
                                        "<cmd id=\"6631\"><Role><RoleCode val=\"chair\"/><Permissions>"
                                        "<Chat val=\"1\"/><Mediashare val=\"1\"/></Permissions></Role><RoleEnd/></cmd>"});
        zmpeer::CacheRoomLogin(c, sides.Link(0));
        UsersService::destroy();
        ZMNetworking::shareInstance()->networkSettingReceive.set(true);

        // The media side: the fake media server and the client's session stack.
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
        ASSERT_TRUE(stream.Open());
    }
    void TearDown() override {
        feed.dispose();
        receiver.reset();
        sender.reset();
        screen.reset();
        loop.RunUntilIdle();
        CSessionExecutorCenter::GetInstance().Destroy();
        client.Stop();
        server.Stop();
        AVQosRelease();
        global.ClearAllSyncTime();
        RolePermissionManager::shared().reset();
        UsersService::destroy();
        MeetingRoomService::destroy();
        room.reset();
        loop.RunUntilIdle();
        zmpeer::EndRoad(sides, servers, &loop);
    }

    // Into the room, the meeting started by an adaptor whose callback is the in-meeting hub (as
    // the room service's own is); the room server's session of the meeting.
    void EnterMeeting(uint16_t* session) {
        ASSERT_TRUE(adaptortest::StartUpIntoTheRoom(loop, kBoundMs));
        std::shared_ptr<MeetingRoomService> service = MeetingRoomService::shareInstance();
        room->initWithUICallback(meetingInsideManager::shared());
        service->setAdaptor_MeetingRoomState(room);
        room->startMeetingRoom();
        ASSERT_TRUE(loop.RunUntil([&] { return Heard(6517); }, kBoundMs));
        ASSERT_FALSE(servers.room->Sessions().empty());
        *session = servers.room->Sessions().back();
        RolePermissionManager::shared().reset();
        ASSERT_NE(nullptr, RolePermissionManager::shared().shareHelper());
        ASSERT_TRUE(RolePermissionManager::shared().shareHelper()->meidaShareOther());
        ASSERT_NE(nullptr, c.GetRemoteVideoRenderManager());
        ASSERT_NE(nullptr, dynamic_cast<av_device::CVideoRenderManager*>(c.GetRemoteVideoRenderManager()))
            << "the real render manager";
        global.m_pVideoRenderManager = c.GetRemoteVideoRenderManager();
    }
    bool Heard(uint16_t id) {
        for (const auto& r : servers.room->Requests())
            if (r.id == id) return true;
        return false;
    }
    // The screen, laid out at the stream's size, given every media-share state the hub hands on.
    void OpenScreen() {
        screen = mediaShareViewController::create();
        screen->view()->setFrame(zmplatform::CGRect{{0, 0}, {double(kW), double(kH)}});
        screen->view()->layoutIfNeeded();
        std::weak_ptr<mediaShareViewController> weak = screen;
        feed = meetingInsideManager::instance().signalMediaShare.signal().subscribe(
            [weak](const std::shared_ptr<insideOnMediaShareState>& e) {
                auto s = weak.lock();
                if (s && e) s->OnUserMediaShareWithDwStateUserID(e->dwStateUserID, e->bAudioShareID, e->bVideoShareID,
                                                                e->bMediaShareState);
            });
    }
    // The sharer's media-share video on the server (UDP, TLV logins).
    void Publish() {
        sender = std::make_unique<CMediaSender>(SESSIONTYPE_1);
        sender->SetGlobalInterface(&global);
        sender->SetClientVersion(true);
        sender->m_mediaType = MEDIA_TYPE_VIDEO;
        sender->m_mediaId = std::to_string(kVideoShareId);
        sender->m_srcUserId = std::to_string(kSharer);
        sender->SetStreamServerInfo("share-2002-3", "token", "client", server.AddrLink("UDP"), true);
        sender->m_channelCheckCode = kCheckCode;
        sender->InitVideo(&source);
        ASSERT_TRUE(sender->Start(zmpeer::MediaServer::kAppId, server.AddrLink("UDP").c_str(), 0));
    }
    // What the media processor does for the screen's ask: a receiver of the share into its render.
    void Receive(uint32_t renderId) {
        receiver = std::make_unique<CMediaReceiver>(SESSIONTYPE_1);
        receiver->SetGlobalInterface(&global);
        receiver->SetClientVersion(true);
        receiver->m_mediaType = MEDIA_TYPE_VIDEO;
        receiver->m_mediaId = std::to_string(kVideoShareId);
        receiver->m_srcUserId = std::to_string(kSharer);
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
    // The render's view, once the render made it.
    std::shared_ptr<wvideo::VideoRenderEx> DrawnView(uint32_t renderId) {
        auto* manager = dynamic_cast<av_device::CVideoRenderManager*>(c.GetRemoteVideoRenderManager());
        if (!manager) return nullptr;
        auto w = manager->RenderProxies().FindRender(renderId);
        auto* proxy = w ? w->Proxy().get() : nullptr;
        auto* renderer = proxy ? dynamic_cast<wvideo::CVideoRenderIOS*>(proxy->Renderer()) : nullptr;
        return renderer ? wvideo::IOSRenderView_View(renderer->View()) : nullptr;
    }
    // The media processor's asks since the test began, as "user type id sink".
    std::vector<std::string> Asks(const std::string& call) {
        std::vector<std::string> out;
        const std::string prefix = "MultiAVMP " + call + " ";
        for (const std::string& line : fakeav::Order())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }

    coretest::CapturedDesktopLog log;
    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    zmpeer::ContainerSides sides;
    CConfDataContainer& c = sides.c;
    zmpeer::RoomServers servers;
    zmplatform::MainLoop loop;
    std::shared_ptr<MeetingRoomStateAdaptor> room = std::make_shared<MeetingRoomStateAdaptor>();

    zmpeer::SessionStack stack;
    zmpeer::MediaServer server{stack, 61};
    zmpeer::SessionEndpoint client{stack, [](const zmpeer::SessionEvent&) {}};
    CGlobalInterface global;
    mediatest::ZbpAvFake zbpAv;
    zmtest::FakeConfigCenter config;
    fakeav::FakeVideoEncSource source;
    codedtest::Stream stream{kW, kH};
    std::unique_ptr<CMediaSender> sender;
    std::unique_ptr<CMediaReceiver> receiver;
    std::shared_ptr<mediaShareViewController> screen;
    zmplatform::rx::Disposable feed;
};

TEST_F(MediaShareStreamRoad, TheSharedClipIsDrawnInTheScreenUntilTheShareEnds) {
    uint16_t session = 0;
    ASSERT_NO_FATAL_FAILURE(EnterMeeting(&session));
    ASSERT_TRUE(servers.room->Push(session, zmpeer::UserEnters(kSharer, "bob")));
    auto users = a.userMgr();
    RoomUserInfoObj bob;
    ASSERT_TRUE(loop.RunUntil([&] { return users->getUser(kSharer, &bob); }, kBoundMs));
    ASSERT_NO_FATAL_FAILURE(Publish());
    ASSERT_NO_FATAL_FAILURE(OpenScreen());

    // The room announces the share (video only): the screen asks to receive it into its render.
    ASSERT_TRUE(servers.room->Push(session, MediaShare(kSharer, 0, kVideoShareId, 1)));
    ASSERT_TRUE(loop.RunUntil([&] { return !Asks("StartRecvMedia").empty(); }, kBoundMs));
    const uint32_t renderId = uint32_t(screen->mediaAdaptor().nVideoRenderID());
    ASSERT_NE(0u, renderId);
    EXPECT_EQ((std::vector<std::string>{std::to_string(kSharer) + " 2 " + std::to_string(kVideoShareId) + " " +
                                        std::to_string(renderId)}),
              Asks("StartRecvMedia"));
    EXPECT_TRUE(screen->isStart());
    EXPECT_EQ(screen->mediaSharingView(), screen->noVideoView()->superview()) << "the placeholder until a picture";
    ASSERT_NO_FATAL_FAILURE(Receive(renderId));

    // The clip plays until the render view has shown a dozen frames; each picture read back is
    // matched against the last frames sent, at the view's size.
    double best = 0;
    int matched = 0;
    uint64_t lastSequence = 0;
    for (uint32_t i = 0; i < 200 && matched < 12; ++i) {
        codedtest::Bytes frame = stream.Encode(i, i == 0);
        ASSERT_FALSE(frame.empty());
        source.Deliver(frame, codedtest::IsKey(frame));
        zmtest::WaitUntil([&] { loop.RunUntilIdle(); return false; }, std::chrono::milliseconds(40));
        auto view = DrawnView(renderId);
        if (!view) continue;
        const zmplatform::PresentedImage image = view->drawable()->presentedImage();
        if (image.width <= 0 || image.height <= 0 || image.sequence == lastSequence) continue;
        lastSequence = image.sequence;
        const zmtest::I420Picture drawn = LumaOf(image);
        double psnr = 0;
        for (uint32_t f = (i > 4 ? i - 4 : 0); f <= i; ++f)
            psnr = std::max(psnr, zmtest::PsnrY(Scaled(stream.Picture(f), uint32_t(image.width),
                                                       uint32_t(image.height)), drawn));
        best = std::max(best, psnr);
        if (psnr >= 28.0) ++matched;
    }
    EXPECT_GE(matched, 12) << "the screen keeps showing the clip (best " << best << " dB)";
    auto view = DrawnView(renderId);
    ASSERT_TRUE(view);
    EXPECT_TRUE(IsDescendant(view.get(), screen->mediaSharingView())) << "drawn in the screen's render view";
    EXPECT_NEAR(screen->mediaSharingView()->bounds().size.width * view->contentScaleFactor(),
                view->drawable()->presentedImage().width, 1.0)
        << "at the render view's size";
    // The first picture took the placeholder and the busy overlay away.
    EXPECT_EQ(nullptr, screen->noVideoView()->superview());
    EXPECT_FALSE(screen->hud() && screen->hud()->isShowing());

    // The room ends the share: the screen stops receiving and its render goes.
    ASSERT_TRUE(servers.room->Push(session, MediaShare(kSharer, 0, 0, 0)));
    ASSERT_TRUE(loop.RunUntil([&] { return !Asks("StopRecvMedia").empty(); }, kBoundMs));
    EXPECT_EQ((std::vector<std::string>{std::to_string(kSharer) + " 2 " + std::to_string(kVideoShareId)}),
              Asks("StopRecvMedia"));
    EXPECT_FALSE(screen->isStart());
    EXPECT_EQ(nullptr, DrawnView(renderId)) << "the render is gone";
    EXPECT_EQ(screen->mediaSharingView(), screen->noVideoView()->superview()) << "the placeholder again";
}

}  // namespace
