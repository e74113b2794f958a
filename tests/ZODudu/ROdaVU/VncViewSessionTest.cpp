// The screen-share viewer on a session of its own, end to end: a host shares a picture through
// the fake screen-share server on 127.0.0.1 (real session managers on both sides), the server
// lets viewers in, and each viewer hands the picture to its data sink as even-sized I420 frames.
// The real clock runs: pushes come at the host's pace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "ZODudu/rfb/Encodings.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "tests/ZODudu/ROdaVU/ViewerRig.h"
#include "tests/peers/screenshare/ScreenShareServer.h"
#include "tests/peers/sessionserver/RecordingSessions.h"

namespace {

using namespace viewrig;
using hosttest::HostEvents;
using std::chrono::milliseconds;

const rfb::PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const milliseconds kBound(60000);

class VncViewSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(hostClient.Start());
        ASSERT_TRUE(viewClient.Start());
        // The components release the manager they queried: these references leave each manager
        // to its endpoint.
        hostClient.Manager().NonDelegatingAddRef();
        WBASE_NOTIFY n = hostEvents.Record();
        ASSERT_EQ(host.api->Initialize(Manager(hostClient), &n, nullptr, nullptr), S_OK);
    }
    void TearDown() override {
        host.api->StopHost();
        host.api->Release();
        host.api = nullptr;
        hostClient.Stop();
        viewClient.Stop();
        server.Stop();
    }
    static IUnknown* Manager(zmpeer::SessionEndpoint& e) {
        return reinterpret_cast<IUnknown*>(static_cast<ISessionManager*>(&e.Manager()));
    }
    void StartHost() {
        VNCHostConfig config = SharedScreenConfig();
        ASSERT_EQ(host.api->StartHost(kShare, 4242, 0xABCD, sspeer::ScreenShareServer::kAppId,
                                      server.AddrLink().c_str(), &config),
                  S_OK);
        ASSERT_TRUE(hostEvents.WaitFor(vnchost::kVncHostLoggedIn));
        ASSERT_TRUE(WaitFor([&] { return server.ViewerInSession(); }));
    }
    HRESULT StartViewer(MadeViewer& v, HostEvents& events, FrameSink& sink, uint32_t localId) {
        viewClient.Manager().NonDelegatingAddRef();
        WBASE_NOTIFY n = events.Record();
        EXPECT_EQ(v.api->Initialize(Manager(viewClient), &n), S_OK);
        v.api->SetCustomRender(2, &sink);
        VNCViewConfig_S config;
        return v.api->StartView(kShare, localId, 4242, 0x77, sspeer::ScreenShareServer::kAppId,
                                server.AddrLink().c_str(), &config);
    }
    bool WaitFor(const std::function<bool()>& done) { return zmtest::WaitUntil(done, kBound); }
    // Waits for a frame of the shared picture; its PSNR (luma) against the picture.
    double WaitForPicture(FrameSink& sink, const std::string& png) {
        double psnr = 0;
        WaitFor([&] {
            if (sink.Frames() == 0) return false;
            zmtest::I420Picture last = sink.Last();
            if (last.width != kShareW || last.height != kShareH) return false;
            psnr = zmtest::PsnrY(SharedI420(), last);
            return psnr >= 30;
        });
        WritePng(sink.Last(), png);
        return psnr;
    }

    zmpeer::SessionStack stack;
    sspeer::ScreenShareServer server{stack, rgb888, {rfb::encodingVideo}};
    zmpeer::SessionEndpoint hostClient{stack, [](const zmpeer::SessionEvent&) {}};
    zmpeer::SessionEndpoint viewClient{stack, [](const zmpeer::SessionEvent&) {}};
    HostEvents hostEvents;
    hosttest::MadeHost host;
};

