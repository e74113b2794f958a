// The meeting-room adaptor over the started container and the real in-meeting action: each
// command's room message read back from the session manager, the commands' silence outside a
// meeting and without their records, the link quality, and the adaptor released while its
// meeting runs.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "meetingcore/records/FileListItem.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingRoomFixture.h"

namespace {

using adaptortest::RoomMsg;
using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr uint64_t kHigh = uint64_t{1} << 32;  // above every 32-bit id

// The value of a field of a room message: "A/B" is element B inside A, "A@x" attribute x of A;
// a plain element gives its "val". "<none>" when missing.
std::string FieldOf(const std::string& text, const std::string& path) {
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* e = doc.RootElement();
    std::string attribute = "val";
    std::string rest = path;
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        attribute = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    std::istringstream parts(rest);
    std::string name;
    while (e != nullptr && std::getline(parts, name, '/')) e = e->FirstChildElement(name.c_str());
    if (e == nullptr) return "<none>";
    const char* value = e->Attribute(attribute.c_str());
    return value != nullptr ? value : "<none>";
}

class Quiet : public MeetingRoomStateDelegate {
public:
    std::vector<std::string> calls;
    void OnAddFile(const std::shared_ptr<FileListItemObj>&) override { calls.push_back("OnAddFile"); }
    void OnUserLeave(uint64_t id) override { calls.push_back("OnUserLeave " + std::to_string(id)); }
    void OnSetRoomMode(uint8_t mode) override { calls.push_back("OnSetRoomMode " + std::to_string(mode)); }
};

class MeetingRoomCommands : public adaptortest::MeetingRoomFixture<Quiet> {
protected:
    struct Row {
        const char* name;
        std::function<void(MeetingRoomStateAdaptor&)> command;
        int id;
        int inner;
        Fields fields;
    };

    // Every command that writes, with the message it must write.
    std::vector<Row> Rows() {
        auto wnd = std::make_shared<RoomWndStateObj>();
        wnd->layoutMode = 3;
        auto audio = std::make_shared<AudioChannelObj>();
        audio->bID = 4;
        audio->bHasAudio = 1;
        auto videos = std::make_shared<VideoChannelObjMap>();
        (*videos)[1] = std::make_shared<VideoChannelObj>();
        (*videos)[1]->bID = 2;
        auto user = std::make_shared<RoomUserInfoObj>();
        user->dwUserID = 7;
        user->strNickName = "bob";
        auto rights = std::make_shared<OperateRightsDataObj>();
        rights->operate = 1;
        rights->rights = 2;
        rights->user = 7;
        rights->rights_index = 4;
        auto roles = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"chair"});
        auto add = std::make_shared<std::set<std::string>>(std::set<std::string>{"Chat"});
        auto remove = std::make_shared<std::set<std::string>>(std::set<std::string>{"Vote"});
        tagLOGFONTA bigFont;
        bigFont.lfHeight = 40;
        bigFont.lfWeight = 700;
        const zmplatform::UIColor orange(1.0, 0.5, 0.25, 1.0);  // 255, 127, 63

