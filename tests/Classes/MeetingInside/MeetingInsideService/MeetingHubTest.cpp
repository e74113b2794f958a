// The in-meeting event hub driven through the room-state delegate's calls: what each call does
// to the participant list and what it sends on which subject, the local user's last states,
// the operate-rights keys, the sharer states with the give-up-host notice, and the run
// information and login state it keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"

namespace {

using inmeetingtest::MakeUser;
using inmeetingtest::UserSpec;
template <class T>
using Ptr = std::shared_ptr<T>;

std::string Id(int64_t id) { return std::to_string(id); }
std::string B(int v) { return std::to_string(v); }

class MeetingHub : public inmeetingtest::InMeeting {
protected:
    static constexpr uint64_t kOther = 20;
    static constexpr uint64_t kWide = (uint64_t{1} << 32) + 7;  // an id above 2^31, kept whole

    void SetUp() override {
        inmeetingtest::InMeeting::SetUp();
        SetLocal(kLocal);
        SeatInCore({kLocal});
        SeatInCore({kOther});
        users().addUser(MakeUser({kLocal}));
        users().addUser(MakeUser({kOther}));
        loop.RunUntilIdle();
        ASSERT_TRUE(users().localUser());
        ASSERT_EQ(uint64_t{kLocal}, users().localUser()->userInfo()->dwUserID);
        WatchAll();
    }
    void TearDown() override {
        RolePermissionManager::shared().setIsGiveHost(false);
        AppDelegateFlags::setShared(nullptr);
        inmeetingtest::InMeeting::TearDown();
    }

    static UsersService& users() { return UsersService::shareInstance(); }

    template <class T, class F>
    void Watch(const zmplatform::rx::Subject<T>& subject, const char* name, F show) {
        untilEnd.add(subject.signal().subscribe([this, name, show](const T& v) { sent.push_back(std::string(name) + " " + show(v)); }));
    }
    template <class T>
    static std::string Or(const Ptr<T>& p, const std::function<std::string(const T&)>& show) {
        return p ? show(*p) : "null";
    }

