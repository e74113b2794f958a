// The calling page on the whole room road: its invitation, written through the room's message
// writer, reaches the fake room server, whose telephone gateway answers with call states; the
// core's call record comes back through the room adaptor to the in-meeting hub, and the page
// closes with the status's tip. A hang-up reaches the room with every number.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfMsgWriterAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallingViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/MainLoop.h"
#include "platform/net/Reachability.h"
#include "platform/uikit/UIApplication.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RoomEntry.h"
#include "tests/meetingcore/core/CoreTestLog.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/CallGateway.h"
#include "tests/peers/confserver/FakeConfServer.h"

using namespace zmplatform;

namespace {

constexpr uint32_t kBoundMs = 20000;

PhoneCallModel Entry(std::string name, std::string number) {
    PhoneCallModel m;
    m.name = std::move(name);
    m.phoneNumber = std::move(number);
    return m;
}

class PhoneCallRoomRoad : public ::testing::Test {
protected:
    void SetUp() override {
        reachability = std::make_shared<FakeReachability>(kReachabilityViaWiFi);
        ReachabilityManager::setShared(reachability);
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        ASSERT_TRUE(servers.Start(sides, false));
        zmpeer::CacheRoomLogin(c, sides.Link(0));
        window = make<UIWindow>(CGRectMake(0, 0, 375, 667));
        window->makeKeyAndVisible();
        root = make<UIViewController>();
        window->setRootViewController(root);
    }
    void TearDown() override {
        page.reset();
        root.reset();
        if (window) window->setRootViewController(nullptr);
        window.reset();
        room.reset();
        loop.RunUntilIdle();
        zmpeer::EndRoad(sides, servers, &loop);
        ZMAppHUD::reset();
        UIApplication::sharedApplication().reset();
        ReachabilityManager::setShared(nullptr);
    }
    // Into the room, its server's gateway answering calls as given.
    void EnterRoom(const zmpeer::CallGatewayAnswer& answer) {
        servers.room->SetReplyFunction([answer](const zmpeer::FakeConfServer::Request& r) -> std::vector<std::string> {
            if (r.id == 6501) return {zmpeer::kRoomLoginReply, zmpeer::kRoomRoles};
            return zmpeer::AnswerCallRequest(r.id, r.text, answer);
        });
        ASSERT_TRUE(adaptortest::StartUpIntoTheRoom(loop, kBoundMs));
        room->initWithUICallback(meetingInsideManager::shared());
        room->startMeetingRoom();
        ASSERT_TRUE(loop.RunUntil([&] { return !servers.room->Sessions().empty(); }, kBoundMs));
    }
    void Call(const std::vector<PhoneCallModel>& entries) {
        page = make<PhoneCallingViewController>();
        page->setModels(entries);
        page->setCallWriter([this](bool invite, const PhoneCallingViewController::Callees& callees) {
            auto writer = ConfMsgWriterAdaptor::initWithMsgWriter(&c.GetMsgProcessor(), &c.GetCallUserManager());
            return invite ? writer->writeCallInvitation(callees) : writer->writeHangup(callees);
        });
        root->presentViewController(page, false);
        loop.RunUntilIdle();
    }
    std::vector<std::string> Heard(uint16_t id) {
        std::vector<std::string> out;
        for (const auto& r : servers.room->Requests())
            if (r.id == id) out.push_back(r.text);
        return out;
    }
    static std::string Tip() {
        auto hud = ZMAppHUD::hud();
        return hud && !hud->isHidden() && hud->superview() && hud->label() ? hud->label()->text() : "";
    }

    coretest::CapturedDesktopLog log;
    std::shared_ptr<FakeReachability> reachability;
    zmpeer::ContainerSides sides;
    CConfDataContainer& c = sides.c;
    zmpeer::RoomServers servers;
    MainLoop loop;
    std::unique_ptr<MeetingRoomStateAdaptor> room = std::make_unique<MeetingRoomStateAdaptor>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<PhoneCallingViewController> page;
};

TEST_F(PhoneCallRoomRoad, ConnectedCallClosesThePageWithSuccess) {
    EnterRoom({0, 5});
    Call({Entry("Ann", "13800138000"), Entry("O'Brien & Co", "13900139000")});
    ASSERT_TRUE(loop.RunUntil([&] { return root->presentedViewController() == nullptr; }, kBoundMs));
    EXPECT_EQ(Tip(), ZMCommonString::getCommonStringByKey("phoneCallCallingSuccess"));
    const auto invitations = Heard(6741);
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_NE(invitations[0].find("13800138000"), std::string::npos) << invitations[0];
    EXPECT_NE(invitations[0].find("13900139000"), std::string::npos) << invitations[0];
    EXPECT_NE(invitations[0].find("O&apos;Brien &amp; Co"), std::string::npos) << invitations[0];
    EXPECT_TRUE(Heard(6743).empty());
}

TEST_F(PhoneCallRoomRoad, RefusedInvitationClosesWithTheGatewaysReason) {
    EnterRoom({12292, 5});  // the room has no gateway server: status 811
    Call({Entry("Ann", "13800138000")});
    ASSERT_TRUE(loop.RunUntil([&] { return root->presentedViewController() == nullptr; }, kBoundMs));
    EXPECT_EQ(Tip(), ZMCommonString::getCommonStringByKey("phoneCallNoServer"));
}

TEST_F(PhoneCallRoomRoad, HangUpReachesTheRoomWithEveryNumber) {
    EnterRoom({0, 7});  // a state the core does not pass on: the page waits
    size_t answers = 0;
    auto counting = meetingInsideManager::instance().signalOnCallInvitationMsg.signal().subscribe(
        [&answers](const std::vector<std::shared_ptr<CallUserInfoObj>>&) { ++answers; });
    Call({Entry("Ann", "13800138000"), Entry("Bo", "13900139000")});
    // The invitation's answer (status 802, calling) leaves the page open.
    ASSERT_TRUE(loop.RunUntil([&] { return answers == 1; }, kBoundMs));
    counting.dispose();
    ASSERT_EQ(root->presentedViewController(), page.get());
    page->hangup();
    loop.RunUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_TRUE(loop.RunUntil([&] { return !Heard(6743).empty(); }, kBoundMs));
    const std::string hangup = Heard(6743)[0];
    EXPECT_NE(hangup.find("13800138000"), std::string::npos) << hangup;
    EXPECT_NE(hangup.find("13900139000"), std::string::npos) << hangup;
    EXPECT_EQ(Heard(6743).size(), 1u);
}

}  // namespace