        using A = MeetingRoomStateAdaptor;
        return {
            {"CmdSilent", [](A& a) { a.CmdSilent(); }, 6514, 0, {}},
            {"VNCControlState", [](A& a) { a.VNCControlState(kHigh + 7, 8, 2); }, 6700, 6701,
             {{"SrcUserID", "7"}, {"DstUserID", "8"}, {"msg/state", "2"}}},
            {"ControlCamera", [](A& a) { a.ControlCamera(7, 8, 3, 255); }, 6700, 6702,
             {{"msg/cmd", "3"}, {"msg/ID", "255"}}},
            {"AudioParamReq", [](A& a) { a.AudioParamReq(7, kHigh + 8); }, 6700, 6718,
             {{"SrcUserID", "7"}, {"DstUserID", "8"}}},
            {"VideoParamReq", [](A& a) { a.VideoParamReq(7, 8); }, 6700, 6737, {{"SrcUserID", "7"}, {"DstUserID", "8"}}},
            {"SetVVDev, signed index", [](A& a) { a.SetVVDev(7, 8, -1); }, 6700, 6707, {{"msg/VVDev", "-1"}}},
            {"CameraParamReq", [](A& a) { a.CameraParamReq(7, 8); }, 6700, 6708, {{"DstUserID", "8"}}},
            {"OnWndState, both flags NO: new form", [wnd](A& a) { a.OnWndState(wnd.get(), false, false); }, 6513, 0,
             {{"V3/LayoutMode", "3"}, {"V3/ScreenID", "0"}, {"V3/ValidFullMode", "0"}}},
            {"ChatMsg: the app's font whatever is given, colour 0x00BBGGRR",
             [orange, bigFont](A& a) { a.ChatMsg(7, 8, &orange, "hi <there>", &bigFont); }, 6512, 0,
             {{"SrcUserID", "7"}, {"DstUserID", "8"}, {"Color", std::to_string(0x003F7FFF)}, {"Text", "hi <there>"},
              {"Font@Name", "微软雅黑"}, {"Font@Height", "14"}, {"Font@Width", "0"}, {"Font@Weight", "400"},
              {"Font@CharSet", "1"}, {"Font@Italic", "0"}, {"Font@Underline", "0"}}},
            {"ChatMsg without a colour: black", [](A& a) { a.ChatMsg(7, 0, nullptr, "x", nullptr); }, 6512, 0,
             {{"Color", "0"}, {"Font@Height", "14"}}},
            {"RoomLock", [](A& a) { a.RoomLock(1); }, 6510, 0, {{"Lock", "1"}}},
            {"RoomMode", [](A& a) { a.RoomMode(2); }, 6510, 0, {{"Mode", "2"}}},
            {"RoomRecord", [](A& a) { a.RoomRecord(1); }, 6510, 0, {{"EnableRecord", "1"}}},
            {"UserDataState", [](A& a) { a.UserDataState(7, 2); }, 6509, 0, {{"UserID", "7"}, {"DataState", "2"}}},
            {"SharerStateWithUserId", [](A& a) { a.SharerStateWithUserId(7, 1); }, 6509, 0, {{"DataSharerState", "1"}}},
            {"ManagerStateWithUserId", [](A& a) { a.ManagerStateWithUserId(7, 1); }, 6509, 0, {{"ManagerState", "1"}}},
            {"UserVNCState", [](A& a) { a.UserVNCState(7, 2); }, 6509, 0, {{"VNCState", "2"}, {"VNCAudioID", "253"}}},
            {"UserMediaShare", [](A& a) { a.UserMediaShare(7, 1, 255, 3); }, 6509, 0,
             {{"UserID", "7"}, {"AudioShareID", "1"}, {"VideoShareID", "255"}, {"MediaShareState", "3"}}},
            {"UserAudioOutMute", [](A& a) { a.UserAudioOutMute(7, 1); }, 6509, 0, {{"AudioOutMute", "1"}}},
            {"UserPrivateTalkState", [](A& a) { a.UserPrivateTalkState(7, 8, 2); }, 6509, 0,
             {{"UserID", "7"}, {"PrivateTalk/DstUserID", "8"}, {"PrivateTalk/State", "2"}}},
            {"UserVideoState", [](A& a) { a.UserVideoState(7, 1, 2); }, 6509, 0, {{"Video/ID", "1"}, {"Video/State", "2"}}},
            {"UserAudioState", [](A& a) { a.UserAudioState(7, 255, 0); }, 6509, 0,
             {{"Audio/ID", "255"}, {"Audio/State", "0"}}},
            {"UserAvInfo", [audio, videos](A& a) { a.UserAvInfo(7, audio.get(), -1, videos.get()); }, 6508, 0,
             {{"UserID", "7"}, {"Audio/ID", "4"}, {"DefVideoDevID", "-1"}, {"Video/ID", "2"}}},
            {"UserUpdateInfo", [user](A& a) { a.UserUpdateInfo(user.get()); }, 6509, 0,
             {{"UserID", "7"}, {"Info/DisplayName", "bob"}}},
            {"UserWBMarkState", [](A& a) { a.UserWBMarkState(7, 2); }, 6509, 0, {{"WBMarkState", "2"}}},
            {"CloseRoom", [](A& a) { a.CloseRoom(-3, "bye"); }, 6507, 0, {{"Reason", "-3"}, {"Description", "bye"}}},
            {"KickUser", [](A& a) { a.KickUser(5, kHigh + 9); }, 6506, 0, {{"UserID", "9"}}},
            {"WriteServerRecordStatus", [](A& a) { a.WriteServerRecordStatus(2); }, 6510, 0,
             {{"ServerRecordStatus", "2"}}},
            {"InitComplete", [](A& a) { a.InitComplete(); }, 6517, 0, {}},
            {"ReqOfflines", [](A& a) { a.ReqOfflines(); }, 6503, 0, {}},
            {"LogoutReq", [](A& a) { a.LogoutReq(7, 900, "node-1"); }, 6505, 0,
             {{"UserID", "7"}, {"RoomID", "900"}, {"RoomSrvNodeID", "node-1"}}},
            {"SetRolePermissionWithRoles", [=](A& a) { a.SetRolePermissionWithRoles(roles.get(), add.get(), remove.get()); },
             6532, 0, {{"RoleCode", "chair"}, {"Chat", "1"}, {"Vote", "0"}}},
            {"SetUserPermissionWithUser", [=](A& a) { a.SetUserPermissionWithUser(7, add.get(), nullptr); }, 6535, 0,
             {{"UserID", "7"}, {"Chat", "1"}, {"Vote", "<none>"}}},
            {"WriteRequestOperRightWithRequest", [](A& a) { a.WriteRequestOperRightWithRequest(true, 0x103); }, 6530, 0,
             {{"Operation", "1"}, {"RightType", "3"}}},
            {"WriteQueryOperateRights", [rights](A& a) { a.WriteQueryOperateRights(rights.get()); }, 6530, 0,
             {{"Operation", "1"}, {"RightType", "2"}, {"UserID", "7"}, {"RightIndex", "4"}}},
            {"AVMixParamReq", [](A& a) { a.AVMixParamReq(); }, 6520, 0, {}},
            {"AckQuickRollCall",
             [](A& a) { a.AckQuickRollCall(7, 8, "11223344,5566,7788,01,02,03,04,05,06,07,ff"); }, 6700, 6723,
             {{"SrcUserID", "7"}, {"DstUserID", "8"}, {"msg/GUID", "{11223344-5566-7788-0102-0304050607ff}"}}},
            {"AckQuickRollCall, a text of another shape: the zero GUID",
             [](A& a) { a.AckQuickRollCall(7, 8, "{11223344-5566-7788-0102-030405060708}"); }, 6700, 6723,
             {{"msg/GUID", "{00000000-0000-0000-0000-000000000000}"}}},
            {"ReqChairRight", [](A& a) { a.ReqChairRight(1, "pw"); }, 6511, 0, {{"ChairRight", "1"}, {"ChairPwd", "pw"}}},
            {"RoomEnableChat", [](A& a) { a.RoomEnableChat(1); }, 6510, 0, {{"EnableChat", "1"}}},
            {"RoomEnableP2PChat", [](A& a) { a.RoomEnableP2PChat(0); }, 6510, 0, {{"EnableP2PChat", "0"}}},
            {"RoomEnablePubChat", [](A& a) { a.RoomEnablePubChat(1); }, 6510, 0, {{"EnablePubChat", "1"}}},
            {"RoomEnableSendFile", [](A& a) { a.RoomEnableSendFile(1); }, 6510, 0, {{"EnableSendFile", "1"}}},
            {"RoomEnableSaveWB", [](A& a) { a.RoomEnableSaveWB(0); }, 6510, 0, {{"EnableSaveWB", "0"}}},
            {"RoomReservePresenterVideo", [](A& a) { a.RoomReservePresenterVideo(1); }, 6510, 0,
             {{"EnableKeepVideo", "1"}}},
            {"UserEnableChat", [](A& a) { a.UserEnableChat(7, 0); }, 6509, 0, {{"UserID", "7"}, {"EnableChat", "0"}}},
            {"VideoPollPreNotify", [](A& a) { a.VideoPollPreNotify(7, 8, 1, 15); }, 6700, 6738,
             {{"SrcUserID", "7"}, {"msg/UserID", "8"}, {"msg/MediaID", "1"}, {"msg/RemainTime", "15"}}},
            {"SendInvitationCodeCmd", [](A& a) { a.SendInvitationCodeCmd(); }, 6534, 0, {}},
        };
    }

    // Every command run once; the messages they wrote.
    std::vector<RoomMsg> RunAll() {
        for (const Row& row : Rows()) row.command(*adaptor);
        return Written();
    }
};

