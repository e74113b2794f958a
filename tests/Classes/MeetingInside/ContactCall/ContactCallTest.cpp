// Contact calls in the screen harness: invitations in and out, the call screen, ringing and the
// join, over a recording environment (web API, presence answers, app state) and a scripted join.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"
#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"
#include "Classes/MeetingInside/ContactCall/ContactCallEnvironment.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallView.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"
#include "Classes/MeetingInside/ContactCall/ZMJoinMeetingViewModel.h"
#include "Classes/MeetingInside/ContactCall/ZMShakeSoundManager.h"
#include "Classes/Utils/CustomUI/ZMCountdownTimer.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/RoomRecords.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/SystemSounds.h"
#include "platform/audio/VirtualAudioUnit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/notifications/UserNotifications.h"
#include "platform/shell/UITestHarness.h"
#include "tests/Classes/MeetingFront/Login/ScriptedJoin.h"

using namespace zmplatform;
using Unit = rx::Unit;

namespace {

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<tagOnlineUserInfoObj> User(int64_t id, const std::string& nickname) {
    auto u = std::make_shared<tagOnlineUserInfoObj>();
    u->ID = id;
    u->nickname = nickname;
    return u;
}

std::shared_ptr<InviteDataObj> Invitation(int32_t code, const std::string& inviter) {
    auto d = std::make_shared<InviteDataObj>();
    d->inviteCode = code;
    d->calloutType = 1;
    d->inviter->userName = inviter;
    return d;
}

// Records what a call asks of the presence connection, the web API and the app.
class RecordingCallEnvironment : public ContactCallEnvironment {
public:
    bool online = true, reconnecting = false, inMeeting = false, doNotDisturb = true, publicLogin = true;
    int64_t roomCode = 0, way = -1, nextInviteId = 41;
    bool acceptSent = true;
    std::shared_ptr<UserOnlineAdaptor> adaptor = UserOnlineAdaptor::initWithUserOnline(nullptr);
    std::vector<std::string> calls;
    std::vector<tagCreateInstantRoomInfoObj> creations;
    WebRequestBack<tagInstantRoomDetailInfoObj> pendingCreate;
    WebRequestBack<tagRespondInfoObj> pendingAdd;
    std::vector<int64_t> invited;
    std::shared_ptr<InviteDataObj> sent;

    bool isEnableInterNet() override { return online; }
    std::shared_ptr<UserOnlineAdaptor> userOnlineAdaptor() override { return adaptor; }
    bool isPaasOnlineReconnecting() override { return reconnecting; }
    int64_t inviteUsers(const std::shared_ptr<UserOnlineAdaptor>&, const std::vector<int64_t>& ids,
                        const std::shared_ptr<InviteDataObj>& data) override {
        invited = ids;
        sent = data;
        calls.push_back("invite " + std::to_string(ids.size()));
        return nextInviteId;
    }
    bool acceptInvite(const std::shared_ptr<UserOnlineAdaptor>&, uint64_t inviter, uint64_t id, bool accept) override {
        calls.push_back(std::string(accept ? "accept " : "refuse ") + std::to_string(inviter) + " " + std::to_string(id));
        return acceptSent;
    }
    bool abandonInvite(const std::shared_ptr<UserOnlineAdaptor>&, uint64_t id, const std::vector<int64_t>& ids) override {
        calls.push_back("abandon " + std::to_string(id) + " " + std::to_string(ids.size()));
        return true;
    }
    int64_t createInstantMeeting(const tagCreateInstantRoomInfoObj& request,
                                 WebRequestBack<tagInstantRoomDetailInfoObj> back) override {
        tagCreateInstantRoomInfoObj copy;
        copy.roomName = request.roomName;
        copy.verifyMode = request.verifyMode;
        copy.meetingType = request.meetingType;
        copy.meetingTemplate = request.meetingTemplate;
        copy.userList = request.userList;
        creations.push_back(std::move(copy));
        pendingCreate = std::move(back);
        calls.push_back("create");
        return 7;
    }
    int64_t addInstantMeetingUser(int32_t roomId, const std::vector<int64_t>& ids,
                                  WebRequestBack<tagRespondInfoObj> back) override {
        calls.push_back("add " + std::to_string(roomId) + " " + std::to_string(ids.size()));
        pendingAdd = std::move(back);
        return 8;
    }
    void cancelTask(int64_t id) override { calls.push_back("cancelTask " + std::to_string(id)); }
    uint32_t requestTimeOutMs() override { return 15000; }
    std::shared_ptr<tagUserInfoObj> userInfoObj() override {
        auto u = std::make_shared<tagUserInfoObj>();
        u->userId = 100;
        u->companyId = 5;
        return u;
    }
    void getCachedLoginParam(LoginParamObj* p) override {
        p->strLastNickName = std::string("Alice");
        p->strLastUserName = std::string("alice@corp");
    }
    bool bPublicLogin() override { return publicLogin; }
    bool isOnMeetingRoom() override { return inMeeting; }
    bool isDoNotDisturbInMeeting() override { return doNotDisturb; }
    int64_t roomInviteCode() override { return roomCode; }
    void exitMeetingRoom() override { calls.push_back("exitMeetingRoom"); }
    bool getCurrentRoomInfo(RoomInfoObj* room) override {
        room->dwRealRoomID = 9001;
        room->dwCompanyID = 5;
        room->dwRoomUserID = 77;
        return true;
    }
    int64_t joinMeetingWay() override { return way; }
    void setJoinMeetingWay(int64_t w) override { way = w; }
    void cancelStartupRoom() override { calls.push_back("cancelStartupRoom"); }