    void WatchAll() {
        auto user = [](const Ptr<RoomUserInfoObj>& u) { return Or<RoomUserInfoObj>(u, [](auto& x) { return Id(x.dwUserID); }); };
        auto number = [](auto v) { return std::to_string(v); };
        auto text = [](const std::string& s) { return "'" + s + "'"; };
        auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
        auto call = [](const Ptr<CallUserInfoObj>& u) { return Or<CallUserInfoObj>(u, [](auto& x) { return Id(x.dwID); }); };
        auto vote = [](const Ptr<CVoteInfoObj>& v) { return std::string(v ? "vote" : "null"); };
        Watch(hub.signalSession, "session", number);
        Watch(hub.signalUserGroupState, "group", flag);
        Watch(hub.signalAddFile, "addFile", [](const Ptr<FileListItemObj>& f) { return f ? f->guidFile : "null"; });
        Watch(hub.signalDelFile, "delFile", text);
        Watch(hub.signalAddDir, "addDir", [](const Ptr<FileListItemObj>& f) { return f ? f->guidFile : "null"; });
        Watch(hub.signalDelDir, "delDir", text);
        Watch(hub.signalRename, "rename", [](const Ptr<insideFileOnRenameRep>& e) {
            return "'" + e->guidFile + "'/'" + e->wszFileDisaplayName + "'/" + Id(e->wResult);
        });
        Watch(hub.signalMoveFile, "move", [](const Ptr<insideFileOnMoveFileRep>& e) {
            return "'" + e->guidFile + "'/'" + e->guidParent + "'/" + Id(e->wResult);
        });
        Watch(hub.signalCloseRoom, "close", number);
        Watch(hub.signalUserDataState, "data", [](const Ptr<insideOnUserDataState>& e) {
            return Id(e->dwStateUserID) + "/" + B(e->bDataState);
        });
        Watch(hub.signalWndState, "wnd", [](const Ptr<insideOnWndState>& e) {
            return B(e->state->layoutMode) + "/" + B(e->bValidFullMode) + "/" + B(e->isNewProtocol);
        });
        Watch(hub.signalUserVNCState, "vnc", [](const Ptr<insideOnVNCState>& e) {
            return Id(e->dwStateUserID) + "/" + B(e->bVNCState);
        });
        Watch(hub.signalUserVNCAudioState, "vncAudio", [](const Ptr<insideOnVNCAudioState>& e) {
            return Id(e->dwStateUserID) + "/" + B(e->bAudioShareID);
        });
        Watch(hub.signalMediaShare, "media", [](const Ptr<insideOnMediaShareState>& e) {
            return Id(e->dwStateUserID) + "/" + B(e->bAudioShareID) + "/" + B(e->bVideoShareID) + "/" + B(e->bMediaShareState);
        });
        Watch(hub.signalUserVideoState, "video", [](const Ptr<insideOnUserVideoState>& e) {
            return Id(e->dwStateUserID) + "/" + B(e->bState) + "/" + B(e->bID);
        });
        Watch(hub.signalUserOnline, "online", user);
        Watch(hub.signalUserEnter, "enter", user);
        Watch(hub.signalUserLeave, "leave", [](const std::optional<uint64_t>& id) { return id ? Id(*id) : "none"; });
        Watch(hub.signalUserAVInfoState, "avInfo", number);
        Watch(hub.signalUserAudioState, "audio", [](const Ptr<insideUserAudioState>& e) {
            return Id(e->dwStateUserID) + "/" + B(e->bMediaID) + "/" + B(e->bAudioState);
        });
        Watch(hub.signalUserUpdateInfo, "updateInfo", user);
        Watch(hub.signalUserWBMarkState, "wbMark", [](const Ptr<insideOnUserWBMarkState>& e) {
            return Id(e->dwStateUserID) + "/" + B(e->bWBMarkState);
        });
        Watch(hub.signalChatMsg, "chat", [](const Ptr<insideOnChatMsgState>& e) { return "'" + e->chatMsg->msg + "'"; });
        Watch(hub.signalSetAudioParamByRemote, "audioParam", [](const Ptr<AudioParamObj>& p) { return B(p->nPlayVolume); });
        Watch(hub.signalSetVideoParamByRemote, "videoParam", [](const Ptr<VideoParamObj>& p) { return std::string(p ? "set" : "null"); });
        Watch(hub.singleStartQuickRollCall, "rollCall", [](const Ptr<insideOnStartQuickRollCall>& e) {
            return Id(e->quickRollCall->dwUserID) + "/" + e->quickRollCall->guid + "/" + Id(e->dwDuration);
        });
        Watch(hub.singleStopQuickRollCall, "rollCallStop", [](const Ptr<insideQuickRollCall>& e) {
            return Id(e->dwUserID) + "/" + e->guid;
        });
        Watch(hub.signalUserRight, "right", [](const Ptr<insideOnUserRight>& e) { return Id(e->dwUserID) + "/" + B(e->bUserRight); });
        Watch(hub.signalRoomEnableP2PChat, "p2p", flag);
        Watch(hub.signalRoomEnablePubChat, "pub", flag);
        Watch(hub.signalRoomEnableSaveWB, "saveWB", flag);
        Watch(hub.signalUserEnableChat, "userChat", [](const Ptr<insideOnUserEnableChat>& e) {
            return Id(e->dwUserID) + "/" + B(e->bEnableChat);
        });
        Watch(hub.signalRoomEnableChatCheck, "chatCheck", flag);
        Watch(hub.signalUserKicked, "kicked", number);
        Watch(hub.signalStartVote, "startVote", vote);
        Watch(hub.signalStopVote, "stopVote", number);
        Watch(hub.signalCloseVote, "closeVote", number);
        Watch(hub.signalBrdVoteResult, "voteResult", vote);
        Watch(hub.signalVoteResult, "never", vote);
        Watch(hub.signalOnCallInvitationMsg, "invite", [](const std::vector<Ptr<CallUserInfoObj>>& l) { return B(int(l.size())); });
        Watch(hub.signalOnHangupMsg, "hangup", call);
        Watch(hub.signalOnStateMsg, "callState", call);
        Watch(hub.signalOnCallListMsg, "callList", call);
        Watch(hub.signalVideoPollStateNotify, "poll", [](const Ptr<VideoPollingStateObj>& p) { return p ? Id(p->stateID) : "null"; });
        Watch(hub.signalInvitationCodeReq, "code", text);
        Watch(hub.signalEnableOnlineInvitation, "onlineInvite", [](const Ptr<insideOnEnableOnlineInvitationObj>& e) {
            return Id(e->dwDstUserID) + "/" + B(e->bEnableOnlineInvitation);
        });
        Watch(hub.signalOperateRightsWithResult, "rights", text);
        Watch(hub.signalRoomEnableMultiDataSharer, "multiSharer", flag);
        Watch(hub.signalServerRecordNotify, "record", [](const ServerRecordNotify& r) {
            return Id(r.userId) + "/" + Id(r.recordStatus) + "/" + Id(r.recordType) + "/" + Id(r.recordStartTime);
        });
        Watch(hub.signalReqChairRightResult, "chair", [](const Ptr<InsideReqChairRightResultObj>& e) {
            return B(e->chairRight) + "/" + Id(e->result);
        });
    }