TEST_F(MeetingRoomCommands, EachCommandWritesItsRoomMessageWithItsArguments) {
    ASSERT_NO_FATAL_FAILURE(StartMeeting());
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        row.command(*adaptor);
        const std::vector<RoomMsg> sent = Written();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(row.id, sent[0].id);
        EXPECT_EQ(row.inner, sent[0].inner);
        for (const auto& [path, value] : row.fields) EXPECT_EQ(value, FieldOf(sent[0].text, path)) << path;
    }
}

// Outside a meeting, and without the state after a reset, no command writes anything; a
// second setUICallback gives the state back.
TEST_F(MeetingRoomCommands, NothingIsWrittenOutsideAMeetingOrWithoutTheState) {
    EXPECT_TRUE(RunAll().empty()) << "before the meeting";

    ASSERT_NO_FATAL_FAILURE(StartMeeting());
    adaptor->resetMeetingRoom();
    EXPECT_TRUE(RunAll().empty()) << "after the reset";
    adaptor->startMeetingRoom();
    EXPECT_TRUE(Written().empty()) << "no meeting is started without the state";
    adaptor->setUICallback(delegate);
    EXPECT_EQ(Rows().size(), RunAll().size()) << "the state again";

    adaptor->exitMeetingRoom();
    Written();
    EXPECT_EQ(nullptr, State()->GetAction());
    EXPECT_TRUE(RunAll().empty()) << "after the meeting";
}