    size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

    // The web API's reply to the creation.
    void reply(int64_t code, const std::string& inviteCode = "123456") {
        auto r = std::make_shared<tagInstantRoomDetailInfoObj>();
        r->rep->nCode = code;
        r->info->inviteCode = inviteCode;
        r->info->creatorId = 100;
        r->info->meetingCreateTime = 1700000000;
        auto back = std::move(pendingCreate);
        pendingCreate = nullptr;
        if (back) back(1, r);
    }
};

class ContactCallTest : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        // The main bundle's folder is the first test's; the tone goes there.
        ringPath = Bundle::main().path() + "/ring.mp3";
        std::filesystem::create_directories(Bundle::main().path());
        std::filesystem::copy_file(ZM_RING_FILE, ringPath, std::filesystem::copy_options::overwrite_existing);
        SystemSounds::shared().reset();
        UNUserNotificationCenter::currentNotificationCenter().reset();
        AudioHardware::shared()->reset();
        ZMAppHUD::reset();
        MeetingRoomLoadingView::installOverlay();
        env = std::make_shared<RecordingCallEnvironment>();
        ContactCallEnvironment::install(env);
        join = std::make_shared<zmtest::ScriptedJoin>();
        join->logOut = false;
        JoinMeetingEnvironment::install(join);
        root = make<UIViewController>();
        show(root);
        vm = ZMViewModel::create<ZMContactCallViewModel>();
        AppDelegateFlags::shared()->contactCallViewModel = vm;
    }
    void TearDown() override {
        if (vm) vm->destory();
        runUntilIdle();
        if (vm && vm->contactCallView()) vm->contactCallView()->removeFromSuperview();
        vm.reset();
        root.reset();
        AppDelegateFlags::setShared(nullptr);
        ContactCallEnvironment::install(nullptr);
        JoinMeetingEnvironment::install(nullptr);
        ZMAppHUD::reset();
        SystemSounds::shared().reset();
        UNUserNotificationCenter::currentNotificationCenter().reset();
        UITestHarness::TearDown();
    }

    // An invitation from the presence connection, handled once the main queue ran.
    void Incoming(uint64_t inviter, int64_t id, std::shared_ptr<InviteDataObj> data) {
        env->adaptor->OnInviteIncome(inviter, id, std::move(data));
        runUntilIdle();
    }
    void CallAndInvite(ZMContactCallViewModel::UserList users, const std::string& group = "") {
        vm->createInstantMeetingWithRoomName(vm->createRoomName(), 3, group, users);
        runUntilIdle();
        env->reply(1);
        runUntilIdle();
    }
    std::string Tip() {
        std::shared_ptr<ProgressHUD> hud = ZMAppHUD::hud();
        return hud && hud->superview() ? hud->label()->text() : std::string();
    }
    size_t Notifications() {
        auto& c = UNUserNotificationCenter::currentNotificationCenter();
        return c.pendingNotificationRequests().size() + c.deliveredNotifications().size();
    }
    UIAlertController* Presented() {
        return dynamic_cast<UIAlertController*>(root->presentedViewController());
    }

    std::string ringPath;
    std::shared_ptr<RecordingCallEnvironment> env;
    std::shared_ptr<zmtest::ScriptedJoin> join;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<ZMContactCallViewModel> vm;
};

// ---- invitations coming in ----

