// The screen-share screen over the fake screen-share components: when the viewer starts, stops and
// restarts (receive-data, viewer events, the session signal, the app's active state, the back-off
// of failures), the host's start with the sharer right, its configuration and the angle of the
// frames, the zoom, and the sharing overlay's geometry, picture and button.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "meetingcore/core/ConfStates.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingRoomFixture.h"
#include "platform/uikit/UIApplication.h"
#include "tests/Classes/MeetingInside/VNC/VncScreenFixture.h"

namespace {

using vnctest::Lines;
using zmplatform::CGPoint;
using zmplatform::CGRect;
using zmplatform::CGSize;

class VncViewerTest : public vnctest::VncScreenFixture {};

TEST_F(VncViewerTest, StartNeedsAHostAndDoesNothingWhileShowing) {
    screen->startVncView();
    EXPECT_TRUE(ViewerCalls().empty()) << "no host id";
    EXPECT_FALSE(screen->isStartVnc());
    EXPECT_FALSE(BusyOverlayShown());

    screen->dwVncHostUserId = 20;
    screen->startVncView();
    EXPECT_EQ(Lines{"start"}, ViewerCalls());
    EXPECT_TRUE(screen->isStartVnc());
    EXPECT_TRUE(BusyOverlayShown());
    EXPECT_FALSE(DefaultPictureShown());
    EXPECT_EQ(1u, fakeav::Calls("VncViewMP", 0, "StartView 0 7 20 0 0  100").size()) << "zoom 100 for user 20";

    Event(1);
    EXPECT_TRUE(screen->screenSharing());
    EXPECT_FALSE(BusyOverlayShown()) << "event 1 removes the busy overlay";
    screen->startVncView();
    EXPECT_TRUE(ViewerCalls().empty()) << "showing already";

    screen->stopVncView();
    EXPECT_EQ(Lines{"stop"}, ViewerCalls());
    EXPECT_FALSE(screen->isStartVnc());
    EXPECT_FALSE(screen->screenSharing());
    EXPECT_TRUE(DefaultPictureShown());
}

TEST_F(VncViewerTest, ReceiveDataPausesTheViewerAndResumesIt) {
    screen->dwVncHostUserId = 20;
    screen->startVncView();
    Event(1);
    Mark();

    ReceiveData(false);
    EXPECT_EQ(Lines{"stop"}, ViewerCalls());
    EXPECT_TRUE(DefaultPictureShown());
    EXPECT_TRUE(screen->isStartVnc()) << "still wanted";
    EXPECT_FALSE(screen->screenSharing());
    EXPECT_FALSE(screen->isCanReconnect());

    ReceiveData(true);
    EXPECT_EQ(Lines{"start"}, ViewerCalls());
    EXPECT_TRUE(BusyOverlayShown());
    EXPECT_FALSE(DefaultPictureShown());

    // A viewer that was not wanted stays off.
    screen->stopVncView();
    Mark();
    ReceiveData(false);
    ReceiveData(true);
    EXPECT_TRUE(ViewerCalls().empty());
}

TEST_F(VncViewerTest, ViewerEventsAndTheirRestarts) {
    const struct {
        const char* what;
        int32_t event;
        bool allowed;     // receiving allowed
        bool localHost;   // the local host runs
        Lines now;        // at once
        Lines later;      // after the first delay
        bool sharing;     // screenSharing after
    } cases[] = {
        {"shown", 1, true, false, {}, {}, true},
        {"size report", 5, true, false, {}, {}, false},
        {"login failed", 2, true, false, {}, {"stop", "start"}, false},
        {"session closed", 3, true, false, {}, {"stop", "start"}, false},
        {"re-established", 6, true, false, {}, {"stop", "start"}, false},
        {"session closed while receiving is paused", 3, false, false, {}, {}, false},
        {"while the local host runs", 3, true, true, {}, {}, false},
        {"shown while the local host runs", 1, true, true, {}, {}, false},
        {"unknown event 7", 7, true, false, {}, {}, false},
        {"unknown event 0", 0, true, false, {}, {}, false},
        {"shown after the viewer was stopped", 1, true, false, {}, {}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Place();
        screen->dwVncHostUserId = 20;
        screen->startVncView();
        if (!k.allowed) {
            ReceiveData(false);  // paused: wanted, no viewer
            ASSERT_TRUE(screen->isStartVnc());
        }
        if (k.localHost) screen->userVNCState(2);
        if (std::string(k.what) == "shown after the viewer was stopped") screen->stopVncView();
        Mark();
        // As the adaptor hands it over on the main loop (a paused screen has no viewer to send one).
        screen->onVNCCallBack(CGSize{}, CGSize{}, k.event);
        runUntilIdle();
        EXPECT_EQ(k.now, ViewerCalls());
        advance(VNCViewController::kFirstRetryMs);
        EXPECT_EQ(k.later, ViewerCalls());
        EXPECT_EQ(k.sharing, screen->screenSharing());
        if (k.localHost) screen->userVNCState(0);
        screen->stopVncView();
        ReceiveData(true);
    }
}

TEST_F(VncViewerTest, RepeatedFailuresWaitLongerUpToTheLastDelayAndAShownShareResetsIt) {
    screen->dwVncHostUserId = 20;
    screen->startVncView();
    Mark();
    for (uint32_t delay : {1000u, 2000u, 4000u, 8000u, 16000u, 16000u}) {
        SCOPED_TRACE(delay);
        Event(3);
        advance(delay - 1);
        EXPECT_TRUE(ViewerCalls().empty()) << "not before the delay";
        advance(1);
        EXPECT_EQ((Lines{"stop", "start"}), ViewerCalls());
    }
    // A flood of failures while one restart waits makes one restart.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(fakeav::RunVncViewEvent(2, 0, 0));
    runUntilIdle();
    advance(VNCViewController::kLastRetryMs);
    EXPECT_EQ((Lines{"stop", "start"}), ViewerCalls());

    Event(1);
    EXPECT_EQ(VNCViewController::kFirstRetryMs, screen->retryDelayMs());
    // A failure the viewer recovered from by itself: the restart that waited is not made.
    Event(3);
    Event(1);
    advance(VNCViewController::kLastRetryMs);
    EXPECT_TRUE(ViewerCalls().empty());
    EXPECT_TRUE(screen->screenSharing());
    // A stop cancels the restart that waits.
    Event(3);
    screen->stopVncView();
    Mark();
    advance(VNCViewController::kLastRetryMs);
    EXPECT_TRUE(ViewerCalls().empty());
}

TEST_F(VncViewerTest, AReconnectedSessionRestartsTheViewerWheneverAHostIsSet) {
    auto& hub = meetingInsideManager::instance();
    hub.signalSession.sendNext(1);
    EXPECT_TRUE(ViewerCalls().empty()) << "no host id";
    screen->dwVncHostUserId = 20;
    for (int32_t value : {0, -1}) hub.signalSession.sendNext(value);
    EXPECT_TRUE(ViewerCalls().empty());
    hub.signalSession.sendNext(1);
    EXPECT_EQ((Lines{"start"}), ViewerCalls()) << "also when no viewer ran before";
    Event(1);
    hub.signalSession.sendNext(1);
    EXPECT_EQ((Lines{"stop", "start"}), ViewerCalls()) << "and while showing";
    EXPECT_FALSE(screen->screenSharing());
}

TEST_F(VncViewerTest, AnInactiveAppStartsTheViewerAtTheNextReceiveData) {
    auto flags = AppDelegateFlags::shared();
    flags->isAppActived = false;
    zmplatform::NotificationCenter::defaultCenter().post(zmplatform::UIApplicationWillResignActiveNotification);
    runUntilIdle();
    screen->dwVncHostUserId = 20;
    screen->startVncView();
    EXPECT_TRUE(ViewerCalls().empty());
    EXPECT_TRUE(screen->isStartVnc());
    EXPECT_TRUE(BusyOverlayShown());

    flags->isAppActived = true;
    zmplatform::NotificationCenter::defaultCenter().post(zmplatform::UIApplicationDidBecomeActiveNotification);
    runUntilIdle();
    EXPECT_EQ(Lines{"start"}, ViewerCalls());
}

// A screen that goes stops what it runs; the screen loaded before it hears its viewer again.
TEST_F(VncViewerTest, AScreenThatGoesStopsItsViewerAndHandsTheNoticesBack) {
    auto earlier = screen;
    Place();  // a second screen, loaded last
    auto later = screen;
    later->dwVncHostUserId = 21;
    later->startVncView();
    later->onUserVNCAudioStateWithDwStateUserID(21, 4);
    ASSERT_TRUE(BusyOverlayShown());
    Mark();
    later->view()->removeFromSuperview();
    screen.reset();
    later.reset();
    EXPECT_EQ(1u, fakeav::Order("MultiAVMP StopRecvMedia 21 1 253").size()) << "its viewer stopped";
    EXPECT_EQ(1u, fakeav::Order("MultiAVMP StopRecvMedia 21 1 4").size()) << "and its sound";
    EXPECT_EQ(nullptr, ZMAppHUD::hud() ? ZMAppHUD::hud()->superview() : nullptr) << "no busy overlay left behind";

    screen = earlier;
    screen->dwVncHostUserId = 20;
    screen->startVncView();
    Event(1);
    EXPECT_TRUE(screen->screenSharing()) << "the earlier screen's viewer is heard";
}

TEST_F(VncViewerTest, TheSharedSoundFollowsItsShareId) {
    screen->onUserVNCAudioStateWithDwStateUserID(20, 3);
    EXPECT_EQ(3u, screen->vncViewMPAdaptor()->int_AudioShareID());
    screen->onUserVNCAudioStateWithDwStateUserID(20, 0);
    EXPECT_EQ(0u, screen->vncViewMPAdaptor()->int_AudioShareID());
}

// ---- host ----

class VncHostScreenTest : public vnctest::VncScreenFixture {
protected:
    std::vector<uint8_t> frame = std::vector<uint8_t>(64, 0x41);
    std::string LastHostConfig() {
        const Lines set = fakeav::Order("VncHostMP SetConfig");
        return set.empty() ? "" : set.back();
    }
    size_t HostConfigs() { return fakeav::Order("VncHostMP SetConfig").size(); }
    // The extension's end of the link, once the link holds it (null when it never does).
    std::unique_ptr<zmtest::RawConn> ConnectExtension() {
        auto extension = zmtest::RawConn::Connect(link->listeningPort());
        if (!extension || !zmtest::WaitUntil([&] { return link->connectionCount() == 1; })) return nullptr;
        return extension;
    }
    static std::string Size(const std::shared_ptr<VncHostConfigObj>& c) {
        return c ? std::to_string(int(c->rcShare.size.width)) + "x" + std::to_string(int(c->rcShare.size.height)) : "none";
    }
};

TEST_F(VncHostScreenTest, ARefusedRightLeavesTheHostOffAndTwoStartsMakeOneHost) {
    grantRights = false;
    screen->userVNCState(2);
    EXPECT_EQ(Lines{"1 4 7"}, requests) << "the sharer right for the local user";
    EXPECT_FALSE(screen->isLocalShareScreen());
    EXPECT_TRUE(fakeav::Journals("VncHostMP").empty());
    EXPECT_FALSE(screen->shareScreeningView()->isHidden()) << "the overlay shows while asking";

    grantRights = true;
    requests.clear();
    screen->userVNCState(2);
    screen->userVNCState(2);
    EXPECT_EQ((Lines{"1 4 7", "4 1 7"}), requests) << "one request chain (the layout is held)";
    EXPECT_TRUE(screen->isLocalShareScreen());
    EXPECT_EQ(1u, fakeav::Order("VncHostMP Initialize").size()) << "one host";

    // A grant that comes after the sharing stopped starts nothing.
    screen->userVNCState(0);
    answerRights = false;
    screen->userVNCState(2);
    screen->userVNCState(0);
    RolePermissionManager::shared().OnOperateRightsWithResult(0, [] {
        auto a = std::make_shared<OperateRightsDataObj>();
        a->operate = 1;
        a->rights = 4;
        return a;
    }());
    EXPECT_FALSE(screen->isLocalShareScreen());
    EXPECT_EQ(1u, fakeav::Order("VncHostMP Initialize").size());
}

TEST_F(VncHostScreenTest, TheConfigurationFollowsTheRoomsOrientation) {
    const struct {
        bool landscape;
        const char* size;
    } cases[] = {{false, "720x1280"}, {true, "1280x720"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        room->setIsLandscape(k.landscape);
        screen->userVNCState(2);
        ASSERT_TRUE(screen->isLocalShareScreen());
        const auto config = screen->vncHostConfig();
        ASSERT_NE(nullptr, config);
        EXPECT_EQ(k.size, Size(config));
        EXPECT_EQ(4, config->nShareMode);
        EXPECT_EQ(0, config->dwSharedProcessID);
        EXPECT_EQ(nullptr, config->hSharedWnd);
        EXPECT_EQ(0, config->nQualityBias);
        const bool yes[] = {config->bAcceptKeyboardEvent, config->bAcceptPointerEvent, config->bAcceptClipboard,
                            config->bUseCaptureBlt,      config->bUseCopyRect,        config->bPollConsoleWindows,
                            config->bSupportsLocalCursor, config->bSupportsDesktopResize};
        const bool no[] = {config->bSendClipboard, config->bDisableLocalInputs, config->bRemoveWallpaper,
                           config->bRemovePattern, config->bDisableEffects,     config->bUseMirrorDriver};
        for (bool b : yes) EXPECT_TRUE(b);
        for (bool b : no) EXPECT_FALSE(b);
        EXPECT_EQ(std::string("VncHostMP SetConfig 4 0 0 ") + (k.landscape ? "1280 720" : "720 1280") + " 0 none",
                  LastHostConfig());
        EXPECT_EQ(uint64_t{kLocal}, screen->dwVncHostUserId);
        EXPECT_FALSE(screen->shareScreeningView()->isHidden());
        EXPECT_TRUE(screen->contentView()->isHidden());

        screen->userVNCState(0);
        EXPECT_FALSE(screen->isLocalShareScreen());
        EXPECT_EQ(nullptr, screen->vncHostConfig());
        EXPECT_TRUE(screen->shareScreeningView()->isHidden());
        EXPECT_EQ(uint64_t{kLocal}, screen->dwVncHostUserId) << "kept";
    }
}

TEST_F(VncHostScreenTest, FramesTurnTheShareFrameByTheirAngle) {
    screen->writeRawH264(frame, 0);
    EXPECT_EQ(0u, fakeav::ReceivedH264().frames) << "no host yet";
    room->setIsLandscape(true);
    screen->userVNCState(2);
    const size_t configs = HostConfigs();

    // Each frame: angle, then the share frame and whether it reached the host's configuration.
    const struct {
        int angle;
        const char* size;
        bool reconfigured;
        bool written;
    } frames[] = {
        {0, "1280x720", false, true},  // the stored angle starts at 0: the landscape size stays
        {90, "1280x720", true, true},  {90, "1280x720", false, true}, {180, "720x1280", true, true},
        {45, "720x1280", false, false}, {-90, "720x1280", false, false}, {360, "720x1280", false, false},
        {270, "1280x720", true, true},
    };
    size_t expectConfigs = configs;
    uint64_t expectFrames = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.angle);
        screen->writeRawH264(frame, f.angle);
        expectConfigs += f.reconfigured ? 1 : 0;
        expectFrames += f.written ? 1 : 0;
        EXPECT_EQ(f.size, Size(screen->vncHostConfig()));
        EXPECT_EQ(expectConfigs, HostConfigs());
        EXPECT_EQ(expectFrames, fakeav::ReceivedH264().frames);
    }
    EXPECT_EQ(270, screen->currentAngle());

    // After the stop the angle stays: a new session in portrait changes the frame only for another angle.
    screen->userVNCState(0);
    EXPECT_EQ(270, screen->currentAngle());
    room->setIsLandscape(false);
    screen->userVNCState(2);
    screen->writeRawH264(frame, 270);
    EXPECT_EQ("720x1280", Size(screen->vncHostConfig()));
    screen->writeRawH264(frame, 0);
    EXPECT_EQ("720x1280", Size(screen->vncHostConfig()));
    EXPECT_EQ(0, screen->currentAngle());
}

// The room hears the local user's sharer state: 2 when the host runs, 0 when it stops; the
// room's messages are read back from the main session.
TEST_F(VncHostScreenTest, TheRoomIsToldTheSharerStateTwoThenZero) {
    constexpr uint16_t kRoom = 31;
    adaptortest::StatedSessions sessions;
    sessions.AddSession(kRoom);
    sessions.SetState(kRoom, 1);
    ISessionManager2* old = c.GetSessionManager();
    c.SetSessionManager(&sessions);
    ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
    c.GetMsgProcessor().SetSessionID(kRoom);
    c.SetMainSessionID(kRoom);
    auto adaptor = room->adaptor_MeetingRoomState();
    ASSERT_NE(nullptr, adaptor);
    adaptor->startMeetingRoom();
    sessions.Clear();

    screen->userVNCState(2);
    screen->userVNCState(2);  // one host: the room is told once
    screen->userVNCState(0);
    std::vector<std::string> states;
    for (const auto& frame : sessions.Frames()) {
        const adaptortest::RoomMsg m = adaptortest::DecodeRoomMsg(zmtest::RecordingSessionManager::Text(frame));
        if (m.id != 6509) continue;
        TiXmlDocument doc;
        doc.Parse(m.text.c_str());
        const TiXmlElement* state = doc.RootElement() ? doc.RootElement()->FirstChildElement("VNCState") : nullptr;
        const TiXmlElement* user = doc.RootElement() ? doc.RootElement()->FirstChildElement("UserID") : nullptr;
        states.push_back(std::string(user && user->Attribute("val") ? user->Attribute("val") : "?") + ":" +
                         (state && state->Attribute("val") ? state->Attribute("val") : "?"));
    }
    EXPECT_EQ((Lines{"7:2", "7:0"}), states);

    static_cast<MainRoomConfState*>(c.GetStateController()->getStateObj(ConfState_MainRoom))->ExitMainMeetingRoom();
    c.SetMainSessionID(0);
    c.SetSessionManager(old);
    c.GetMsgProcessor().Init(old);
}

// The host's rate request goes back to the extension over the link: the rate and the
// quantiser, both 64-bit little-endian, no header.
TEST_F(VncHostScreenTest, TheHostsRateRequestReachesTheExtension) {
    screen->userVNCState(2);
    ASSERT_TRUE(screen->isLocalShareScreen());

    auto extension = ConnectExtension();
    ASSERT_NE(nullptr, extension);
    ASSERT_TRUE(fakeav::RunVncHostEvent(8, 12, -3));
    const auto got = extension->ReadExact(16);
    ASSERT_TRUE(got.has_value());
    const std::string expected = std::string("\x0c\0\0\0\0\0\0\0", 8) + std::string("\xfd\xff\xff\xff\xff\xff\xff\xff", 8);
    EXPECT_EQ(expected, *got);
}

// A host stop waits for the host's thread, and runs on the link's queue; a rate request that
// thread reports meanwhile must not wait for that queue, or neither ever ends.
TEST_F(VncHostScreenTest, ARateRequestWhileTheLinksQueueWaitsForTheHostsThreadEnds) {
    screen->userVNCState(2);
    ASSERT_TRUE(screen->isLocalShareScreen());
    auto extension = ConnectExtension();
    ASSERT_NE(nullptr, extension);
    std::atomic<bool> ended{false};
    // The queue's block waits for the reporting thread to end, as the host's stop does.
    std::thread stop([&] {
        link->performOnQueue([] { fakeav::RunVncHostEvent(8, 12, 5); });
        ended = true;
    });
    const bool ok = zmtest::WaitUntil([&] { return ended.load(); }, std::chrono::seconds(10));
    if (!ok) {
        stop.detach();  // deadlocked: nothing can end it
        FAIL() << "the link's queue and the host's thread wait for each other";
    }
    stop.join();
    const auto got = extension->ReadExact(16);
    ASSERT_TRUE(got.has_value()) << "the request still reaches the extension";
    EXPECT_EQ(std::string("\x0c\0\0\0\0\0\0\0\x05\0\0\0\0\0\0\0", 16), *got);
}

// Frames keep coming from the link while the user starts and stops sharing: each meets a running
// host with its configuration, or none, never one being made or dropped.
TEST_F(VncHostScreenTest, FramesRacingHostStartsAndStopsMeetAWholeConfigurationOrNone) {
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread frames([&] {
        // The link's thread: the frames alternate between two angles.
        for (int i = 0; !stop.load() && i < 100000; ++i) {
            link->performOnQueue([&] { screen->writeRawH264(frame, i % 2 == 0 ? 0 : 90); });
            written.fetch_add(1);
        }
    });
    for (int round = 0; round < 20; ++round) {
        screen->userVNCState(2);
        ASSERT_TRUE(screen->isLocalShareScreen());
        const auto config = screen->vncHostConfig();
        ASSERT_NE(nullptr, config);
        EXPECT_EQ(4, config->nShareMode);
        screen->userVNCState(0);
        EXPECT_EQ(nullptr, screen->vncHostConfig());
    }
    ASSERT_TRUE(zmtest::WaitUntil([&] { return written.load() > 0; }));
    stop = true;
    frames.join();
    EXPECT_LE(fakeav::ReceivedH264().frames, uint64_t(written.load()));
}

TEST_F(VncHostScreenTest, AScreenThatGoesWhileSharingStopsItsHost) {
    screen->userVNCState(2);
    ASSERT_TRUE(screen->isLocalShareScreen());
    screen->view()->removeFromSuperview();
    screen.reset();
    EXPECT_EQ(1u, fakeav::Order("VncHostMP StopHost").size());
    EXPECT_EQ(nullptr, c.GetVncHost());
}

// The host's thread holds the host's delegate, the screen, while it reports a rate request. A
// screen the data area lets go meanwhile ends on the main loop once that thread lets go, not on
// the host's thread (where its end would stop the host and wait for that very thread); the
// request still reaches the link.
TEST_F(VncHostScreenTest, AScreenLetGoDuringARateRequestEndsOnTheMainLoop) {
    screen->userVNCState(2);
    ASSERT_TRUE(screen->isLocalShareScreen());
    auto extension = ConnectExtension();
    ASSERT_NE(nullptr, extension);
    std::shared_ptr<VncHostDelegate> held = screen->vncHostAdaptor()->delegate();  // as the host's thread holds it
    auto* rate = dynamic_cast<VncHostFrameRateDelegate*>(held.get());
    ASSERT_NE(nullptr, rate);

    const std::weak_ptr<VNCViewController> weak = screen;
    screen->view()->removeFromSuperview();
    screen.reset();
    std::thread hostThread([&] {
        rate->dynamicallyControlFrameRate(12, 5);
        held.reset();  // the last owner
    });
    hostThread.join();
    EXPECT_TRUE(fakeav::Order("VncHostMP StopHost").empty()) << "nothing stopped on the host's thread";
    runUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(1u, fakeav::Order("VncHostMP StopHost").size());
    const auto got = extension->ReadExact(16);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string("\x0c\0\0\0\0\0\0\0\x05\0\0\0\0\0\0\0", 16), *got);
}

