// One participant of the meeting: the role and indicator answers over records of every kind,
// the local test following the core, and the room commands read back as the room messages the
// meeting-room state adaptor wrote, with what the local user's video commands tell the video
// wall.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"

namespace {

using inmeetingtest::Channel;
using inmeetingtest::MakeUser;
using inmeetingtest::UserSpec;
using zmplatform::rx::Unit;

using InMeetingUser = inmeetingtest::InMeeting;

bool Latest(const zmplatform::rx::Signal<bool>& signal) {
    bool value = false;
    signal.subscribe([&](bool v) { value = v; });
    return value;
}

TEST_F(InMeetingUser, IndicatorsAndCallTypeFollowRoleTerminalChannelsAndBroadcastCount) {
    struct Row {
        const char* name;
        UserSpec spec;
        uint8_t callRight;
        uint8_t userState;
        uint8_t hasAudio;
        uint64_t broadcast;
        bool camera;
        bool microphone;
        int64_t callType;
    };
    const std::vector<Row> rows = {
        {"chair, one channel", {20, 3, 0, 1, {{1, 0}}}, 0, 0, 1, 1, true, true, 1},
        {"attender, one channel, may call", {20, 2, 0, 1, {{1, 2}}}, 5, 0, 1, 2, true, true, 2},
        {"telephone attender", {20, 2, 0, 4, {{1, 2}}}, 1, 0, 1, 1, false, true, 2},
        {"broadcast count 0", {20, 3, 0, 1, {{1, 2}}}, 0, 0, 1, 0, false, true, 1},
        {"listener with audio", {20, 1, 0, 1, {{1, 2}}}, 0, 0, 1, 1, false, false, 1},
        {"no channel", {20, 3, 0, 1, {}}, 0, 0, 1, 1, false, true, 1},
        {"offline", {20, 3, 0, 1, {{1, 2}}}, 0, 1, 1, 1, false, false, 1},
        {"no user id", {0, 3, 0, 1, {{1, 2}}}, 0, 0, 1, 1, false, false, 1},
        {"no audio", {20, 2, 0, 1, {{1, 2}}}, 0, 0, 0, 1, true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        c.GetCurrentRoomConfig().dwVideoBrdCount = static_cast<uint32_t>(row.broadcast);
        auto info = MakeUser(row.spec);
        info->bCallRight = row.callRight;
        info->bUserState = row.userState;
        info->audioChannel->bHasAudio = row.hasAudio;
        BaseUser user(info);
        EXPECT_EQ(row.camera, Latest(user.isHaveCamera()));
        EXPECT_EQ(row.microphone, Latest(user.isHaveMicrophone()));
        EXPECT_EQ(row.callType, user.meetingCallType());
    }
}

// The indicators follow the record set later; the broadcast count is the one read when the
// indicator was asked for.
TEST_F(InMeetingUser, IndicatorsSendAgainForEveryRecordSet) {
    c.GetCurrentRoomConfig().dwVideoBrdCount = 1;
    BaseUser user(MakeUser({20, 2, 1, 1, {{1, 2}}}));
    std::vector<bool> camera, applying;
    user.isHaveCamera().subscribe([&](bool v) { camera.push_back(v); });
    user.isApplyingPresenter().subscribe([&](bool v) { applying.push_back(v); });
    c.GetCurrentRoomConfig().dwVideoBrdCount = 0;
    user.setUserInfo(MakeUser({20, 1, 0, 1, {{1, 2}}}));
    user.setUserInfo(MakeUser({20, 3, 0, 1, {{1, 2}}}));
    EXPECT_EQ((std::vector<bool>{true, false, true}), camera);
    EXPECT_EQ((std::vector<bool>{true, false, false}), applying);
}

TEST_F(InMeetingUser, LocalTestFollowsTheCoresCurrentLocalId) {
    SeatInCore({kLocal});
    SeatInCore({20});
    BaseUser user(MakeUser({20}));
    SetLocal(kLocal);
    EXPECT_FALSE(user.isLocalUser());
    SetLocal(20);
    EXPECT_TRUE(user.isLocalUser());
    SetLocal(kLocal);
    EXPECT_FALSE(user.isLocalUser());
}

TEST_F(InMeetingUser, ApplyMainSpeakerTellsTheMeetingScreenWhatToDo) {
    struct Row {
        const char* name;
        uint8_t right;
        uint8_t dataState;
        std::vector<int64_t> sent;
    };
    const std::vector<Row> rows = {
        {"presenter: nothing", 2, 2, {}},
        {"listener applying: the listener test first", 1, 1, {0}},
        {"attender applying", 2, 1, {1}},
        {"chair not presenting", 3, 0, {2}},
        {"unknown data state: nothing", 2, 7, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int64_t> sent;
        auto sub = MeetingRoomService::shareInstance()->applyMaster.signal().subscribe([&](int64_t v) { sent.push_back(v); });
        BaseUser(MakeUser({20, row.right, row.dataState})).applyMainSpeaker();
        sub.dispose();
        EXPECT_EQ(row.sent, sent);
        EXPECT_TRUE(Commands().empty()) << "no command goes to the room";
    }
}

TEST_F(InMeetingUser, CommandsReachTheRoomWithTheFirstChannelAndTheAudioChannel) {
    SeatInCore({kLocal});
    SetLocal(kLocal);
    auto info = MakeUser({20, 2, 0, 1, {{3, 2}}, "bob"});
    info->audioChannel->bID = 6;
    BaseUser user(info);
    struct Row {
        const char* name;
        std::function<void(BaseUser&)> run;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"openUserVideo", [](BaseUser& u) { u.openUserVideo(); }, "20 video 3 2"},
        {"applyUserVideo", [](BaseUser& u) { u.applyUserVideo(); }, "20 video 3 1"},
        {"closeUserVideo", [](BaseUser& u) { u.closeUserVideo(); }, "20 video 3 0"},
        {"openUserAudio", [](BaseUser& u) { u.openUserAudio(); }, "20 audio 6 2"},
        {"applyUserAudio", [](BaseUser& u) { u.applyUserAudio(); }, "20 audio 6 1"},
        {"closeUserAudio", [](BaseUser& u) { u.closeUserAudio(); }, "20 audio 6 0"},
        {"awardUserMainSpeaker", [](BaseUser& u) { u.awardUserMainSpeaker(); }, "20 data 2"},
        {"cancelUserMainSpeaker", [](BaseUser& u) { u.cancelUserMainSpeaker(); }, "20 data 0"},
        {"updateUserInfo", [](BaseUser& u) { u.updateUserInfo(); }, "20 info bob"},
    };
    std::vector<std::string> wall;
    auto av = AVService::sharedInstance();
    av->addLocalVideoSignal.signal().subscribe([&](std::optional<int64_t>) { wall.push_back("add"); });
    av->closeLocalVideoSignal.signal().subscribe([&](Unit) { wall.push_back("close"); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.run(user);
        EXPECT_EQ(std::vector<std::string>{row.message}, Commands());
    }
    EXPECT_TRUE(wall.empty()) << "another user's video does not touch the local video";
}

// Without a channel manager or an audio channel the commands still go, with channel id 0.
TEST_F(InMeetingUser, ARecordWithoutChannelsReadsStateZeroAndSendsChannelZero) {
    auto info = std::make_shared<RoomUserInfoObj>();
    info->dwUserID = 30;
    info->vclMgr = nullptr;
    info->audioChannel = nullptr;
    BaseUser user(info);
    EXPECT_EQ(0, user.videoState());
    EXPECT_EQ(nullptr, user.videoChannelMap());
    EXPECT_FALSE(user.isVideoOpen());
    EXPECT_FALSE(Latest(user.isHaveMicrophone()));
    user.applyUserVideo();
    user.closeUserAudio();
    EXPECT_EQ((std::vector<std::string>{"30 video 0 1", "30 audio 0 0"}), Commands());
}

TEST_F(InMeetingUser, LocalOpenVideoReachesTheRoomThenAddsTheLocalVideoAndRearranges) {
    SeatInCore({kLocal});
    SetLocal(kLocal);
    BaseUser user(MakeUser({kLocal, 2, 0, 1, {{1, 0}}}));
    auto av = AVService::sharedInstance();
    std::vector<std::string> wall;
    av->addLocalVideoSignal.signal().subscribe([&](std::optional<int64_t> v) {
        wall.push_back("add " + (v ? std::to_string(*v) : std::string("nil")));
    });
    av->updateVideoListSingle.signal().subscribe([&](Unit) { wall.push_back("update"); });
    av->closeLocalVideoSignal.signal().subscribe([&](Unit) { wall.push_back("close"); });
    user.openUserVideo();
    EXPECT_EQ(std::vector<std::string>{"10 video 1 2"}, Commands());
    EXPECT_EQ((std::vector<std::string>{"add 0", "update"}), wall);
    user.closeUserVideo();
    EXPECT_EQ(std::vector<std::string>{"10 video 1 0"}, Commands());
    EXPECT_EQ((std::vector<std::string>{"add 0", "update", "close"}), wall);
}

// The tip for a presenter-state change: the local user's own, told apart by the list's last
// state; another user's request only while the local user presents.
TEST_F(InMeetingUser, PresenterTipsFollowWhoChangedAndTheLastState) {
    SeatInCore({kLocal});
    SetLocal(kLocal);
    auto& list = UsersService::shareInstance();
    auto text = [](const char* key) { return std::optional<std::string>(ZMCommonString::getCommonStringByKey(key)); };
    struct Row {
        const char* name;
        uint64_t user;
        uint8_t localDataState;
        uint64_t lastDataState;
        uint8_t newState;
        std::optional<std::string> tip;
    };
    const std::vector<Row> rows = {
        {"local gave up presenting", kLocal, 0, 2, 0, text("abandonedtobepresenter")},
        {"local withdrew the request", kLocal, 0, 1, 0, text("abandonedyourpresenterrequest")},
        {"local waits", kLocal, 0, 0, 1, text("waitformainspeakerright")},
        {"local obtained it", kLocal, 0, 1, 2, text("obtainthemainspeakerright")},
        {"local, state 3", kLocal, 0, 0, 3, std::nullopt},
        {"another asks while the local user presents", 20, 2, 0, 1,
         "bob" + ZMCommonString::getCommonStringByKey("Apply presenter")},
        {"another asks while the local user does not present", 20, 0, 0, 1, std::nullopt},
        {"another obtains it", 20, 2, 0, 2, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list.removeAllUser();
        list.addUser(MakeUser({kLocal, 2, row.localDataState}));
        list.setLastDataState(row.lastDataState);
        BaseUser user(MakeUser({row.user, 2, 0, 1, {}, "bob"}));
        EXPECT_EQ(row.tip, user.toastUserDataStateChange(row.newState));
    }
}

}  // namespace