TEST_F(ContactCallTest, IncomingInvitationsFollowTheIgnoreRules) {
    struct Case {
        const char* what;
        uint64_t inviter;
        int64_t inviteId;
        int32_t code;
        bool inMeeting, doNotDisturb;
        int64_t roomCode;
        bool notified, screen, alert;
    };
    const Case cases[] = {
        {"own account", 100, 1, 555, false, true, 0, false, false, false},
        {"not in a meeting", 200, 1, 555, false, true, 0, true, true, false},
        {"into the meeting the user is in", 200, 1, 555, true, false, 555, false, false, false},
        {"in a meeting, do not disturb", 200, 1, 555, true, true, 0, false, false, false},
        {"in a meeting, disturb allowed", 200, 1, 555, true, false, 0, true, false, true},
        {"no invite code", 200, 1, 0, false, true, 0, false, false, false},
        {"negative invite id", 200, -1, 555, false, true, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env->inMeeting = c.inMeeting;
        env->doNotDisturb = c.doNotDisturb;
        env->roomCode = c.roomCode;
        const size_t before = Notifications();
        Incoming(c.inviter, c.inviteId, Invitation(c.code, "Bob"));
        EXPECT_EQ(Notifications() - before, c.notified ? 1u : 0u);
        EXPECT_EQ(vm->contactCallView() != nullptr, c.screen);
        EXPECT_EQ(vm->inviteAlert() != nullptr, c.alert);
        if (c.screen || c.alert) {
            EXPECT_EQ(vm->contactCallType(), ZMContactCallViewModel::kIncoming);
            // Ring only outside a meeting; the buzz in both.
            EXPECT_EQ(vm->shakeSoundManager() != nullptr, c.screen);
            EXPECT_TRUE(SystemSounds::shared().vibrating());
            vm->rejectCallCommand()->execute(Unit());
            if (Presented()) root->dismissViewController(false);
            runUntilIdle();
            EXPECT_EQ(env->count("refuse 200 1"), 1u);
            env->calls.clear();
        } else {
            EXPECT_EQ(vm->inviterUserId(), 0u);
        }
    }
}

TEST_F(ContactCallTest, RepeatFromTheSameInviterIsIgnoredAndAnotherInviterIsRefusedButNotified) {
    Incoming(200, 1, Invitation(555, "Bob"));
    ASSERT_TRUE(vm->contactCallView());
    const auto screen = vm->contactCallView();
    EXPECT_EQ(screen->contactCallObjLabel()->text(), "Bob");
    EXPECT_EQ(Notifications(), 1u);
    UNUserNotificationCenter::currentNotificationCenter().deliver(
        UNUserNotificationCenter::currentNotificationCenter().pendingNotificationRequests().empty()
            ? ""
            : UNUserNotificationCenter::currentNotificationCenter().pendingNotificationRequests()[0].identifier);
    EXPECT_EQ(UNUserNotificationCenter::currentNotificationCenter().bannerText(),
              "Bob" + Text("inviteYouToJoinTheMeeting") + ": ");

    Incoming(200, 2, Invitation(555, "Bob"));  // the same inviter again
    EXPECT_EQ(Notifications(), 1u);
    EXPECT_TRUE(env->calls.empty());

    Incoming(300, 9, Invitation(777, "Carol"));  // busy: refused, still announced
    EXPECT_EQ(Notifications(), 2u);
    EXPECT_EQ(env->count("refuse 300 9"), 1u);
    EXPECT_EQ(vm->contactCallView(), screen);
    EXPECT_EQ(vm->inviterUserId(), 200u);
}

TEST_F(ContactCallTest, RefusedNotificationPermissionLeavesCallsWorking) {
    UNUserNotificationCenter::currentNotificationCenter().setAuthorizationGranted(false);
    Incoming(200, 1, Invitation(555, "Bob"));
    EXPECT_EQ(Notifications(), 0u);
    ASSERT_TRUE(vm->contactCallView());
    vm->acceptCallCommand()->execute(Unit());
    runUntilIdle();
    EXPECT_EQ(env->count("accept 200 1"), 1u);
    EXPECT_EQ(join->joinArgs, "555|");
}

TEST_F(ContactCallTest, AcceptingJoinsTheMeetingByItsInviteCodeUnderTheUsersName) {
    Incoming(200, 3, Invitation(123456, "Bob"));
    vm->acceptCallCommand()->execute(Unit());
    runUntilIdle();
    EXPECT_FALSE(vm->contactCallView());
    EXPECT_FALSE(SystemSounds::shared().hasCompletion(kSystemSoundID_Vibrate));
    const auto& j = vm->joinMeetingViewModel()->viewModel();
    EXPECT_EQ(j->roomID, "123456");
    EXPECT_EQ(j->nickName, "Alice");
    EXPECT_EQ(join->joinArgs, "123456|");

    // An answer that cannot be sent joins nothing.
    join->joinArgs.clear();
    env->acceptSent = false;
    Incoming(201, 4, Invitation(654321, "Dan"));
    vm->acceptCallCommand()->execute(Unit());
    runUntilIdle();
    EXPECT_FALSE(vm->contactCallView());
    EXPECT_TRUE(join->joinArgs.empty());
}

TEST_F(ContactCallTest, AcceptingInAMeetingOnAPrivateServerJoinsOnlyAfterTheRelogin) {
    env->inMeeting = true;
    env->doNotDisturb = false;
    env->publicLogin = false;
    join->type = 2;
    env->roomCode = 1;
    Incoming(200, 3, Invitation(424242, "Bob"));
    ASSERT_TRUE(Presented());
    EXPECT_EQ(Presented(), vm->inviteAlert().get());
    EXPECT_EQ(Presented()->message(), "Bob" + Text("inviteYouToJoinTheMeeting"));
    advance(1000);  // the alert is up
    Run("tap alertAction0");  // answer
    advance(1000);
    EXPECT_EQ(env->count("accept 200 3"), 1u);
    EXPECT_EQ(env->count("exitMeetingRoom"), 1u);
    EXPECT_TRUE(join->joinArgs.empty());
    NotificationCenter::defaultCenter().post(ZMContactCallViewModel::kPrivateJoinNotification);
    runUntilIdle();
    EXPECT_EQ(join->joinArgs, "424242|1");
    // Observed once only.
    join->joinArgs.clear();
    NotificationCenter::defaultCenter().post(ZMContactCallViewModel::kPrivateJoinNotification);
    runUntilIdle();
    EXPECT_TRUE(join->joinArgs.empty());
}

TEST_F(ContactCallTest, InviterWithdrawingEndsTheCallAndOnlyAPlainWithdrawalSaysHungUp) {
    struct Case {
        uint64_t reason;
        bool ends;
        bool hungUpTip;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}}) {
        SCOPED_TRACE(c.reason);
        Incoming(200, 5, Invitation(555, "Bob"));
        ASSERT_TRUE(vm->contactCallView());
        env->adaptor->OnAbandonInvite(999, 5, c.reason);  // someone else's withdrawal: nothing
        runUntilIdle();
        EXPECT_TRUE(vm->contactCallView());
        env->adaptor->OnAbandonInvite(200, 5, c.reason);
        runUntilIdle();
        EXPECT_EQ(vm->contactCallView() == nullptr, c.ends);
        EXPECT_EQ(Tip() == Text("callHungUp"), c.hungUpTip);
        if (!c.ends) vm->rejectCallCommand()->execute(Unit());
        runUntilIdle();
        ZMAppHUD::stopBusyHUD(false);
    }
}