// ---- layout ----

class VncLayoutTest : public vnctest::VncScreenFixture {};

TEST_F(VncLayoutTest, ZoomCentresTheSharedScreenInTheContentOrOnTheScreen) {
    zmplatform::UIScrollView* content = screen->contentView();
    const CGRect b = screen->view()->bounds();
    EXPECT_EQ(b.size.width, content->frame().size.width);
    EXPECT_EQ(VNCViewController::kMaxZoom, content->maximumZoomScale());
    content->setZoomScale(2.0);
    EXPECT_DOUBLE_EQ(b.size.width, screen->vncView()->center().x);
    EXPECT_DOUBLE_EQ(b.size.height, screen->vncView()->center().y);
    content->setZoomScale(5.0);
    EXPECT_DOUBLE_EQ(VNCViewController::kMaxZoom, content->zoomScale());
    content->setZoomScale(1.0);
    EXPECT_DOUBLE_EQ(b.size.width / 2, screen->vncView()->center().x);
    EXPECT_DOUBLE_EQ(b.size.height / 2, screen->vncView()->center().y) << "the screen's own centre";

    // A layout pass zooms back to 1 with the shared screen filling the screen.
    content->setZoomScale(2.5);
    screen->view()->setNeedsLayout();
    screen->view()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(1.0, content->zoomScale());
    EXPECT_EQ(b.size.width, screen->vncView()->frame().size.width);
    EXPECT_EQ(0, screen->vncView()->frame().origin.y);
}