TEST_F(VncViewSession, ViewersShowTheSharedPictureAndSayGoodbyeTwice) {
    StartHost();

    MadeViewer first;
    HostEvents events;
    FrameSink sink;
    ASSERT_EQ(StartViewer(first, events, sink, 7001), S_OK);
    // Logged in as soon as the session exists, before the server answered.
    EXPECT_GE(events.Count(vncview::kVncViewLoggedIn), 1);
    EXPECT_NE(first.impl->SessionId(), 0);

    const double psnr = WaitForPicture(sink, "view_session_first");
    EXPECT_GE(psnr, 30.0);
    const zmtest::I420Picture got = sink.Last();
    EXPECT_EQ(got.bytes.size(), size_t(kShareW) * kShareH * 3 / 2);
    EXPECT_TRUE(events.WaitFor(vncview::kVncViewSizeChanged)) << "the view's place was never reported";
    EXPECT_EQ(events.Count(vncview::kVncViewLoginFailed), 0);
    ASSERT_EQ(server.ViewRequests().size(), 1u);
    {
        const std::string req = server.ViewRequests()[0];
        ASSERT_EQ(req.size(), 32u);
        EXPECT_EQ(std::memcmp(req.data() + 4, &kShare, 16), 0);
        uint32_t ids[3];
        std::memcpy(ids, req.data() + 20, 12);
        EXPECT_EQ(ids[0], 7001u);
        EXPECT_EQ(ids[1], 4242u);
        EXPECT_EQ(ids[2], 0x77u);
    }

    // A late viewer gets the host's handshake from the server and the picture from the next key
    // frame the host sends for it.
    MadeViewer late;
    HostEvents lateEvents;
    FrameSink lateSink;
    ASSERT_EQ(StartViewer(late, lateEvents, lateSink, 7002), S_OK);
    EXPECT_GE(WaitForPicture(lateSink, "view_session_late"), 30.0);
    EXPECT_EQ(server.Viewers(), 2u);

    // StopView: two view goodbyes, then silence.
    ASSERT_EQ(first.api->StopView(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return server.ViewGoodbyes().size() >= 2; }));
    const auto byes = server.ViewGoodbyes();
    ASSERT_EQ(byes.size(), 2u);
    EXPECT_EQ(byes[0], byes[1]);
    ASSERT_EQ(byes[0].size(), 28u);
    EXPECT_EQ(uint8_t(byes[0][0]) | uint8_t(byes[0][1]) << 8, 0x1303);
    EXPECT_EQ(std::memcmp(byes[0].data() + 4, &kShare, 16), 0);
    uint32_t ids[2];
    std::memcpy(ids, byes[0].data() + 20, 8);
    EXPECT_EQ(ids[0], 7001u);
    EXPECT_EQ(ids[1], 4242u);
    EXPECT_EQ(first.impl->SessionId(), 0);
    EXPECT_EQ(events.Count(vncview::kVncViewClosed), 0) << "no event after StopView";
    EXPECT_TRUE(WaitFor([&] { return server.Viewers() == 1; }));
    late.api->StopView();
}

TEST_F(VncViewSession, RefusedViewGivesEvent2AfterTheLogin) {
    server.SetViewReply(5);
    MadeViewer viewer;
    HostEvents events;
    FrameSink sink;
    ASSERT_EQ(StartViewer(viewer, events, sink, 7003), S_OK);
    ASSERT_TRUE(events.WaitFor(vncview::kVncViewLoginFailed));
    const auto all = events.All();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(std::get<0>(all[0]), vncview::kVncViewLoggedIn) << "event 1 comes before the server's answer";
    EXPECT_TRUE(WaitFor([&] { return viewer.impl->SessionId() == 0; })) << "the refused session stays open";
    EXPECT_EQ(sink.Frames(), 0);
    EXPECT_EQ(server.Viewers(), 0u);
}

TEST_F(VncViewSession, BadArgumentsAreRefused) {
    MadeViewer viewer;
    VNCViewConfig_S config;
    // No session manager yet.
    EXPECT_EQ(viewer.api->StartView(kShare, 1, 2, 3, 4, "TCP:127.0.0.1:1", &config), E_POINTER);
    viewClient.Manager().NonDelegatingAddRef();
    ASSERT_EQ(viewer.api->Initialize(Manager(viewClient), nullptr), S_OK);
    EXPECT_EQ(viewer.api->StartView(kShare, 1, 2, 3, 4, nullptr, &config), E_POINTER);
    EXPECT_EQ(viewer.api->StartView(kShare, 1, 2, 3, 4, "TCP:127.0.0.1:1", nullptr), E_POINTER);
    EXPECT_EQ(viewer.api->SetConfig(nullptr), E_POINTER);
    EXPECT_EQ(viewer.api->GetConfig(nullptr), E_POINTER);
    EXPECT_EQ(viewer.api->RegistInnerRenderRawDataCallback(nullptr, nullptr), E_FAIL);
    // Media data before any start.
    const uint8_t packet[6] = {4, 0x13, 0, 0, 1, 0};
    EXPECT_EQ(viewer.api->WriteVncData(packet, 6), E_FAIL);
}

}  // namespace

namespace {

// The session layer may announce an event after CloseSession has returned (it calls out once it
// has left its locks, on its own thread). Such a late announcement for a viewer that has been
// destroyed in the meantime must be dropped, not handed to the freed viewer.
TEST(VncViewLateAnnouncement, AnAnnouncementAfterTheViewerIsGoneIsDropped) {
    zmpeer::RecordingSessions sessions;

    WBASE_NOTIFY control{};
    {
        MadeViewer viewer;
        ASSERT_EQ(viewer.api->Initialize(&sessions, nullptr), S_OK);
        VNCViewConfig_S config;
        ASSERT_EQ(viewer.api->StartView(_GUID{}, 1, 2, 3, 4, "TCP:127.0.0.1:1", &config), S_OK);
        ASSERT_EQ(sessions.Notifies().size(), 1u);
        control = sessions.Notifies().front();
        ASSERT_EQ(control.nNotifyMode, WBASE_NOTIFYMODE_CALLBACK);
        ASSERT_NE(control.pCallback, nullptr);
        // While the viewer lives its announcements are taken.
        EXPECT_EQ(control.pCallback(control.nMsgID, SESSION_EVENT_DATA, 1, 0, control.dwUserData), 1);
        EXPECT_EQ(viewer.api->StopView(), S_OK);
    }
    // The viewer closed its session and is gone: a late announcement finds nobody.
    EXPECT_EQ(control.pCallback(control.nMsgID, SESSION_EVENT_DATA, 1, 0, control.dwUserData), 0);
}

}  // namespace