// ---- calls going out ----

TEST_F(ContactCallTest, OutgoingCallBuildsTheRequestTheInvitationAndTheScreen) {
    vm->createInstantMeetingWithTagOnlineUserInfoObj(User(201, "Bob"));
    runUntilIdle();
    ASSERT_EQ(env->creations.size(), 1u);
    const auto& req = env->creations[0];
    EXPECT_EQ(req.roomName, "Alice" + Text("instantMeetingRoomNameSuffix"));
    EXPECT_EQ(req.verifyMode, 3);
    EXPECT_EQ(req.meetingTemplate, 3);
    EXPECT_EQ(req.meetingType, 1u);
    EXPECT_EQ(req.userList, std::vector<int64_t>{201});
    ASSERT_TRUE(vm->contactCallView());
    EXPECT_TRUE(vm->isInviting());
    EXPECT_TRUE(vm->shakeSoundManager() && vm->shakeSoundManager()->audioPlayer());
    EXPECT_FALSE(SystemSounds::shared().vibrating());  // the caller hears the tone, no buzz

    env->reply(1, "123456");
    runUntilIdle();
    EXPECT_FALSE(vm->isInviting());
    EXPECT_TRUE(vm->isCallingCountDownEnd());
    ASSERT_TRUE(env->sent);
    EXPECT_EQ(env->sent->inviteCode, 123456);
    EXPECT_EQ(env->sent->roomCompanyId, 5);
    EXPECT_EQ(env->sent->calloutType, 1);
    EXPECT_EQ(env->sent->roomCreateTime, 1700000000);
    EXPECT_EQ(env->sent->inviter->userId, 100);
    EXPECT_EQ(env->sent->inviter->userName, "Alice");
    EXPECT_EQ(vm->inviteId(), 41u);
    EXPECT_EQ(vm->inviteNum(), 1);
}