TEST_F(VncLayoutTest, TheOverlayPictureFollowsTheScreenWidthOrInLandscapeItsHeight) {
    const auto& overlay = screen->shareScreeningView();
    const struct {
        bool landscape;
        double height;
    } cases[] = {{false, 375.0 * 188 / 360}, {true, 667.0 * 188 / 360}};
    for (const auto& k : cases) {
        room->setIsLandscape(k.landscape);
        overlay->setNeedsLayout();
        overlay->layoutIfNeeded();
        EXPECT_NEAR(k.height, overlay->shareScreenImageView()->frame().size.height, 1e-9);
    }
    EXPECT_NEAR(195.83, 375.0 * 188 / 360, 0.005);
    const CGRect button = overlay->shareScreenButton()->frame();
    EXPECT_EQ(150, button.size.width);
    EXPECT_EQ(40, button.size.height);
}

TEST_F(VncLayoutTest, TheOverlayInPortraitAndItsButton) {
    room->setIsLandscape(false);
    screen->userVNCState(2);
    runUntilIdle();
    goldenFolder = ZM_VNC_GOLDEN_DIR;
    expectPicture("sharing_overlay_portrait", 0.01);

    int asked = 0;
    auto d = room->shareScreenSignal.signal().subscribe([&](const MeetingRoomService::Unit&) { ++asked; });
    tap("shareScreenButton");
    runUntilIdle();
    d.dispose();
    EXPECT_EQ(1, asked);
    EXPECT_FALSE(screen->shareScreeningView()->isHidden()) << "the overlay stays";
    EXPECT_TRUE(screen->isLocalShareScreen());
}

}  // namespace