// The commands the app does not send, and commands whose records are missing, write nothing.
TEST_F(MeetingRoomCommands, EmptyCommandsAndMissingRecordsWriteNothing) {
    ASSERT_NO_FATAL_FAILURE(StartMeeting());
    auto audio = std::make_shared<AudioChannelObj>();
    auto videos = std::make_shared<VideoChannelObjMap>();
    auto add = std::make_shared<std::set<std::string>>(std::set<std::string>{"Chat"});
    auto vote = std::make_shared<CVoteInfoObj>();
    vote->setVoteInfo(std::make_unique<CVoteInfo>());
    using A = MeetingRoomStateAdaptor;
    const std::vector<std::pair<const char*, std::function<void(A&)>>> silent = {
        {"UserAvInfo without audio channel", [&](A& a) { a.UserAvInfo(7, nullptr, 0, videos.get()); }},
        {"UserAvInfo without video channels", [&](A& a) { a.UserAvInfo(7, audio.get(), 0, nullptr); }},
        {"UserUpdateInfo without a user", [](A& a) { a.UserUpdateInfo(nullptr); }},
        {"OnWndState without a layout", [](A& a) { a.OnWndState(nullptr, true, true); }},
        {"SetRolePermissionWithRoles without roles", [&](A& a) { a.SetRolePermissionWithRoles(nullptr, add.get(), nullptr); }},
        {"WriteQueryOperateRights without a record", [](A& a) { a.WriteQueryOperateRights(nullptr); }},
        {"StartVote", [&](A& a) { a.StartVote(7, {8}, vote.get()); }},
        {"VoteResult", [](A& a) { a.VoteResult(7, 8, 1, false, {}); }},
        {"CallInvitation", [](A& a) { a.CallInvitation(std::make_shared<CallUserInfoObj>()); }},
        {"Hangup", [](A& a) { a.Hangup(std::make_shared<CallUserInfoObj>()); }},
        {"SetAudioParam", [](A& a) {
             AudioParamObj p;
             a.SetAudioParam(7, 8, &p);
         }},
        {"StartQuickRollCall", [](A& a) { a.StartQuickRollCall(7, {8}, _guid_adaptor{}, 30); }},
        {"LoginReq", [](A& a) { a.LoginReq(7, 900, 7, "me", 1, "token", 0, "pw"); }},
    };
    for (const auto& [name, command] : silent) {
        command(*adaptor);
        EXPECT_TRUE(Written().empty()) << name;
    }
}