TEST_F(ContactCallTest, CreationFailuresEndTheCallWithTheirTip) {
    struct Case {
        const char* what;
        int64_t code;
        std::string inviteCode;
        int64_t inviteResult;
        std::string tip;
    };
    const Case cases[] = {
        {"refused by the web API", 0, "1", 41, Text("callInvitationFailure")},
        {"custom error", 20820, "1", 41, ZMCommonString::getErrorMsgStringByErrorCode(true, 20820)},
        {"presence refuses", 1, "1", -1, Text("serverConnectionFailedPleaseTryAgainLater")},
        {"invite code not a number", 1, "12ab", 41, Text("callInvitationFailure")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env->nextInviteId = c.inviteResult;
        vm->createInstantMeetingWithTagOnlineUserInfoObj(User(201, "Bob"));
        runUntilIdle();
        env->reply(c.code, c.inviteCode);
        runUntilIdle();
        EXPECT_FALSE(vm->isInviting());
        EXPECT_FALSE(vm->contactCallView());
        EXPECT_FALSE(vm->isCallingCountDownEnd());
        EXPECT_EQ(Tip(), c.tip);
        ZMAppHUD::stopBusyHUD(false);
    }
}

TEST_F(ContactCallTest, UnansweredCreationIsGivenUpAfterTheRequestTimeOut) {
    vm->createInstantMeetingWithTagOnlineUserInfoObj(User(201, "Bob"));
    runUntilIdle();
    advance(15000);
    EXPECT_TRUE(vm->isInviting());
    advance(10);
    EXPECT_FALSE(vm->isInviting());
    EXPECT_EQ(env->count("cancelTask 7"), 1u);
    EXPECT_EQ(Tip(), Text("callInvitationFailure"));
    EXPECT_FALSE(vm->contactCallView());
    // The next call is not dropped; a late reply of the old one changes nothing.
    auto late = std::move(env->pendingCreate);
    vm->createInstantMeetingWithTagOnlineUserInfoObj(User(202, "Carol"));
    runUntilIdle();
    EXPECT_EQ(env->count("create"), 2u);
    EXPECT_TRUE(vm->isInviting());
}

TEST_F(ContactCallTest, SecondCallWhileCreatingAndBadInputStartNothing) {
    vm->createInstantMeetingWithGroupInfoObj(std::make_shared<tagGroupInfoObj>());  // no members
    runUntilIdle();
    EXPECT_TRUE(env->calls.empty());
    EXPECT_FALSE(vm->contactCallView());

    env->reconnecting = true;
    std::vector<std::string> errors;
    auto sub = vm->joinMeetingViewModel()->viewModel()->errors().signal().subscribe(
        [&](const Error& e) { errors.push_back(e.localizedDescription()); });
    vm->createInstantMeetingWithTagOnlineUserInfoObj(User(201, "Bob"));
    env->reconnecting = false;
    env->online = false;
    vm->createInstantMeetingWithTagOnlineUserInfoObj(User(201, "Bob"));
    vm->addMeetingUserWithTagOnlineUserInfoObj(User(201, "Bob"));
    env->online = true;
    runUntilIdle();
    EXPECT_EQ(errors, (std::vector<std::string>{Text("paasReconnectingTips"), Text("noInternetTip"), Text("noInternetTip")}));
    EXPECT_TRUE(env->calls.empty());
    // The message box shows the error.
    ASSERT_TRUE(Presented());  // the first box; the others wait above it
    EXPECT_EQ(Presented()->message(), Text("paasReconnectingTips"));
    EXPECT_EQ(Presented()->alertTitle(), Text("AlertViewTitleInfo"));
    advance(1000);
    root->dismissViewController(false);
    advance(1000);
    sub.dispose();

    vm->createInstantMeetingWithTagOnlineUserInfoObj(User(201, "Bob"));
    vm->createInstantMeetingWithTagOnlineUserInfoObj(User(202, "Carol"));
    runUntilIdle();
    EXPECT_EQ(env->count("create"), 1u);
}

TEST_F(ContactCallTest, GroupCallsShowGroupNameOrThePlainListAndAOneMemberGroupIsAOnePersonCall) {
    struct Case {
        const char* what;
        std::string group;
        std::vector<std::pair<int64_t, std::string>> users;
        int64_t obj;
        std::string nameLine;
        const char* many;  // null: no invitee list
    };
    const Case cases[] = {
        {"one-member group", "Team", {{201, "Bob"}}, 0, "Bob", nullptr},
        {"group", "Team", {{201, "Bob"}, {202, "Carol"}}, 1, "Team", "Bob,Carol"},
        {"plain list", "", {{201, "Bob"}, {202, "Carol"}, {203, "Dan"}}, 1, "", "Bob,Carol,Dan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto group = std::make_shared<tagGroupInfoObj>();
        group->name = c.group;
        for (const auto& u : c.users) group->userList.push_back(User(u.first, u.second));
        vm->createInstantMeetingWithGroupInfoObj(group);
        runUntilIdle();
        auto screen = vm->contactCallView();
        ASSERT_TRUE(screen);
        EXPECT_EQ(vm->contactCallObj(), c.obj);
        EXPECT_EQ(screen->contactCallObjLabel()->text(), c.nameLine);
        EXPECT_EQ(screen->manyPeoplesCalledNameLabel() != nullptr, c.many != nullptr);
        if (c.many) {
            EXPECT_EQ(screen->manyPeoplesCalledNameLabel()->text(), c.many);
        }
        EXPECT_EQ(screen->contactCallTipLabel()->text(), Text("waitingForTheOtherPartyToAcceptTheInvitation"));
        EXPECT_TRUE(screen->cancleButton());
        EXPECT_FALSE(screen->acceptButton());
        EXPECT_EQ(screen->superview(), window.get());
        const CGRect picture = screen->contactCallHeaderImagview()->frame();
        EXPECT_EQ(picture.origin.y, 150);
        const CGFloat nameTop = screen->contactCallObjLabel()->frame().origin.y;
        EXPECT_EQ(nameTop, 150 + 68 + (c.group.empty() && c.obj == 1 ? 0 : 20));
        if (c.many && c.group.empty()) {
            EXPECT_EQ(screen->manyPeoplesCalledNameLabel()->frame().origin.y,
                      CGRectGetMaxY(screen->contactCallObjLabel()->frame()) + 20);
        }
        Run("tap contactCallCancelButton");
        runUntilIdle();
        EXPECT_FALSE(vm->contactCallView());
        env->calls.clear();
    }
}

TEST_F(ContactCallTest, CancelBeforeTheInvitationWentOutCancelsTheWebTaskAndAbandonsNothing) {
    CallAndInvite({User(201, "Bob")});  // a previous call whose invitation went out
    Run("tap contactCallCancelButton");
    runUntilIdle();
    EXPECT_EQ(env->count("abandon 41 1"), 1u);
    env->calls.clear();

    vm->createInstantMeetingWithTagOnlineUserInfoObj(User(202, "Carol"));
    runUntilIdle();
    Run("tap contactCallCancelButton");
    runUntilIdle();
    EXPECT_EQ(env->calls, (std::vector<std::string>{"create", "cancelTask 7"}));
    EXPECT_FALSE(vm->isInviting());
    EXPECT_FALSE(vm->contactCallView());
    // The cancelled creation's reply changes nothing.
    env->reply(1);
    runUntilIdle();
    EXPECT_EQ(env->count("invite 1"), 0u);
}

TEST_F(ContactCallTest, RefusalsCloseTheCallOnlyWhenAllInviteesRefused) {
    CallAndInvite({User(201, "Bob"), User(202, "Carol"), User(203, "Dan")});
    ASSERT_EQ(vm->inviteNum(), 3);
    for (uint64_t reason : {1u, 2u, 3u}) {
        env->adaptor->OnInviteRejected(201, 41, reason);
        runUntilIdle();
    }
    EXPECT_EQ(vm->receiveRejectNum(), 2);  // the server's time-out does not count
    EXPECT_TRUE(vm->contactCallView());
    EXPECT_NE(Tip(), Text("inviteeReject"));
    env->adaptor->OnInviteRejected(203, 41, 1);
    runUntilIdle();
    EXPECT_FALSE(vm->contactCallView());
    EXPECT_EQ(Tip(), Text("inviteeReject"));
    EXPECT_FALSE(vm->isCallingCountDownEnd());
    advance(61000);
    EXPECT_EQ(env->count("abandon 41 3"), 0u);
}

TEST_F(ContactCallTest, FirstAcceptanceJoinsAndTheCountdownAbandonsNothingAfterwards) {
    CallAndInvite({User(201, "Bob"), User(202, "Carol")});
    env->adaptor->OnInviteAccepted(201, 41);
    runUntilIdle();
    EXPECT_FALSE(vm->contactCallView());
    EXPECT_EQ(join->joinArgs, "123456|");
    EXPECT_EQ(vm->joinMeetingViewModel()->viewModel()->nickName, "Alice");
    join->joinArgs.clear();
    env->adaptor->OnInviteAccepted(202, 41);  // later acceptances are ignored
    runUntilIdle();
    EXPECT_TRUE(join->joinArgs.empty());
    advance(61000);
    EXPECT_EQ(env->count("abandon 41 2"), 0u);
    EXPECT_NE(Tip(), Text("userHasNoResponse"));
}

TEST_F(ContactCallTest, CountdownEndAbandonsTheCallersInvitationAndAnswersNothingForTheCallee) {
    CallAndInvite({User(201, "Bob")});
    advance(59000);
    EXPECT_TRUE(vm->contactCallView());
    advance(1000);
    EXPECT_FALSE(vm->contactCallView());
    EXPECT_EQ(env->count("abandon 41 1"), 1u);
    EXPECT_EQ(Tip(), Text("userHasNoResponse"));
    ZMAppHUD::stopBusyHUD(false);

    env->calls.clear();
    Incoming(200, 5, Invitation(555, "Bob"));
    ASSERT_TRUE(vm->contactCallView());
    advance(60000);
    EXPECT_FALSE(vm->contactCallView());
    EXPECT_TRUE(env->calls.empty());
    EXPECT_EQ(vm->inviterUserId(), 0u);
    EXPECT_FALSE(SystemSounds::shared().hasCompletion(kSystemSoundID_Vibrate));
}

TEST_F(ContactCallTest, CountdownEndClosesTheInMeetingAlertEvenWithDoNotDisturbSwitchedOn) {
    env->inMeeting = true;
    env->doNotDisturb = false;
    env->roomCode = 1;
    Incoming(200, 5, Invitation(555, "Bob"));
    ASSERT_TRUE(vm->inviteAlert());
    env->doNotDisturb = true;  // switched on while the alert is up
    advance(60000);
    advance(1000);
    EXPECT_FALSE(vm->inviteAlert());
    EXPECT_FALSE(Presented());
    EXPECT_EQ(vm->inviterUserId(), 0u);
    EXPECT_TRUE(env->calls.empty());
}

TEST_F(ContactCallTest, InMeetingAddInvitesWithTheRoomsRecordAndNoScreen) {
    env->inMeeting = true;
    env->roomCode = 8888;
    vm->addMeetingUserWithUserList({User(201, "Bob"), User(202, "Carol")});
    vm->addMeetingUserWithUserList({User(203, "Dan")});  // dropped while the first is under way
    runUntilIdle();
    EXPECT_EQ(env->calls, std::vector<std::string>{"add 9001 2"});
    EXPECT_EQ(Tip(), Text("inviteSended"));
    EXPECT_TRUE(vm->isAdding());
    auto back = std::move(env->pendingAdd);
    back(8, nullptr);  // the web result is not looked at
    runUntilIdle();
    EXPECT_FALSE(vm->isAdding());
    ASSERT_TRUE(env->sent);
    EXPECT_EQ(env->sent->inviteCode, 8888);
    EXPECT_EQ(env->sent->roomCompanyId, 5);
    EXPECT_EQ(env->sent->calloutType, 0);
    EXPECT_EQ(env->sent->inviter->userId, 77);
    EXPECT_EQ(vm->inviteId(), 41u);
    EXPECT_FALSE(vm->contactCallView());
    EXPECT_FALSE(vm->shakeSoundManager());
    EXPECT_EQ(vm->inviteNum(), 0);
}

// ---- ringing ----

TEST_F(ContactCallTest, MissingRingToneRingsSilentlyWithBuzzAndCountdown) {
    std::filesystem::remove(ringPath);
    Incoming(200, 5, Invitation(555, "Bob"));
    ASSERT_TRUE(vm->shakeSoundManager());
    EXPECT_FALSE(vm->shakeSoundManager()->audioPlayer());
    advance(2000);
    EXPECT_GE(SystemSounds::shared().buzzCount(), 5u);
    advance(58000);
    EXPECT_FALSE(vm->contactCallView());
}

TEST_F(ContactCallTest, ShortToneStopsByItselfWhileTheBuzzGoesOn) {
    Incoming(200, 5, Invitation(555, "Bob"));
    auto player = vm->shakeSoundManager()->audioPlayer();
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isPlaying());
    advance(static_cast<uint32_t>(player->duration() * 1000) + 100);
    EXPECT_FALSE(player->isPlaying());
    const uint64_t buzzes = SystemSounds::shared().buzzCount();
    advance(2000);
    EXPECT_GT(SystemSounds::shared().buzzCount(), buzzes);
    EXPECT_TRUE(vm->contactCallView());
}

TEST_F(ContactCallTest, SecondStartPlaySoundDoesNotRestartTheTone) {
    ZMShakeSoundManager ring;
    ring.startPlaySound();
    auto player = ring.audioPlayer();
    ASSERT_TRUE(player);
    AudioHardware::shared()->pump(16000);
    const uint64_t rendered = player->framesRendered();
    ring.startPlaySound();
    EXPECT_EQ(ring.audioPlayer(), player);
    AudioHardware::shared()->pump(1600);
    EXPECT_EQ(player->framesRendered(), rendered + 1600);  // went on, not from the start
    ring.stopPlaySound();
    EXPECT_FALSE(ring.audioPlayer());
    EXPECT_FALSE(player->isPlaying());
}

// ---- the join ----

TEST_F(ContactCallTest, PasswordPromptCutsWhileTypingAndReturnKeepsIt) {
    struct Case {
        uint64_t serverType;
        size_t typed, kept;
    };
    auto presenter = vm->joinMeetingViewModel();
    for (const Case& c : {Case{0, 17, 16}, Case{2, 65, 64}, Case{2, 64, 64}}) {
        SCOPED_TRACE(c.typed);
        join->type = c.serverType;
        presenter->pushEnterRoomPasswordView();
        advance(1000);
        auto alert = presenter->passwordAlert();
        ASSERT_TRUE(alert);
        ASSERT_EQ(Presented(), alert.get());
        UITextField* field = alert->textFields().front();
        EXPECT_EQ(field->tag(), 238);
        EXPECT_FALSE(presenter->textFieldShouldReturn(*field));
        field->becomeFirstResponder();
        type(std::string(c.typed, 'x'));
        EXPECT_EQ(field->text().size(), c.kept);
        EXPECT_FALSE(field->undoManager().canUndo() && c.typed != c.kept);
        advance(1000);
        root->dismissViewController(false);
        advance(1000);
    }
}

TEST_F(ContactCallTest, StartupStatesShowOnTheOverlayAndStateFiveDisablesCancel) {
    join->startupValues = {3, 5};
    join->held.insert("call");
    auto overlay = MeetingRoomLoadingView::instance();
    // Seen after the presenter handled each state (the same delivery, subscribed later).
    std::vector<std::pair<int64_t, bool>> seen;
    auto sub = vm->joinMeetingViewModel()->viewModel()->callJoinMeetingCommand()->executionSignals()
                   .switchToLatest()
                   .deliverOnMainThread()
                   .subscribe([&](const int64_t& v) { seen.emplace_back(v, overlay->cancelBtn()->isEnabled()); });
    Incoming(200, 5, Invitation(555, "Bob"));
    vm->acceptCallCommand()->execute(Unit());
    runUntilIdle();
    EXPECT_TRUE(overlay->isLoading());
    EXPECT_TRUE(overlay->cancelBtn()->isEnabled());
    join->Waiting("call").sendCompleted();
    runUntilIdle();
    sub.dispose();
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, bool>>{{3, true}, {5, false}}));
    EXPECT_EQ(join->joinArgs, "555|");
}

