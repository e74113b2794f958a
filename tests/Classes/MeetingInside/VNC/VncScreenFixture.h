// The screen-share screen on the screen harness, placed as the data area places it (its view in a
// data block below a bar), over the started data container with the fake screen-share viewer and
// host components (or the real ones, for the suites that register them): local user 7, users 20
// and 21, the meeting tunnel of the gateway, the room service, and a rights writer the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/VNC/VNCViewController.h"
#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/PointerReleaseUtil.h"
#include "platform/dispatch/DispatchSync.h"
#include "platform/shell/UITestHarness.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/TestSupport.h"

namespace vnctest {

using Lines = std::vector<std::string>;

class VncScreenFixture : public zmplatform::UITestHarness {
public:
    // Threads that live for the process once started (the logger's, the dispatch pool's) are
    // started before the first test counts its threads.
    static void SetUpTestSuite() {
        ZMLogInfo("screen-share screen tests");
        auto q = zmplatform::DispatchQueue::global();
        zmplatform::DispatchSemaphore done(0);
        for (int i = 0; i < 4; ++i) q.async([&] { done.signal(); });
        for (int i = 0; i < 4; ++i) done.wait();
    }

protected:
    static constexpr uint32_t kLocal = 7;
    static constexpr double kBarHeight = 64;

    void SetUp() override {
        // The container and the link's queue are made before the harness counts threads.
        fakeav::Reset();
        AppDelegateFlags::setShared(nullptr);
        bundle.WriteFile("config.xml", "<root><DefaultServerList><Server>meet.example</Server>"
                                       "</DefaultServerList></root>");
        a.setBundlePath(bundle.str());
        a.setStr_localDirPath(data.str() + "/");
        ASSERT_TRUE(a.initDataContainer());
        ASSERT_EQ(S_OK, fakeav::Register());
        RegisterComponents();
        c.ReleaseOnlineManagerComponent();
        ASSERT_EQ(1, c.InitOnlineManagerComponent());
        for (uint32_t id : {kLocal, 20u, 21u}) {
            RoomUserInfo user;
            user.dwUserID = id;
            user.strNickName = "user" + std::to_string(id);
            c.GetUserManager().AddUser(user);
        }
        c.SetLocalUserID(kLocal);
        ASSERT_EQ(1, c.CreateComponent());
        c.GetConfigChannel().Set("zbp.login.enable", "true");
        c.GetConfigChannel().Set("zbp.ss.enable", "true");
        c.GetCurrentRoomSrvInfo().bSupportZBP = 0;
        ASSERT_TRUE(c.UpdateMeetingOnlineStatus(true));
        // The broadcast link's listener on a free port, as the meeting screen opens it.
        setenv("ZM_BROADCAST_PORT", std::to_string(zmtest::FreeTcpPort()).c_str(), 1);
        link = zmvnc::VncClientSocketManager::instance();
        link->initSocket();
        ASSERT_NE(0, link->listeningPort());
        zmplatform::UITestHarness::SetUp();
        // The room service installs its own rights writer when the first one is made: ours after it.
        room = MeetingRoomService::shareInstance();
        RolePermissionManager::shared().reset();
        RolePermissionManager::shared().setRightsWriter([this](const OperateRightsDataObj& r) {
            requests.push_back(std::to_string(r.operate) + " " + std::to_string(r.rights) + " " + std::to_string(r.user));
            if (!answerRights) return;
            auto answer = std::make_shared<OperateRightsDataObj>();
            answer->operate = r.operate;
            answer->rights = r.rights;
            answer->user = r.user;
            answer->rights_index = r.rights_index;
            RolePermissionManager::shared().OnOperateRightsWithResult(grantRights ? 0 : 1, answer);
        });
        Place();
    }
    void TearDown() override {
        if (screen) {
            screen->stopVncView();
            screen->userVNCState(0);
        }
        runUntilIdle();
        if (block) block->removeFromSuperview();
        screen.reset();
        block.reset();
        ZMAppHUD::reset();
        VncViewMPAdaptor::setCurrentAdaptorFunction(nullptr);
        RolePermissionManager::shared().setRightsWriter(nullptr);
        RolePermissionManager::shared().reset();
        room.reset();
        MeetingRoomService::destroy();
        DataAreaService::destroy();
        ZMNetworking::shareInstance()->networkSettingReceive.set(true);
        // The meeting's components go before the harness counts threads; the viewers stopped are
        // released on the core's release thread, which ends here.
        c.StopVncView();
        c.StopVncHost();
        c.UpdateMeetingOnlineStatus(false);
        c.DestroyComponent();
        c.ReleaseOnlineManagerComponent();
        PointerReleaseUtil::Release();
        zmplatform::UITestHarness::TearDown();
        c.GetUserManager().Clear();
        c.SetLocalUserID(0);
        a.releaseDataContainer();
        fakeav::Reset();
        AppDelegateFlags::setShared(nullptr);
        if (link) link->destory();
        link.reset();
        unsetenv("ZM_BROADCAST_PORT");
    }
    // The suites over the real components register them here.
    virtual void RegisterComponents() {}

    // A new screen in a data block below the bar, its view loaded and laid out.
    void Place() {
        screen = zmplatform::make<VNCViewController>();
        const zmplatform::CGRect bounds = window->bounds();
        block = std::make_shared<zmplatform::UIView>(
            zmplatform::CGRect{{0, kBarHeight}, {bounds.size.width, bounds.size.height - kBarHeight}});
        window->addSubview(block);
        zmplatform::UIView* v = screen->view();
        v->setFrame(block->bounds());
        block->addSubview(screen->view()->ref());
        v->layoutIfNeeded();
        runUntilIdle();
    }
    // The viewer's starts and stops (of user 20's share) since the last call.
    Lines ViewerCalls() {
        const Lines all = fakeav::Order();
        Lines out;
        for (size_t i = m_seen; i < all.size(); ++i)
            if (all[i].rfind("VncViewMP StartView", 0) == 0)
                out.push_back("start");
            else if (all[i].rfind("MultiAVMP StopRecvMedia 20 1 253", 0) == 0)  // the viewer's sound goes with it
                out.push_back("stop");
        m_seen = all.size();
        return out;
    }
    void Mark() { m_seen = fakeav::Order().size(); }
    // A viewer event as the viewer's thread reports it, then the main loop.
    void Event(uint32_t kind) {
        ASSERT_TRUE(fakeav::RunVncViewEvent(kind, 0, 0));
        runUntilIdle();
    }
    void ReceiveData(bool on) {
        ZMNetworking::shareInstance()->networkSettingReceive.set(on);
        runUntilIdle();
    }
    bool BusyOverlayShown() {
        const auto hud = ZMAppHUD::hud();
        return hud && hud->superview() == screen->vncView() && !hud->isHidden();
    }
    bool DefaultPictureShown() { return screen->noVideoView()->superview() == screen->view(); }

    zmtest::TempDir data;
    zmtest::TempDir bundle;
    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    CConfDataContainer& c = CConfDataContainer::getInstance();
    std::shared_ptr<MeetingRoomService> room;
    std::shared_ptr<VNCViewController> screen;
    std::shared_ptr<zmplatform::UIView> block;
    std::shared_ptr<zmvnc::VncClientSocketManager> link;
    Lines requests;
    bool answerRights = true;
    bool grantRights = true;

private:
    size_t m_seen = 0;
};

}  // namespace vnctest
