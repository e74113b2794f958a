// The meeting-room notify as the core calls it, over the started container with the adaptor
// that owns it: each operation's message to a recording delegate (and the silent ones), the
// entry of a user with its share states, the share-permission gate, layouts, files through the
// container's dispatcher, and delegates or adaptors that go away while the meeting runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "meetingcore/records/FileListItem.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingRoomFixture.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingRoomDelegate.h"

namespace {

using Lines = std::vector<std::string>;
using N = CMeetingRoomNotify;

constexpr uint32_t kLocal = 10;
const _GUID kGuid{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
const char kGuidText[] = "11223344,5566,7788,01,02,03,04,05,06,07,08";
const _GUID kParent{0xA, 0xB, 0xC, {0, 0, 0, 0, 0, 0, 0, 0xD}};
const char kParentText[] = "0000000a,000b,000c,00,00,00,00,00,00,00,0d";

RoomUserInfo User(uint32_t id, const std::string& nick) {
    RoomUserInfo u;
    u.dwUserID = id;
    u.strNickName = nick;
    return u;
}

WFILELISTITEM File(const wchar_t* name) {
    WFILELISTITEM item;
    item.guidFile = kGuid;
    std::wcsncpy(item.strFileName, name, 1039);
    return item;
}

class MeetingRoomNotifyTest : public adaptortest::MeetingRoomFixture<adaptortest::RecordingRoomDelegate> {
protected:
    void SetUp() override {
        MeetingRoomFixture::SetUp();
        RolePermissionEngineAdaptor::initRolePermissionStringTable();
        SharePermissions(true);
    }
    void TearDown() override {
        RolePermissionManager::shared().reset();
        MeetingRoomFixture::TearDown();
    }

    // The local user may (or may not) see others' screen and media shares.
    void SharePermissions(bool allowed) { SharePermissions(allowed, allowed); }
    void SharePermissions(bool screen, bool media) {
        auto roles = std::make_shared<std::list<RoleInfo>>();
        std::set<std::string> codes{Code(44)};
        if (screen) codes.insert(Code(37));
        if (media) codes.insert(Code(35));
        roles->push_back(RoleInfo{"member", codes});
        c.InitRolePermission(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
        Seat(kLocal, "member");
        SetLocal(kLocal);
        RolePermissionManager::shared().reset();
        ASSERT_NE(nullptr, RolePermissionManager::shared().shareHelper());
        ASSERT_EQ(screen, RolePermissionManager::shared().shareHelper()->screenShareOther());
        ASSERT_EQ(media, RolePermissionManager::shared().shareHelper()->meidaShareOther());
    }
    static std::string Code(int64_t number) {
        const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(number));
        return code != nullptr ? *code : std::string();
    }

    N& notify() { return *adaptor->GetNotify(); }
    // What the delegate was told since the last call.
    Lines Told() {
        Lines out = delegate->calls;
        delegate->calls.clear();
        return out;
    }

    struct Row {
        const char* name;
        std::function<void(N&)> call;
        Lines told;
    };
};

TEST_F(MeetingRoomNotifyTest, EachOperationTellsItsMessageWithItsArguments) {
    RoomUserInfo ann = User(5, "ann");
    ChatMsgInfo chat;
    chat.src_user_id = 7;
    chat.dst_user_id = 8;
    chat.color = 0x00112233;
    chat.msg = "hello";
    std::vector<MeetingWndState> layouts(3);
    layouts[0].screenID = 1;
    layouts[0].layoutMode = 2;
    layouts[1].layoutMode = 3;
    layouts[2].layoutMode = 4;
    OperateRightsData rights{1, 2, 3, 4};
    WFILELISTITEM file = File(L"a.txt");
    std::list<CallUserInfo> callees{CallUserInfo("555"), CallUserInfo("666")};
    CallUserInfo callee("777");
    callee.dwUserID = 9;
    VideoPollingState polling;
    polling.stateID = 3;
    polling.operate = 1;
    polling.current_user = 5;
    polling.next_user = 6;
    std::list<VoteItemResult> answers{{1, {0, 2}}, {0, {}}};
    const std::string g = kGuidText;

    const std::vector<Row> rows = {
        {"OnUpdateRolePermission", [](N& n) { n.OnUpdateRolePermission("chair", "Chat", 44, true); },
         {"OnRolePermissionNotifyWithRole chair Chat 1"}},
        {"OnUpdateUserPermission", [](N& n) { n.OnUpdateUserPermission(7, "Chat", 44, 2); },
         {"OnUserPermissionNotifyWithUser 7 Chat 2"}},
        {"OnUserOnline", [&](N& n) { n.OnUserOnline(ann); }, {"OnUserOnline u5:ann"}},
        {"OnUserEnter without shares", [&](N& n) { n.OnUserEnter(ann); }, {"OnUserEnter u5:ann"}},
        {"OnUserLeave", [](N& n) { n.OnUserLeave(5); }, {"OnUserLeave 5"}},
        {"OnSyncOver", [](N& n) { n.OnSyncOver(3); }, {"OnSyncOver 1"}},
        {"OnSyncOver 0", [](N& n) { n.OnSyncOver(0); }, {"OnSyncOver 0"}},
        {"OnUserAVInfoState", [](N& n) { n.OnUserAVInfoState(5); }, {"OnUserAVInfoState 5"}},
        {"OnUserAudioState", [](N& n) { n.OnUserAudioState(5, 1, 2); }, {"OnUserAudioState 5 1 2"}},
        {"OnUserDataState", [](N& n) { n.OnUserDataState(5, 2); }, {"OnUserDataState 5 2"}},
        {"OnUserVideoState: state, then channel", [](N& n) { n.OnUserVideoState(5, 2, 1); }, {"OnUserVideoState 5 2 1"}},
        {"OnUserVNCState", [](N& n) { n.OnUserVNCState(5, 2); }, {"OnUserVNCState 5 2"}},
        {"OnUserVNCAudioState", [](N& n) { n.OnUserVNCAudioState(5, 253); }, {"OnUserVNCAudioState 5 253"}},
        {"OnUserMediaShare: the source is not passed on", [](N& n) { n.OnUserMediaShare(9, 5, 1, 2, 3); },
         {"OnUserMediaShare 5 1 2 3"}},
        {"OnUserMediaShare, second form", [](N& n) { n.OnUserMediaShare(5, 1, 2, 3); }, {"OnUserMediaShare 5 1 2 3"}},
        {"OnUserAudioOutMute", [](N& n) { n.OnUserAudioOutMute(5, 1); }, {"OnUserAudioOutMute 5 1"}},
        {"OnUserPrivateTalkState2", [](N& n) { n.OnUserPrivateTalkState2(1, 2, 3, 2, 1); },
         {"OnUserPrivateTalkState 1 2 3 2 1"}},
        {"OnUserPrivateTalkState", [](N& n) { n.OnUserPrivateTalkState(PrivateTalkEvent{1, 2, 3, 2}); },
         {"OnProprcessUserPrivateTalkState 1 2 3 2"}},
        {"OnUserUpdateInfo", [&](N& n) { n.OnUserUpdateInfo(ann); }, {"OnUserUpdateInfo u5:ann"}},
        {"OnUserWBMarkState", [](N& n) { n.OnUserWBMarkState(5, 1); }, {"OnUserWBMarkState 5 1"}},
        {"OnSharerState", [](N& n) { n.OnSharerState(5, 1); }, {"OnUserSharerStateWithUserId 5 1"}},
        {"OnManagerState", [](N& n) { n.OnManagerState(5, 0); }, {"OnUserManagerStateWithUserId 5 0"}},
        {"OnOperateRights", [&](N& n) { n.OnOperateRights(-2, rights); }, {"OnOperateRightsWithResult -2 1 2 3 4"}},
        {"OnSetRoomMode", [](N& n) { n.OnSetRoomMode(2); }, {"OnSetRoomMode 2"}},
        {"OnSetRoomLock", [](N& n) { n.OnSetRoomLock(1); }, {"OnSetRoomLock 1"}},
        {"OnSetRoomRecord", [](N& n) { n.OnSetRoomRecord(1); }, {"OnSetRoomRecord 1"}},
        {"OnWndState: the first layout of screen 0", [&](N& n) { n.OnWndState(layouts, true, false); },
         {"OnWndState 0 3 1 0"}},
        {"OnChatMsg", [&](N& n) { n.OnChatMsg(chat); }, {"OnChatMsg 7 8 1122867 hello"}},
        {"OnVNCControlState", [](N& n) { n.OnVNCControlState(7, 8, 2); }, {"OnVNCControlState 7 8 2"}},
        {"OnKnockUserNotify", [](N& n) { n.OnKnockUserNotify(5, "Ann", "ann2", true); }, {"OnKnockUserNotify 5 [Ann] 1"}},
        {"OnKnockUserNotify, no names", [](N& n) { n.OnKnockUserNotify(5, nullptr, nullptr, false); },
         {"OnKnockUserNotify 5 [] 0"}},
        {"OnSysMsg", [](N& n) { n.OnSysMsg(-1, "maintenance"); }, {"OnSysMsg -1 [maintenance]"}},
        {"OnSysMsg, no text", [](N& n) { n.OnSysMsg(2, nullptr); }, {"OnSysMsg 2 []"}},
        {"OnStartQuickRollCall", [](N& n) { n.OnStartQuickRollCall(7, kGuid, 30); }, {"OnStartQuickRollCall 7 " + g + " 30"}},
        {"OnStopQuickRollCall", [](N& n) { n.OnStopQuickRollCall(7, kGuid); }, {"OnStopQuickRollCall 7 " + g}},
        {"OnUserRight", [](N& n) { n.OnUserRight(5, 3); }, {"OnUserRight 5 3"}},
        {"OnReqChairRightRet", [](N& n) { n.OnReqChairRightRet(1, -5); }, {"OnReqChairRightRet 1 -5"}},
        {"OnRoomEnableChatCheck", [](N& n) { n.OnRoomEnableChatCheck(true); }, {"OnRoomEnableChatCheck 1"}},
        {"OnRoomEnableChat", [](N& n) { n.OnRoomEnableChat(false); }, {"OnRoomEnableChat 0"}},
        {"OnRoomEnableP2PChat", [](N& n) { n.OnRoomEnableP2PChat(true); }, {"OnRoomEnableP2PChat 1"}},
        {"OnRoomEnablePubChat", [](N& n) { n.OnRoomEnablePubChat(true); }, {"OnRoomEnablePubChat 1"}},
        {"OnRoomEnableSendFile", [](N& n) { n.OnRoomEnableSendFile(false); }, {"OnRoomEnableSendFile 0"}},
        {"OnRoomEnableSaveWB", [](N& n) { n.OnRoomEnableSaveWB(true); }, {"OnRoomEnableSaveWB 1"}},
        {"OnRoomReservePresenterVideo", [](N& n) { n.OnRoomReservePresenterVideo(true); },
         {"OnRoomReservePresenterVideo 1"}},
        {"OnRoomEnableVoiceMotivation", [](N& n) { n.OnRoomEnableVoiceMotivation(true); },
         {"OnRoomEnableVoiceMotivation 1"}},
        {"OnUserEnableChat", [](N& n) { n.OnUserEnableChat(5, false); }, {"OnUserEnableChat 5 0"}},
        {"OnVideoPollPreNotify", [](N& n) { n.OnVideoPollPreNotify(7, 5, 1, 15); }, {"OnVideoPollPreNotify 7 5 1 15"}},
        {"OnRoomEnableMultiDataSharer", [](N& n) { n.OnRoomEnableMultiDataSharer(true); },
         {"OnRoomEnableMultiDataSharer 1"}},
        {"OnSilentNotify", [](N& n) { n.OnSilentNotify(); }, {"OnSilentNotify"}},
        {"OnUserKicked", [](N& n) { n.OnUserKicked(7); }, {"OnUserKicked 7"}},
        {"OnCloseRoom", [](N& n) { n.OnCloseRoom(-4); }, {"OnCloseRoom -4"}},
        {"OnStopVote", [](N& n) { n.OnStopVote(7, 42); }, {"OnStopVote 7 42"}},
        {"OnCloseVote", [](N& n) { n.OnCloseVote(7, 42); }, {"OnCloseVote 7 42"}},
        {"OnVoteResult", [&](N& n) { n.OnVoteResult(7, 42, false, answers); }, {"OnVoteResult 7 42 0 [1:0,2,][0:]"}},
        {"OnVoteResult, given up", [](N& n) { n.OnVoteResult(7, 42, true, {}); }, {"OnVoteResult 7 42 1 "}},
        {"OnAddFile", [&](N& n) { n.OnAddFile(&file); }, {"OnAddFile " + g + " a.txt"}},
        {"OnDelFile", [](N& n) { n.OnDelFile(&kGuid); }, {"OnDelFile " + g}},
        {"OnAddDir", [&](N& n) { n.OnAddDir(&file); }, {"OnAddDir " + g + " a.txt"}},
        {"OnDelDir", [](N& n) { n.OnDelDir(&kGuid); }, {"OnDelDir " + g}},
        {"OnRenameRep", [](N& n) { n.OnRenameRep(kGuid, L"b.txt", 0); }, {"OnRenameRep " + g + " b.txt 0"}},
        {"OnRenameRep, no name", [](N& n) { n.OnRenameRep(kGuid, nullptr, 5); }, {"OnRenameRep " + g + "  5"}},
        {"OnMoveFileRep", [](N& n) { n.OnMoveFileRep(kGuid, kParent, 3); },
         {"OnMoveFileRep " + g + " " + kParentText + " 3"}},
        {"OnUserGroupStateMsg", [](N& n) { n.OnUserGroupStateMsg(5, 2); }, {"OnUserGroupStateMsg 5 2"}},
        {"OnUserEnterMainRoomRep", [](N& n) { n.OnUserEnterMainRoomRep(5); }, {"OnUserEnterMainRoomRep 5"}},
        {"OnSessionReconnecting", [](N& n) { n.OnSessionReconnecting(65535); }, {"OnSessionReconnecting 65535"}},
        {"OnSessionReconnected", [](N& n) { n.OnSessionReconnected(3); }, {"OnSessionReconnected 3"}},
        {"OnSessionClosed", [](N& n) { n.OnSessionClosed(3); }, {"OnSessionClosed 3"}},
        {"OnAVMPLoginResult", [](N& n) { n.OnAVMPLoginResult(4098); }, {"OnAVMPLoginResult 4098"}},
        {"OnMainRoomUserOnline", [&](N& n) { n.OnMainRoomUserOnline(ann); }, {"OnMainRoomUserOnline u5:ann"}},
        {"OnMainRoomUserEnter", [&](N& n) { n.OnMainRoomUserEnter(ann); }, {"OnMainRoomUserEnter u5:ann"}},
        {"OnMainRoomUserLeave", [](N& n) { n.OnMainRoomUserLeave(5); }, {"OnMainRoomUserLeave 5"}},
        {"OnMainRoomUserAVInfoState", [](N& n) { n.OnMainRoomUserAVInfoState(5); }, {"OnMainRoomUserAVInfoState 5"}},
        {"OnSetWaterMark", [](N& n) { n.OnSetWaterMark(true, 30); }, {"OnSetWaterMark 1 30"}},
        {"OnCallInvitationReq", [&](N& n) { n.OnCallInvitationReq(callees); }, {"OnCallInvitationMsg c0:555;c0:666;"}},
        {"OnHangupReq", [&](N& n) { n.OnHangupReq(callee); }, {"OnHangupMsg c9:777"}},
        {"OnCallStateNotify", [&](N& n) { n.OnCallStateNotify(callee); }, {"OnStateMsg c9:777"}},
        {"OnCallListReq", [&](N& n) { n.OnCallListReq(callee); }, {"OnCallListMsg c9:777"}},
        {"OnServerRecordNotify", [](N& n) { n.OnServerRecordNotify(1, 2, 3, 4); }, {"OnServerRecordNotify 1 2 3 4"}},
        {"OnServerRecordErrorNotify", [](N& n) { n.OnServerRecordErrorNotify(9); }, {"OnServerRecordErrorNotify 9"}},
        {"OnVideoPollingStateNotify", [&](N& n) { n.OnVideoPollingStateNotify(polling); },
         {"OnVideoPollingStateNotify 3 1 5 6"}},
        {"OnInvitationCodeReq", [](N& n) { n.OnInvitationCodeReq("X7"); }, {"OnInvitationCodeReq [X7]"}},
        {"OnInvitationCodeReq, no code", [](N& n) { n.OnInvitationCodeReq(nullptr); }, {"OnInvitationCodeReq []"}},
        {"OnEnableOnlineInvitation", [](N& n) { n.OnEnableOnlineInvitation(5, true); }, {"OnEnableOnlineInvitation 5 1"}},
        {"GetMaxVideoWidth", [](N& n) {
             int32_t w = 0, h = 0;
             n.GetMaxVideoWidth(&w, &h);
             EXPECT_EQ(1280, w);
             EXPECT_EQ(720, h);
         },
         {"GetMaxVideoWidth"}},
    };
    for (const Row& row : rows) {
        row.call(notify());
        EXPECT_EQ(row.told, Told()) << row.name;
    }

    // Remote settings: the delegate hears the converted record, the core is always answered yes.
    AudioParam audio;
    audio.nAEC = 3;
    VideoParam video;
    video.nFrameRate = 17;
    EXPECT_TRUE(notify().OnSetAudioParam(audio));
    EXPECT_TRUE(notify().OnSetVideoParam(video));
    EXPECT_EQ((Lines{"OnSetAudioParamByRemote 3", "OnSetVideoParamByRemote 17"}), Told());
    delegate.reset();
    EXPECT_TRUE(adaptor->GetNotify()->OnSetAudioParam(audio)) << "without a delegate too";
}

TEST_F(MeetingRoomNotifyTest, OperationsTheAppDoesNotUseTellNothing) {
    RoomUserInfo ann = User(5, "ann");
    RemoteAudioParam remoteAudio;
    RemoteVideoParam remoteVideo;
    std::list<RemoteCameraParam> cameras(1);
    _GUID guid = kGuid;
    std::string name = "f", link = "l";
    std::list<GroupRoomInfo> rooms(1);
    std::list<uint32_t> roomIds{1};
    std::list<CallUserInfo> callees{CallUserInfo("555")};
    CallUserInfo callee("555");
    std::vector<MeetingWndState> layouts(1);
    const std::vector<Row> rows = {
        {"OnActionResult", [](N& n) { n.OnActionResult(4098); }, {}},
        {"OnChatCheckeResult", [](N& n) { n.OnChatCheckeResult(1, 2, true); }, {}},
        {"OnMeetingCharNotify", [](N& n) { n.OnMeetingCharNotify(1, 2, "hi", 3, 4, 5); }, {}},
        {"OnMeetingCharClose", [](N& n) { n.OnMeetingCharClose(); }, {}},
        {"OnAudioParamRep", [&](N& n) { n.OnAudioParamRep(1, 2, remoteAudio); }, {}},
        {"OnVideoParamRep", [&](N& n) { n.OnVideoParamRep(1, 2, remoteVideo); }, {}},
        {"OnCameraParamRep", [&](N& n) { n.OnCameraParamRep(1, 2, cameras); }, {}},
        {"OnSendFileNotify", [&](N& n) { n.OnSendFileNotify(1, guid, name, 2, 3, 4, link); }, {}},
        {"OnTransDataFileStatus", [&](N& n) { n.OnTransDataFileStatus(1, 2, guid, 3); }, {}},
        {"OnMeetingRenameReq", [](N& n) { n.OnMeetingRenameReq("new"); }, {}},
        {"OnAVMixParamRep", [](N& n) { n.OnAVMixParamRep(AudioMixParam(), VideoMixParam()); }, {}},
        {"OnAckQuickRollCall", [](N& n) { n.OnAckQuickRollCall(1, 2, kGuid); }, {}},
        {"OnOSDParamNoitfy", [](N& n) { n.OnOSDParamNoitfy(VideoOSDParam()); }, {}},
        {"OnCreateGroupRoomMsg", [&](N& n) { n.OnCreateGroupRoomMsg(rooms); }, {}},
        {"OnUserEnterGroupRoomRep", [&](N& n) { n.OnUserEnterGroupRoomRep(5, rooms.front(), 1); }, {}},
        {"OnCloseGroupRoomMsg", [&](N& n) { n.OnCloseGroupRoomMsg(roomIds); }, {}},
        {"OnGetWndStateReq", [](N& n) { n.OnGetWndStateReq(1, 2); }, {}},
        {"OnOpenFaceServerRep", [](N& n) { n.OnOpenFaceServerRep(1, 2, 3, 4, 5, "a", "b"); }, {}},
        {"OnStartRollcallRep", [](N& n) { n.OnStartRollcallRep(1, 2); }, {}},
        {"OnStartRollcallNotify", [](N& n) { n.OnStartRollcallNotify(1, "a", 2, 3, 4, 5, "b", "c"); }, {}},
        {"OnUploadRollcallResultNotify", [](N& n) { n.OnUploadRollcallResultNotify(1, 2, "a", "b", "c", "d"); }, {}},
        {"OnRollcallCancelNotify", [](N& n) { n.OnRollcallCancelNotify(1); }, {}},
        {"OnSetWndStateRep", [&](N& n) { n.OnSetWndStateRep(layouts); }, {}},
        {"OnH323CallReq", [&](N& n) { n.OnH323CallReq(0, callees); }, {}},
        {"OnH323HangupReq", [&](N& n) { n.OnH323HangupReq(0, callee); }, {}},
        {"OnH323ModeNotify", [](N& n) { n.OnH323ModeNotify(1, 2); }, {}},
        {"OnH323CallStateNotify", [](N& n) { n.OnH323CallStateNotify(1, 2, "555"); }, {}},
        {"OnControlCamera", [](N& n) { n.OnControlCamera(1, 2, 3, 4); }, {}},
        {"OnGetVideoPollingReq", [](N& n) { n.OnGetVideoPollingReq(1, 2); }, {}},
        {"OnSetVideoPollingRep", [](N& n) { n.OnSetVideoPollingRep({VideoPollingParam()}); }, {}},
        {"OnStartMainRoom", [](N& n) { n.OnStartMainRoom(); }, {}},
        {"OnReservedMainRoomEvent", [](N& n) { n.OnReservedMainRoomEvent(); }, {}},
        {"OnReservedMainRoomEvent2", [](N& n) { n.OnReservedMainRoomEvent2(); }, {}},
        {"OnExitMainRoom", [](N& n) { n.OnExitMainRoom(); }, {}},
        {"OnWndState without screen 0", [](N& n) {
             std::vector<MeetingWndState> others(2);
             others[0].screenID = 1;
             others[1].screenID = 2;
             n.OnWndState(others, true, true);
         },
         {}},
        {"OnWndState, empty", [](N& n) { n.OnWndState({}, true, true); }, {}},
        {"OnAddFile without an item", [](N& n) { n.OnAddFile(nullptr); }, {}},
        {"OnDelFile without an id", [](N& n) { n.OnDelFile(nullptr); }, {}},
        {"OnAddDir without an item", [](N& n) { n.OnAddDir(nullptr); }, {}},
        {"OnDelDir without an id", [](N& n) { n.OnDelDir(nullptr); }, {}},
    };
    for (const Row& row : rows) {
        row.call(notify());
        EXPECT_EQ(row.told, Told()) << row.name;
    }
}

// A user entering with share states set: the entry first, then its media share, screen share
// and screen-share audio from the core's record, whatever the share permissions say; a list
// is told user by user.
TEST_F(MeetingRoomNotifyTest, AUserEnteringIsToldWithTheShareStatesOfItsRecord) {
    ASSERT_NO_FATAL_FAILURE(SharePermissions(false));
    struct Case {
        const char* name;
        uint8_t audioShare, videoShare, mediaState, vnc, vncAudio;
        Lines told;
    };
    const Case cases[] = {
        {"only a video share id", 0, 3, 1, 0, 0, {"OnUserEnter u5:ann", "OnUserMediaShare 5 0 3 1"}},
        {"only an audio share id", 2, 0, 0, 0, 0, {"OnUserEnter u5:ann", "OnUserMediaShare 5 2 0 0"}},
        {"a media state without ids", 0, 0, 1, 0, 0, {"OnUserEnter u5:ann"}},
        {"screen share and its audio", 0, 0, 0, 2, 253,
         {"OnUserEnter u5:ann", "OnUserVNCState 5 2", "OnUserVNCAudioState 5 253"}},
        {"everything", 1, 2, 3, 4, 5,
         {"OnUserEnter u5:ann", "OnUserMediaShare 5 1 2 3", "OnUserVNCState 5 4", "OnUserVNCAudioState 5 5"}},
    };
    for (const Case& k : cases) {
        RoomUserInfo ann = User(5, "ann");
        ann.bAudioShareID = k.audioShare;
        ann.bVideoShareID = k.videoShare;
        ann.bMediaShareState = k.mediaState;
        ann.bVNCState = k.vnc;
        ann.bVNCAudioID = k.vncAudio;
        notify().OnUserEnter(ann);
        EXPECT_EQ(k.told, Told()) << k.name;
    }

    std::vector<RoomUserInfo> three{User(1, "a"), User(2, "b"), User(3, "c")};
    three[1].bVNCState = 1;
    notify().OnUserListEnter(three);
    EXPECT_EQ((Lines{"OnUserEnter u1:a", "OnUserEnter u2:b", "OnUserVNCState 2 1", "OnUserEnter u3:c"}), Told());
}

// Share changes of a user are dropped while the local user may not see others' shares; the
// second form of the media share is told all the same.
TEST_F(MeetingRoomNotifyTest, ShareChangesFollowTheSharePermissions) {
    auto changes = [this] {
        notify().OnUserVNCState(5, 2);
        notify().OnUserVNCAudioState(5, 253);
        notify().OnUserMediaShare(9, 5, 1, 2, 3);
        notify().OnUserMediaShare(5, 1, 2, 0);
        return Told();
    };
    EXPECT_EQ((Lines{"OnUserVNCState 5 2", "OnUserVNCAudioState 5 253", "OnUserMediaShare 5 1 2 3",
                     "OnUserMediaShare 5 1 2 0"}),
              changes());
    ASSERT_NO_FATAL_FAILURE(SharePermissions(false));
    EXPECT_EQ((Lines{"OnUserMediaShare 5 1 2 0"}), changes());
    // Each kind follows its own permission.
    ASSERT_NO_FATAL_FAILURE(SharePermissions(true, false));
    EXPECT_EQ((Lines{"OnUserVNCState 5 2", "OnUserVNCAudioState 5 253", "OnUserMediaShare 5 1 2 0"}), changes());
    ASSERT_NO_FATAL_FAILURE(SharePermissions(false, true));
    EXPECT_EQ((Lines{"OnUserMediaShare 5 1 2 3", "OnUserMediaShare 5 1 2 0"}), changes());
}

// The vote events hand the hub a holder of its own copy of the vote, tally included.
TEST_F(MeetingRoomNotifyTest, VoteEventsHandOverAHolderOfACopy) {
    CVoteInfo vote;
    vote.dwVoteID = 42;
    vote.strName = "lunch";
    vote.nDurationMinute = 0;
    VoteItem item;
    item.strContent = "where";
    item.lsOption.resize(2);
    vote.lsVoteItem.push_back(item);
    vote.AddVoteResult(8, false, {{0, {1}}});
    notify().OnStartVote(7, vote);
    vote.AddVoteResult(9, false, {{0, {1}}});
    notify().OnBrdVoteResult(6, vote);
    EXPECT_EQ((Lines{"OnStartVote 7 42 7", "OnBrdVoteResult 6 42 6"}), Told());
    ASSERT_EQ(2u, delegate->votes.size());
    vote.strName = "changed";
    for (size_t i = 0; i < 2; ++i) {
        std::shared_ptr<CVoteInfoObj> holder = delegate->votes[i];
        ASSERT_NE(nullptr, holder->voteInfo());
        EXPECT_NE(&vote, holder->voteInfo());
        std::string name;
        holder->getName(&name);
        EXPECT_EQ("lunch", name);
        EXPECT_EQ(i + 1, holder->getVoteUserCount());
        EXPECT_EQ(static_cast<int32_t>(i + 1), holder->voteInfo()->lsVoteItem.front().lsOption.back().nVotedCount);
    }
}

// File changes reach the delegate through the container's dispatcher too, until the adaptor
// is released.
TEST_F(MeetingRoomNotifyTest, FileEventsThroughTheDispatcherStopAfterRelease) {
    FileNotifyDispatcher& files = c.GetFileNotifyDispatcher();
    WFILELISTITEM file = File(L"a.txt");
    auto all = [&] {
        files.OnAddFile(&file);
        files.OnAddDir(&file);
        files.OnRenameRep(&kGuid, L"b.txt", 0);
        files.OnMoveFileRep(&kGuid, &kParent, 1);
        files.OnDelFile(&kGuid);
        files.OnDelDir(&kGuid);
    };
    adaptor->setUICallback(delegate);  // a second arming adds nothing twice
    all();
    const std::string g = kGuidText;
    EXPECT_EQ((Lines{"OnAddFile " + g + " a.txt", "OnAddDir " + g + " a.txt", "OnRenameRep " + g + " b.txt 0",
                     "OnMoveFileRep " + g + " " + kParentText + " 1", "OnDelFile " + g, "OnDelDir " + g}),
              Told());
    adaptor.reset();
    all();
    EXPECT_TRUE(Told().empty());
}

// One delegate releases another adaptor while a file change is handed round: the freed notify
// is not called for it (the dispatcher had it next in line).
TEST_F(MeetingRoomNotifyTest, AnotherAdaptorReleasedDuringAFileChangeIsNotCalled) {
    auto otherDelegate = std::make_shared<adaptortest::RecordingRoomDelegate>();
    auto other = std::make_unique<MeetingRoomStateAdaptor>();
    other->setUICallback(otherDelegate);
    WFILELISTITEM file = File(L"a.txt");
    delegate->after = [&] { other.reset(); };
    c.GetFileNotifyDispatcher().OnAddFile(&file);
    EXPECT_EQ((Lines{"OnAddFile " + std::string(kGuidText) + " a.txt"}), Told());
    EXPECT_EQ(nullptr, other);
    EXPECT_TRUE(otherDelegate->calls.empty());
    c.GetFileNotifyDispatcher().OnAddFile(&file);
    EXPECT_EQ((Lines{"OnAddFile " + std::string(kGuidText) + " a.txt"}), Told());
}

// The delegate goes while the meeting runs: the room's events go nowhere and the size query
// leaves its values.
TEST_F(MeetingRoomNotifyTest, ADelegateGoneMidMeetingHearsNothingAndTheQueryLeavesItsValues) {
    ASSERT_NO_FATAL_FAILURE(StartMeeting());
    EXPECT_FALSE(Told().empty()) << "the meeting's start replays the room's switches";
    std::weak_ptr<adaptortest::RecordingRoomDelegate> gone = delegate;
    delegate.reset();
    ASSERT_TRUE(gone.expired());
    CConfMainAction* action = Running();
    RoomUserInfo ann = User(5, "ann");
    std::vector<RoomUserInfo> users{ann};
    action->OnUserEnter(users);
    action->OnUserLeave(5);
    WFILELISTITEM file = File(L"a.txt");
    c.GetFileNotifyDispatcher().OnAddFile(&file);
    int32_t w = -1, h = -2;
    adaptor->GetNotify()->GetMaxVideoWidth(&w, &h);
    EXPECT_EQ(-1, w);
    EXPECT_EQ(-2, h);
}

// A delegate may release the adaptor from inside a message: the rest of that event is not
// told (the entry's share states, the rest of a list), and nothing touches the freed notify.
TEST_F(MeetingRoomNotifyTest, TheAdaptorReleasedFromInsideAMessageEndsTheEvent) {
    std::vector<RoomUserInfo> three{User(1, "a"), User(2, "b"), User(3, "c")};
    three[0].bVNCState = 1;
    // As the core's list event.
    delegate->after = [this] { adaptor.reset(); };
    adaptor->GetNotify()->OnUserListEnter(three);
    EXPECT_EQ((Lines{"OnUserEnter u1:a"}), Told());

    // As the running action tells the users one by one.
    adaptor = std::make_unique<MeetingRoomStateAdaptor>();
    adaptor->setUICallback(delegate);
    ASSERT_NO_FATAL_FAILURE(StartMeeting());
    Told();
    delegate->after = [this] { adaptor.reset(); };
    Running()->OnUserEnter(three);
    EXPECT_EQ((Lines{"OnUserEnter u1:a"}), Told());
    EXPECT_EQ(nullptr, State()->GetCallBack());
}

}  // namespace