// A media processor that answers fixed loss figures.
class FigureMedia : public IMultiAVMP {
public:
    MULTIAV_QOSSTATE qos{};
    HRESULT result = S_OK;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return --m_refs; }
    HRESULT GetQosState(MULTIAV_QOSSTATE* state) override {
        if (result == S_OK) *state = qos;
        return result;
    }
    HRESULT Initialize(avcore::IZbpConnection*, IAudioDevice*, IVideoRenderManager*, IVideoRenderManager*,
                       IConfigCenter*) override { return E_FAIL; }
    HRESULT AddSource(uint8_t, const char*, IUnknown*) override { return E_FAIL; }
    HRESULT AddSource2(uint8_t, const char*, IUnknown*, CHANNELTYPE) override { return E_FAIL; }
    HRESULT RemoveSource(uint8_t, const char*) override { return E_FAIL; }
    HRESULT RemoveAllSource() override { return E_FAIL; }
    HRESULT EnableWinSizeAdaptive(uint8_t, const char*, bool) override { return E_FAIL; }
    HRESULT SetVideoSourceMaxParam(const char*, const VideoMaxParam*) override { return E_FAIL; }
    HRESULT EnableSend(uint8_t, const char*, bool) override { return E_FAIL; }
    HRESULT StartRecvMedia(const char*, uint8_t, const char*, uint32_t) override { return E_FAIL; }
    HRESULT StartRecvMedia2(const char*, uint8_t, const char*, uint32_t, CHANNELTYPE) override { return E_FAIL; }
    HRESULT StopRecvMedia(const char*, uint8_t, const char*) override { return E_FAIL; }
    HRESULT PauseRecvMedia(const char*, uint8_t, const char*, bool) override { return E_FAIL; }
    HRESULT SetDataSink(const char*, uint64_t, uint8_t, const char*, IMediaDataSink*) override { return E_FAIL; }
    HRESULT EnableReuseUdpPort(bool) override { return E_FAIL; }
    HRESULT WriteMediaSample(const char*, uint8_t, const char*, unsigned char*, uint32_t) override { return E_FAIL; }
    HRESULT SimulationLogin(const char*, uint8_t, const char*) override { return E_FAIL; }
    HRESULT GetFirstViewStats(const char*) override { return E_FAIL; }
    void ReportSendQosInfo(uint8_t, const char*, uint32_t*, uint32_t*, uint32_t*) override {}
    void ReportRecvQosInfo(const char*, uint8_t, const char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                           uint32_t*) override {}
    HRESULT RerequestRecvMedia(const char*, const char*) override { return E_FAIL; }
    HRESULT RerequestAllRecv() override { return E_FAIL; }

private:
    uint32_t m_refs = 0;
};