TEST_F(ContactCallTest, CancellingTheOverlayCancelsTheStartup) {
    join->held.insert("call");
    Incoming(200, 5, Invitation(555, "Bob"));
    vm->acceptCallCommand()->execute(Unit());
    runUntilIdle();
    auto overlay = MeetingRoomLoadingView::instance();
    ASSERT_TRUE(overlay->isLoading());
    overlay->cancelBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
    EXPECT_EQ(std::count(join->calls.begin(), join->calls.end(), "cancelStartup"), 1);
    EXPECT_FALSE(vm->joinMeetingViewModel()->viewModel()->callJoinMeetingCommand()->isExecuting());
}

}  // namespace

namespace {

TEST_F(ContactCallTest, PicturesOfAnOutgoingGroupCallAndAnIncomingCall) {
    goldenFolder = ZM_CONTACTCALL_GOLDEN_DIR;
    auto group = std::make_shared<tagGroupInfoObj>();
    group->name = "Project X";
    for (const auto& u : {User(201, "Bob"), User(202, "Carol"), User(203, "Dan")}) group->userList.push_back(u);
    vm->createInstantMeetingWithGroupInfoObj(group);
    runUntilIdle();
    expectPicture("outgoing_group_call", 0.01);
    Run("tap contactCallCancelButton");
    runUntilIdle();

    Incoming(200, 5, Invitation(555, "Bob"));
    runUntilIdle();
    expectPicture("incoming_call", 0.01);
}

}  // namespace