    // The participant list's ids in order, and the nickname it holds for kOther.
    std::string ListState() {
        std::string out;
        for (const auto& u : users().userList()) out += (out.empty() ? "" : ",") + Id(u->userInfo()->dwUserID);
        auto other = users().queryUserByUserId(kOther);
        return out + " " + (other ? other->userInfo()->strNickName : "-");
    }

    meetingInsideManager& hub = meetingInsideManager::instance();
    std::vector<std::string> sent;
};

TEST_F(MeetingHub, EachDelegateCallUpdatesTheParticipantsAndSendsItsValue) {
    auto chat = std::make_shared<ChatMsgInfoObj>();
    chat->msg = "hello";
    auto wnd = std::make_shared<RoomWndStateObj>();
    wnd->layoutMode = 3;
    auto audioParam = std::make_shared<AudioParamObj>();
    audioParam->nPlayVolume = 80;
    auto file = std::make_shared<FileListItemObj>();
    file->guidFile = "F1";
    auto callee = std::make_shared<CallUserInfoObj>();
    callee->dwID = 5;
    auto poll = std::make_shared<VideoPollingStateObj>();
    poll->stateID = 3;
    auto rights = std::make_shared<OperateRightsDataObj>();
    auto online = MakeUser({30});
    auto renamed = MakeUser({kOther, 2, 0, 1, {}, "renamed"});
    meetingInsideManager& h = hub;

    struct Row {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> sent;
        // The list after the call: ids, then kOther's nickname ("core" once re-read from the core).
        std::string list;
    };
    const std::string same = "10,20 user20";
    const std::string reread = "10,20 core";
    const std::vector<Row> rows = {
        {"online", [&] { h.OnUserOnline(online); }, {"online 30"}, "10,20,30 user20"},
        {"online without a record", [&] { h.OnUserOnline(nullptr); }, {}, same},
        {"enter without a record", [&] { h.OnUserEnter(nullptr); }, {}, same},
        {"user list enter", [&] { h.OnUserListEnter({online}); }, {}, same},
        {"sync over", [&] { h.OnSyncOver(true); }, {}, same},
        {"av info", [&] { h.OnUserAVInfoState(kOther); }, {"avInfo 20"}, reread},
        {"audio", [&] { h.OnUserAudioState(kOther, 1, 2); }, {"audio 20/1/2"}, reread},
        {"data", [&] { h.OnUserDataState(kOther, 2); }, {"data 20/2"}, reread},
        {"video", [&] { h.OnUserVideoState(kOther, 2, 4); }, {"video 20/2/4"}, reread},
        {"screen share", [&] { h.OnUserVNCState(kOther, 2); }, {"vnc 20/2"}, reread},
        {"screen share audio", [&] { h.OnUserVNCAudioState(kOther, 3); }, {"vncAudio 20/3"}, reread},
        {"media share", [&] { h.OnUserMediaShare(kOther, 1, 2, 3); }, {"media 20/1/2/3"}, reread},
        {"audio out mute", [&] { h.OnUserAudioOutMute(kOther, 1); }, {}, same},
        {"private talk", [&] { h.OnUserPrivateTalkState(kOther, 1, 2, 3, 4); }, {}, same},
        {"update info", [&] { h.OnUserUpdateInfo(renamed); }, {"updateInfo 20"}, "10,20 renamed"},
        {"update info without a record", [&] { h.OnUserUpdateInfo(nullptr); }, {}, same},
        {"whiteboard mark", [&] { h.OnUserWBMarkState(kOther, 1); }, {"wbMark 20/1"}, reread},
        {"room mode, lock, record", [&] { h.OnSetRoomMode(1); h.OnSetRoomLock(1); h.OnSetRoomRecord(1); }, {}, same},
        {"chat", [&] { h.OnChatMsg(chat); }, {"chat 'hello'"}, same},
        {"window state", [&] { h.OnWndState(wnd, false, true); }, {"wnd 3/0/1"}, same},
        {"audio parameters", [&] { h.OnSetAudioParamByRemote(audioParam); }, {"audioParam 80"}, same},
        {"no audio parameters", [&] { h.OnSetAudioParamByRemote(nullptr); h.OnSetVideoParamByRemote(nullptr); }, {}, same},
        {"roll call", [&] { h.OnStartQuickRollCall(kWide, "G1", 60); }, {"rollCall 4294967303/G1/60"}, same},
        {"roll call stop", [&] { h.OnStopQuickRollCall(kOther, "G1"); }, {"rollCallStop 20/G1"}, same},
        {"user right", [&] { h.OnUserRight(kOther, 3); }, {"right 20/3"}, reread},
        {"chair right", [&] { h.OnReqChairRightRet(3, -5); }, {"chair 3/-5"}, same},
        {"room switches", [&] {
             h.OnRoomEnableP2PChat(true);
             h.OnRoomEnablePubChat(false);
             h.OnRoomEnableChatCheck(true);
             h.OnRoomEnableSaveWB(false);
             h.OnRoomEnableMultiDataSharer(true);
             h.OnRoomEnableChat(true);
             h.OnRoomEnableSendFile(true);
         },
         {"p2p true", "pub false", "chatCheck true", "saveWB false", "multiSharer true"}, same},
        {"user chat", [&] { h.OnUserEnableChat(kOther, true); }, {"userChat 20/1"}, same},
        {"kicked", [&] { h.OnUserKicked(kWide); }, {"kicked 4294967303"}, same},
        {"close room", [&] { h.OnCloseRoom(-3); }, {"close -3"}, same},
        {"votes", [&] {
             h.OnStartVote(kOther, nullptr);
             h.OnStopVote(kOther, 7);
             h.OnCloseVote(kOther, 8);
             h.OnBrdVoteResult(kOther, nullptr);
             h.OnVoteResult(kOther, 9, false, {});
         },
         {"startVote null", "stopVote 7", "closeVote 8", "voteResult null"}, same},
        {"files", [&] {
             h.OnAddFile(file);
             h.OnAddFile(nullptr);
             h.OnDelFile("");
             h.OnAddDir(nullptr);
             h.OnDelDir("D1");
         },
         {"addFile F1", "delFile ''", "delDir 'D1'"}, same},
        {"rename and move without texts", [&] { h.OnRenameRep("", "", 4); h.OnMoveFileRep("", "", 5); },
         {"rename ''/''/4", "move ''/''/5"}, same},
        {"group state 0", [&] { h.OnUserGroupStateMsg(kOther, 0); }, {"group true"}, same},
        {"session", [&] { h.OnSessionReconnecting(1); h.OnSessionReconnected(1); h.OnSessionClosed(1); },
         {"session 0", "session 1", "session -1"}, same},
        {"calls", [&] {
             h.OnCallInvitationMsg({callee, callee});
             h.OnHangupMsg(callee);
             h.OnStateMsg(nullptr);
             h.OnCallListMsg(callee);
         },
         {"invite 2", "hangup 5", "callState null", "callList 5"}, same},
        {"record", [&] { h.OnServerRecordNotify(kOther, 1, 2, 1700000000); }, {"record 20/1/2/1700000000"}, same},
        {"polling", [&] { h.OnVideoPollingStateNotify(poll); }, {"poll 3"}, same},
        {"invitation code", [&] { h.OnInvitationCodeReq("X9"); }, {"code 'X9'"}, same},
        {"online invitation", [&] { h.OnEnableOnlineInvitation(kWide, true); }, {"onlineInvite 4294967303/1"}, same},
        {"operate rights 0", [&] { h.OnOperateRightsWithResult(0, rights); }, {}, same},
        {"operate rights without a record", [&] { h.OnOperateRightsWithResult(4104, nullptr); },
         {"rights 'ArgumentsError'"}, same},
        {"sharer, manager and permission notices send nothing", [&] {
             h.OnUserSharerStateWithUserId(uint32_t(kOther), 1);
             h.OnUserManagerStateWithUserId(uint32_t(kOther), 1);
             h.OnRolePermissionNotifyWithRole("chair", "", true);
             h.OnUserPermissionNotifyWithUser(-1, "12", 1);
             h.OnSetWaterMark(true, -5);
         },
         {}, same},
        {"not handled", [&] {
             h.OnAVMPLoginResult(1);
             h.OnGetWndStateReq(1, 2);
             h.OnSetWndStateRep({});
             h.OnVideoPollingPosChanged(poll);
             h.OnGetVideoPollingReq(1, 2);
             h.OnSetVideoPollingRep(nullptr);
             h.OnMainRoomUserEnter(online);
             h.OnMainRoomUserLeave(kOther);
             h.OnSysMsg(1, "m");
             h.OnServerRecordErrorNotify(3);
         },
         {}, same},
        {"leave", [&] { h.OnUserLeave(kOther); }, {"leave 20"}, "10 -"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The core's record of kOther changes, so a re-read shows.
        users().updateByUserInfo(MakeUser({kOther}));
        c.GetUserManager().GetUserObj(kOther)->strNickName = "core";
        if (users().queryUserByUserId(30)) users().removeUserByUserId(30);
        sent.clear();
        row.call();
        EXPECT_EQ(row.sent, sent);
        EXPECT_EQ(row.list, ListState());
    }
}

TEST_F(MeetingHub, SubscribersFindALeavingUserStillListedAndAnEnteringOneAlready) {
    std::vector<bool> found;
    untilEnd.add(hub.signalUserLeave.signal().subscribe(
        [&](const std::optional<uint64_t>& id) { found.push_back(users().queryUserByUserId(*id) != nullptr); }));
    untilEnd.add(hub.signalUserEnter.signal().subscribe(
        [&](const Ptr<RoomUserInfoObj>& u) { found.push_back(users().queryUserByUserId(u->dwUserID) != nullptr); }));
    hub.OnUserLeave(kOther);
    hub.OnUserEnter(MakeUser({31}));
    EXPECT_EQ((std::vector<bool>{true, true}), found);
    EXPECT_EQ(nullptr, users().queryUserByUserId(kOther));
}

TEST_F(MeetingHub, LastStatesAreStoredForTheLocalUserOnlyAndAfterTheSend) {
    struct Row {
        const char* name;
        std::function<void(uint64_t user, uint8_t state)> call;
        std::function<uint64_t()> last;
        std::function<void(std::function<void()>)> during;  // subscribes a probe to the row's subject
    };
    std::vector<uint64_t> seenDuring;
    const std::vector<Row> rows = {
        {"audio", [&](uint64_t u, uint8_t s) { hub.OnUserAudioState(u, 1, s); }, [] { return users().lastAudioState(); },
         [&](std::function<void()> probe) {
             untilEnd.add(hub.signalUserAudioState.signal().subscribe([probe](const auto&) { probe(); }));
         }},
        {"data", [&](uint64_t u, uint8_t s) { hub.OnUserDataState(u, s); }, [] { return users().lastDataState(); },
         [&](std::function<void()> probe) {
             untilEnd.add(hub.signalUserDataState.signal().subscribe([probe](const auto&) { probe(); }));
         }},
        {"video", [&](uint64_t u, uint8_t s) { hub.OnUserVideoState(u, s, 1); }, [] { return users().lastVideoState(); },
         [&](std::function<void()> probe) {
             untilEnd.add(hub.signalUserVideoState.signal().subscribe([probe](const auto&) { probe(); }));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t before = row.last();
        seenDuring.clear();
        row.during([&] { seenDuring.push_back(row.last()); });
        row.call(kOther, 2);
        EXPECT_EQ(before, row.last()) << "another user's state is not kept";
        row.call(kLocal, 2);
        EXPECT_EQ(2u, row.last());
        row.call(kLocal, 1);
        EXPECT_EQ(1u, row.last());
        EXPECT_EQ((std::vector<uint64_t>{before, before, 2}), seenDuring) << "stored only after the send";
    }
}

TEST_F(MeetingHub, OperateRightsResultsGiveTheirKeyAndAllReachThePermissionManager) {
    const std::vector<std::pair<int32_t, std::string>> results = {
        {4103, "UserNotAuthorizedAccess"}, {4104, "ArgumentsError"}, {8478, "PermissionOccupied"},
        {8486, "OnlyOnePersonCanShareTips"}, {0, ""}, {1234, ""}};
    for (const auto& [result, key] : results) {
        for (int32_t rights : {2, 5}) {
            for (int32_t operate : {0, 1}) {
                SCOPED_TRACE(std::to_string(result) + " rights " + std::to_string(rights) + " operate " +
                             std::to_string(operate));
                std::vector<bool> answered;
                RolePermissionManager::shared().requestOperateRights(
                    operate, rights, kLocal, 0, [&](bool ok, const Ptr<OperateRightsDataObj>&) { answered.push_back(ok); });
                auto answer = std::make_shared<OperateRightsDataObj>();
                answer->operate = operate;
                answer->rights = rights;
                sent.clear();
                hub.OnOperateRightsWithResult(result, answer);
                const bool dropped = rights == 5 && operate == 0;
                std::vector<std::string> expected;
                if (!key.empty() && !dropped) expected.push_back("rights '" + key + "'");
                EXPECT_EQ(expected, sent);
                EXPECT_EQ((std::vector<bool>{result == 0}), answered) << "the pending request was answered";
            }
        }
    }
    EXPECT_TRUE(RolePermissionManager::shared().operateRights().empty());
}

TEST_F(MeetingHub, SharerStatesUpdateTheSharedUsersBeforeThePermissionNoticeAndGiveUpHostOnlyAfterAHandOver) {
    auto room = MeetingRoomService::shareInstance();
    std::vector<std::string> notes;
    auto& center = zmplatform::NotificationCenter::defaultCenter();
    zmplatform::NotificationToken giveUp = center.addObserver(
        meetingInsideManager::kNotificationGiveUpHost, nullptr, {}, [&](const zmplatform::Notification&) { notes.push_back("give up"); });
    zmplatform::NotificationToken change = center.addObserver(
        RolePermissionManager::kNotificationPermissionChange, nullptr, {}, [&](const zmplatform::Notification&) {
            notes.push_back("change " + std::to_string(room->meetingRoomSharedUsers().size()));
        });
    struct Row {
        const char* name;
        bool giveHost;
        uint32_t user;
        uint8_t state;
        std::vector<std::string> notes;
    };
    const std::vector<Row> rows = {
        {"a remote user starts", false, uint32_t(kOther), 2, {"change 1"}},
        {"again", false, uint32_t(kOther), 2, {"change 1"}},
        {"state 1 changes nothing", false, uint32_t(kOther), 1, {"change 1"}},
        {"the local user, no hand-over", false, kLocal, 0, {"change 1"}},
        {"the local user after a hand-over", true, kLocal, 0, {"give up", "change 1"}},
        {"the local user sharing is never listed", true, kLocal, 2, {"change 1"}},
        {"a remote user stops after a hand-over", true, uint32_t(kOther), 0, {"change 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RolePermissionManager::shared().setIsGiveHost(row.giveHost);
        notes.clear();
        hub.OnUserSharerStateWithUserId(row.user, row.state);
        EXPECT_EQ(row.notes, notes);
    }
}

TEST_F(MeetingHub, RunInformationJoinsTheRoomsServiceAddresses) {
    RoomInfo roomInfo;
    roomInfo.dwRoomID = 4000000001u;
    roomInfo.strRoomName = "Weekly";
    roomInfo.lsService.push_back(RoomServiceInfo{});
    roomInfo.lsService.back().strSrvAddr = "tcp:10.0.0.1:1089";
    roomInfo.lsService.push_back(RoomServiceInfo{});
    roomInfo.lsService.back().strSrvAddr = "tcp:10.0.0.2:1089";
    c.SetCurrentRoomInfo(roomInfo);
    c.GetUserManager().GetUserObj(kLocal)->bDataState = 2;
    c.GetUserManager().GetUserObj(kLocal)->bUserRight = 3;
    zmplatform::UserDefaults defaults;
    hub.setUserDefaults(&defaults);
    hub.saveRunInfo();
    hub.setUserDefaults(nullptr);
    EXPECT_EQ("2", defaults.text("configDataState"));
    EXPECT_EQ("3", defaults.text("configUserRight"));
    EXPECT_EQ("4000000001", defaults.text("configRoomID"));
    EXPECT_EQ("Weekly", defaults.text("configRoomName"));
    EXPECT_EQ("tcp:10.0.0.1:1089tcp:10.0.0.2:1089", defaults.text("configRoomSrvAddr"));
}

TEST_F(MeetingHub, LoginStateIsKeptOnlyForAnOrdinaryStartAndTheStepFollowsTheAccount) {
    MeetingFrontService& front = MeetingFrontService::instance();
    front.resetServerAddrToDefault();
    ASSERT_TRUE(front.currentInfo());
    ASSERT_TRUE(front.bPublicLogin());
    RoomInfo roomInfo;
    roomInfo.strRoomName = "Weekly";
    c.SetCurrentRoomInfo(roomInfo);

    struct Row {
        const char* name;
        std::function<void(AppDelegateFlags&)> open;
        bool kept;
    };
    const std::vector<Row> rows = {
        {"an ordinary start", [](AppDelegateFlags&) {}, true},
        {"a URL", [](AppDelegateFlags& f) { f.openWithUrl = true; }, false},
        {"a link", [](AppDelegateFlags& f) { f.openByLink = true; }, false},
        {"another app", [](AppDelegateFlags& f) { f.openByApps = true; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto flags = std::make_shared<AppDelegateFlags>();
        row.open(*flags);
        AppDelegateFlags::setShared(flags);
        LoginParamObj param;
        front.getConfigLoginParam(&param);
        param.strLastLoginRoomName = std::string("earlier");
        front.saveLoginParam2Config(&param);
        hub.writeLoginState();
        front.getConfigLoginParam(&param);
        EXPECT_EQ(row.kept ? "Weekly" : "earlier", param.strLastLoginRoomName.value_or("<none>"));
        EXPECT_EQ(2u, front.currentInfo()->meetingStep);
    }
    AppDelegateFlags::setShared(nullptr);

    for (bool anonymous : {true, false}) {
        SCOPED_TRACE(anonymous ? "anonymous join" : "account login");
        LoginParamObj cached;
        front.getCachedLoginParam(&cached);
        cached.bLoginWithUnRegister = anonymous;
        front.saveLoginParam2Cache(&cached);
        hub.writeLoginState();
        hub.deleteLoginState();
        EXPECT_EQ(anonymous ? 0u : 1u, front.currentInfo()->meetingStep);
        LoginParamObj config;
        front.getConfigLoginParam(&config);
        EXPECT_TRUE(config.bExitNormalOnMeetingRoom);
        EXPECT_EQ("", config.strLastLoginRoomName.value_or("<none>"));
    }
}

TEST_F(MeetingHub, LocalUserAndLargestVideoSizeComeFromTheirServices) {
    auto local = hub.getLocalUser();
    ASSERT_TRUE(local);
    EXPECT_EQ(uint64_t{kLocal}, local->dwUserID);
    auto av = AVService::sharedInstance();
    av->videoMaxWidth = 1280;
    av->videoMaxHeight = 720;
    int32_t width = 0, height = 0;
    hub.GetMaxVideoWidth(&width, &height);
    EXPECT_EQ(1280, width);
    EXPECT_EQ(720, height);
    hub.GetMaxVideoWidth(nullptr, nullptr);  // no crash

    c.SetLocalUserID(0);
    c.GetUserManager().RemoveUser(kLocal);
    EXPECT_EQ(nullptr, hub.getLocalUser());
}

}  // namespace