TEST_F(MeetingRoomCommands, NetStateFromTheMainSessionAndTheLossFigures) {
    FigureMedia media;
    struct Case {
        const char* name;
        uint32_t sessionState;
        bool sessionKnown;
        bool withMedia;
        HRESULT qosResult;
        MULTIAV_QOSSTATE qos;  // up max, up min, up avg, down max, down min, down avg
        int64_t level;
    };
    const Case cases[] = {
        {"session not connected", 2, true, true, S_OK, {}, 0},
        {"session unknown", 1, false, true, S_OK, {}, 0},
        {"no media yet", 1, true, false, S_OK, {}, 1},
        {"figures unreadable", 1, true, true, E_FAIL, {}, 1},
        {"no loss", 1, true, true, S_OK, {0, 0, 0, 0, 0, 0}, 5},
        {"up 3, down 4", 1, true, true, S_OK, {3, 0, 0, 9, 4, 6}, 3},
        {"up 9, down 0", 1, true, true, S_OK, {9, 0, 0, 0, 0, 0}, 1},
        {"the downstream minimum, not the maximum", 1, true, true, S_OK, {0, 7, 7, 9, 1, 8}, 4},
        {"up 7 is as low as it goes", 1, true, true, S_OK, {7, 0, 0, 0, 0, 0}, 1},
        {"up 2", 1, true, true, S_OK, {2, 0, 0, 0, 2, 0}, 4},
        {"figures below zero read as none", 1, true, true, S_OK, {-40, 0, 0, 0, -3, 0}, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        room.SetState(kRoom, k.sessionState);
        room.FailSessionInfo(!k.sessionKnown);
        c.SetMultiAVMP(k.withMedia ? &media : nullptr);
        media.qos = k.qos;
        media.result = k.qosResult;
        EXPECT_EQ(k.level, adaptor->checkNetState());
    }
    room.FailSessionInfo(false);
    c.SetMultiAVMP(nullptr);
}

// The adaptor released while its meeting runs (after a reset, too): neither the state, nor the
// running action, nor the file-list dispatcher keeps the freed notify; the meeting goes on
// telling nobody, and the next meeting starts without it.
TEST_F(MeetingRoomCommands, ReleasedWhileTheMeetingRunsNothingCallsTheFreedNotify) {
    ASSERT_NO_FATAL_FAILURE(StartMeeting());
    CConfMainAction* action = Running();
    WFILELISTITEM item;
    c.GetFileNotifyDispatcher().OnAddFile(&item);
    action->OnUserLeave(77);
    EXPECT_EQ((std::vector<std::string>{"OnAddFile", "OnUserLeave 77"}), delegate->calls);

    adaptor->resetMeetingRoom();  // the state forgotten for the commands, not for the release
    adaptor.reset();
    EXPECT_EQ(nullptr, State()->GetCallBack());
    EXPECT_EQ(nullptr, action->GetNotify());
    c.GetFileNotifyDispatcher().OnAddFile(&item);
    action->OnUserLeave(78);
    action->OnSessionClosed(kRoom);
    State()->StartMainMeetingRoom();
    ASSERT_NE(nullptr, Running());
    EXPECT_EQ(nullptr, Running()->GetNotify());
    EXPECT_EQ((std::vector<std::string>{"OnAddFile", "OnUserLeave 77"}), delegate->calls);
}

// A second adaptor takes the state over; releasing the first leaves the second's notify in
// place, for the meeting the second starts.
TEST_F(MeetingRoomCommands, ReleasingAnAdaptorLeavesAnotherAdaptorsNotify) {
    auto other = std::make_shared<Quiet>();
    auto second = std::make_unique<MeetingRoomStateAdaptor>();
    second->setUICallback(other);
    adaptor.reset();
    EXPECT_EQ(second->GetNotify(), State()->GetCallBack());
    second->startMeetingRoom();
    ASSERT_NE(nullptr, Running());
    Running()->OnUserLeave(5);
    WFILELISTITEM item;
    c.GetFileNotifyDispatcher().OnAddFile(&item);
    EXPECT_EQ((std::vector<std::string>{"OnUserLeave 5", "OnAddFile"}), other->calls);
    State()->ExitMainMeetingRoom();
    second.reset();
    EXPECT_EQ(nullptr, State()->GetCallBack());
}

}  // namespace
