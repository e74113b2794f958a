// The conference message writer: the exact text of every outgoing message (golden XML), what
// the log shows of it, refused input, the session it goes on and the login steps it marks.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ProtocolLogCapture.h"
#include "tests/support/RecordingSessionManager.h"
#include "framecore/base/WXmlParser.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "tests/support/StubWLog.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/DesktopLog.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"

namespace {

using zmtest::RecordingSessionManager;

constexpr uint16_t kSession = 3;
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network byte order

// ---- Sample records ----

const _GUID kGuid = {0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
#define GUID_TEXT "{12345678-9abc-def0-0123-456789abcdef}"

ClientConfig SampleConfig() {
    ClientConfig config;
    config.strClientVersion = "2.1.0";
    config.strDeviceID = "dev-1";
    return config;
}

LoginParam SampleLogin(bool unregistered) {
    LoginParam param;
    param.nUserLoginType = 2;
    param.strLastUserName = "alice";
    param.strLastNickName = "Al";
    param.token = "tok";
    param.strUserPassword = "pw1";
    param.bLoginWithUnRegister = unregistered ? 1 : 0;
    return param;
}

ClientCapability SampleCapability() {
    ClientCapability capability;
    capability.nClientMode = 2;
    capability.nDownloadBitrate = 256000;
    return capability;
}

ChatMsgInfo SampleChat(bool withFont) {
    ChatMsgInfo msg;
    msg.msg_number = 4;
    msg.msg = "hi";
    msg.color = 255;
    msg.src_user_id = 5;
    msg.dst_user_id = 0;
    msg.src_real_user = {1, 99, "Live"};
    msg.dst_real_user = {2, 100, ""};
    if (withFont) {
        tagLOGFONTA font;
        std::strcpy(font.lfFaceName, "Arial");
        font.lfHeight = -12;
        font.lfWeight = 400;
        font.lfUnderline = 1;
        font.lfCharSet = 134;
        font.lfItalic = 1;
        msg.font = font;
    }
    return msg;
}

VideoParam SampleVideoParam() {
    VideoParam p;
    p.nEncoderID = 3;
    p.nEncoderMode = 1;
    p.nFrameRate = 15;
    p.nVBRQuality = 80;
    p.nBitrate = 512000;
    p.nKeyFrameInterval = 100;
    p.nWidth = 640;
    p.nHeigth = 480;
    p.bAutoAdjust = 1;
    p.bShowSysTime = 1;
    p.bShowUserName = 1;
    p.bDefCamera = 1;
    p.videoModel = 2;
    return p;
}
#define VIDEO_FIELDS                                                                                          \
    R"(<EncoderID val="3" /><EncoderMode val="1" /><FrameRate val="15" /><VBRQuality val="80" />)"            \
    R"(<Bitrate val="512000" /><KeyFrameInterval val="100" /><CapDevId val="0" /><Width val="640" />)"        \
    R"(<Heigth val="480" /><VideoInput val="0" /><VideoStandand val="0" /><AutoAdjust val="1" />)"            \
    R"(<Denoise val="0" /><VSlip val="0" /><ShowSysTime val="1" /><ShowUserName val="1" /><DefCamera val="1" />)" \
    R"(<VideoModal val="2" />)"

AudioParam SampleAudioParam() {
    AudioParam p;
    p.nPlayDevIndex = 1;
    p.nCapVolume = 80;
    p.nPlayVolume = 70;
    p.bCapVolumeAutoAdjust = 1;
    p.nEncoderID = 7;
    p.nAEC = 1;
    p.nANS = 1;
    p.nAGC = 1;
    p.bAudioEngine = 2;
    return p;
}
#define AUDIO_FIELDS                                                                                          \
    R"(<CapDevId val="0" /><PlayDevId val="1" /><CapInput val="0" /><CapVolume val="80" /><PlayVolume val="70" />)" \
    R"(<CapVolumeAutoAdjust val="1" /><EncoderID val="7" /><AEC val="1" /><ANS val="1" /><FEC val="0" />)"    \
    R"(<AGC val="1" /><VAD val="0" /><AutoAdjust val="0" /><AudioEngine val="2" />)"

RemoteCameraParam SampleCamera() {
    RemoteCameraParam camera;
    camera.nMediaID = 1;
    camera.strName = L"Cam\u00e9";
    camera.param.nCameraType = 2;
    camera.param.nControlPort = 3;
    camera.param.nBaudRate = 9600;
    camera.param.nAddrCode = 1;
    return camera;
}
#define CAMERA_FIELDS                                                                                    \
    "<Name val=\"Cam\xc3\xa9\" />"                                                                      \
    R"(<MediaID val="1" /><DevIndex val="0" /><Type val="2" /><Port val="3" /><BaudRate val="9600" />)" \
    R"(<AddrCode val="1" />)"

CVoteInfo SampleVote() {
    CVoteInfo vote;
    vote.dwVoteID = 11;
    vote.dwCreateUserID = 5;
    vote.strName = "Q";
    vote.strDesc = "D";
    vote.nDurationMinute = 15;
    vote.bRememName = true;
    vote.dwAllUserCount = 3;
    vote.dwVotedUserCount = 2;
    vote.dwGiveupUserCount = 1;
    VoteItem item;
    item.nType = 1;
    item.strContent = "Color?";
    item.lsOption = {{"Red", false, 2}, {"Blue", false, 1}};
    vote.lsVoteItem.push_back(item);
    return vote;
}
#define VOTE_HEAD(remember) \
    R"(<ID val="11" /><Creator val="5" /><Name val="Q" /><Desc val="D" /><Dura val="15" /><Remem val=")" remember R"(" />)"

std::map<uint32_t, GroupRoomUser> SampleMembers() {
    return {{8, GroupRoomUser{8, 2}}, {3, GroupRoomUser{3, 3}}};
}
#define MEMBERS R"(<User><ID val="3" /><Right val="3" /></User><User><ID val="8" /><Right val="2" /></User>)"

std::list<CallUserInfo> SampleCallees() {
    CallUserInfo phone("1380000");
    phone.strNickName = "Tel";
    phone.dwUserID = 50;
    CallUserInfo user;
    user.dwUserID = 51;
    user.strPhoneNumber = "200";
    user.strNickName = "Ann";
    return {phone, user};
}

MeetingWndState::DataBlock Block(uint8_t pos, int32_t type, uint32_t data, uint32_t userData) {
    MeetingWndState::DataBlock block;
    block.pos = pos;
    block.dataType = type;
    block.dataID = data;
    block.userData = userData;
    return block;
}

MeetingWndState OnScreen(uint8_t screen) {
    MeetingWndState state;
    state.screenID = screen;
    state.tabArea.screenID = screen;
    state.splitArea.screenID = screen;
    return state;
}

#define DEFAULT_SUMMARY                                                                                        \
    R"(<Mode val="1" /><Full val="0" /><DataActive val="0" /><VideoRelayID val="4" /><FullVideoID val="0" />)" \
    R"(<FullVideoMediaID val="0" /><ValidFullMode val="1" />)"
#define V3_HEAD(screen, layout) \
    R"(<V3><ScreenID val=")" screen R"(" /><LayoutMode val=")" layout R"(" />)"
#define V3_FULL_DEFAULT(valid) \
    R"(<FullDataType val="6" /><FullDataID val="0" /><FullUserData val="0" /><ValidFullMode val=")" valid R"(" />)"
#define DEFAULT_AREAS                                                                               \
    R"(<DataArea><ID val="1" /><ScreenID val="0" /><Style val="1" /><UserData val="0" /></DataArea>)" \
    R"(<DataArea><ID val="2" /><ScreenID val="0" /><Style val="2" /><UserData val="4" /></DataArea>)"

// ---- Golden messages ----

struct Golden {
    const char* name;
    std::function<HRESULT(IConfMsgWriter&)> write;
    std::string xml;
};

#define U2U(dst, sub) R"(<cmd id="6700"><SrcUserID val="5" /><DstUserID val=")" dst R"(" /><msg id=")" sub R"(")"

std::vector<Golden> GoldenMessages() {
    return {
        // Entrance, front server and room session.
        {"EntranceConfig", [](IConfMsgWriter& w) { return w.WriteEntranceConfigReq(SampleConfig()); },
         R"(<cmd id="1000" ver="1.0"><TerminalType val="3" /><ClientVersion val="2.1.0" /><DeviceID val="dev-1" /></cmd>)"},
        {"FrontUserLogin",
         [](IConfMsgWriter& w) { return w.WriteFrontUserLoginReq(SampleConfig(), SampleLogin(false)); },
         R"(<cmd id="30000" ver="1.3"><ClientType val="1" /><TerminalType val="3" /><UserType val="1" />)"
         R"(<AppType val="11" /><UserLoginType val="2" /><UserName val="alice" /><ProductName val="ZMM003" />)"
         R"(<Token val="tok" /><LoginServerAddr val="127.0.0.1:8081" /><UserPassword val="pw1" /></cmd>)"},
        {"FrontUserLoginUnregistered",
         [](IConfMsgWriter& w) { return w.WriteFrontUserLoginReq(SampleConfig(), SampleLogin(true)); },
         R"(<cmd id="30000" ver="1.3"><ClientType val="1" /><TerminalType val="3" /><UserType val="0" />)"
         R"(<AppType val="11" /><UserLoginType val="2" /><UserName val="Al" /><ProductName val="ZMM003" />)"
         R"(<Token val="tok" /><LoginServerAddr val="127.0.0.1:8081" /><UserPassword val="pw1" /></cmd>)"},
        {"FrontUserLogout", [](IConfMsgWriter& w) { return w.WriteFrontUserLogoutReq(); }, R"(<cmd id="30010" />)"},
        {"FrontRoomList", [](IConfMsgWriter& w) { return w.WriteFrontRoomListReq(MCUROOMLISTTYPE(1)); },
         R"(<cmd id="30002" ver="1.3"><IsGetAllList val="1" /><IsGetRoomDesc val="0" /></cmd>)"},
        {"FrontRoomLogin",
         [](IConfMsgWriter& w) { return w.WriteFrontRoomLoginReq("abc", "node-1", 123, 11, "srv"); },
         R"(<cmd id="30004" ver="1.3"><RoomID val="123" /><RoomNodeID val="node-1" /><RoomAppID val="11" />)"
         R"(<PreferServer val="srv" /><RoomPassword val="abc" /></cmd>)"},
        {"FrontRoomLoginNulls",
         [](IConfMsgWriter& w) { return w.WriteFrontRoomLoginReq(nullptr, "node-1", 123, 11, nullptr); },
         R"(<cmd id="30004" ver="1.3"><RoomID val="123" /><RoomNodeID val="node-1" /><RoomAppID val="11" />)"
         R"(<RoomPassword val="" /></cmd>)"},
        {"FrontRoomLoginOut", [](IConfMsgWriter& w) { return w.WriteFrontRoomLoginOutReq("node-1", 123); },
         R"(<cmd id="30008" ver="1.3"><RoomID val="123" /><RoomNodeID val="node-1" /></cmd>)"},
        {"Login",
         [](IConfMsgWriter& w) {
             return w.WriteLoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "rs-1", 123, 77, 5001, "alice", 2,
                                    "tok", 0, "rpw", SampleCapability(), 86, "dev-1");
         },
         R"(<cmd id="6501" ver="3.0"><ClientType val="1" /><TerminalType val="1" /><RoomSrvNodeID val="rs-1" />)"
         R"(<RoomID val="123" /><UserID val="77" /><ShortNumber val="5001" /><UserName val="alice" />)"
         R"(<UserType val="2" /><Token val="tok" /><VerifyMode val="0" /><LanCode val="86" /><JoinType val="3" />)"
         R"(<LoginServerAddr val="127.0.0.1:8081" /><Capability><Mode val="2" /><DownBitrate val="256000" />)"
         R"(</Capability><RoomPassword val="rpw" /><DeviceID val="dev-1" /></cmd>)"},
        {"LoginNoShortNumberHighUserID",
         [](IConfMsgWriter& w) {
             return w.WriteLoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "rs-1", 123, 0xFFFFFFFFu, 0, "alice",
                                    2, "tok", 1, "", SampleCapability(), 86, "dev-1");
         },
         R"(<cmd id="6501" ver="3.0"><ClientType val="1" /><TerminalType val="1" /><RoomSrvNodeID val="rs-1" />)"
         R"(<RoomID val="123" /><UserID val="-1" /><UserName val="alice" />)"
         R"(<UserType val="2" /><Token val="tok" /><VerifyMode val="1" /><LanCode val="86" /><JoinType val="3" />)"
         R"(<LoginServerAddr val="127.0.0.1:8081" /><Capability><Mode val="2" /><DownBitrate val="256000" />)"
         R"(</Capability><RoomPassword val="" /><DeviceID val="dev-1" /></cmd>)"},
        {"Logout", [](IConfMsgWriter& w) { return w.WriteLogoutReq(77, 123, "rs-1"); },
         R"(<cmd id="6505"><UserID val="77" /><RoomID val="123" /><RoomSrvNodeID val="rs-1" /></cmd>)"},
        {"ReqOfflines", [](IConfMsgWriter& w) { return w.WriteReqOfflines(); }, R"(<cmd id="6503" />)"},
        {"InitComplete", [](IConfMsgWriter& w) { return w.WriteInitComplete(); }, R"(<cmd id="6517" />)"},
        {"QueryDeptList", [](IConfMsgWriter& w) { return w.WriteQueryDeptList(); }, R"(<cmd id="6528" ver="3.0" />)"},
        {"SetRolePermission", [](IConfMsgWriter& w) { return w.WriteSetRolePermission({"host"}, {"a"}, {"b"}); },
         R"(<cmd id="6532"><RoleCode val="host" /><a val="1" /><b val="0" /></cmd>)"},
        {"SetRolePermissionSorted",
         [](IConfMsgWriter& w) { return w.WriteSetRolePermission({"r2", "r1"}, {"z", "m"}, {}); },
         R"(<cmd id="6532"><RoleCode val="r2" /><RoleCode val="r1" /><m val="1" /><z val="1" /></cmd>)"},
        {"SetUserPermission", [](IConfMsgWriter& w) { return w.WriteSetUserPermission(9, {"x"}, {"y"}); },
         R"(<cmd id="6535"><UserID val="9" /><x val="1" /><y val="0" /></cmd>)"},
        {"SetReceiveLanguage", [](IConfMsgWriter& w) { return w.WriteSetReceiveLanguage(9, "en"); },
         R"(<cmd id="6540"><UserID val="9" /><Language val="en" /></cmd>)"},
        {"InvitationCode", [](IConfMsgWriter& w) { return w.WriteInvitationCodeReq(); },
         R"(<cmd id="6534"><InviteCode val="" /></cmd>)"},

        // User state.
        {"UserDataState", [](IConfMsgWriter& w) { return w.WriteUserDataState(5, 2); },
         R"(<cmd id="6509"><UserID val="5" /><DataState val="2" /></cmd>)"},
        {"SharerState", [](IConfMsgWriter& w) { return w.WriteSharerState(5, 1); },
         R"(<cmd id="6509"><UserID val="5" /><DataSharerState val="1" /></cmd>)"},
        {"ManagerState", [](IConfMsgWriter& w) { return w.WriteManagerState(5, 1); },
         R"(<cmd id="6509"><UserID val="5" /><ManagerState val="1" /></cmd>)"},
        {"AudioOutMute", [](IConfMsgWriter& w) { return w.WriteUserAudioOutMute(5, 1); },
         R"(<cmd id="6509"><UserID val="5" /><AudioOutMute val="1" /></cmd>)"},
        {"WBMarkState", [](IConfMsgWriter& w) { return w.WriteUserWBMarkState(5, 2); },
         R"(<cmd id="6509"><UserID val="5" /><WBMarkState val="2" /></cmd>)"},
        {"UserEnableChat", [](IConfMsgWriter& w) { return w.WriteUserEnableChat(5, 0); },
         R"(<cmd id="6509"><UserID val="5" /><EnableChat val="0" /></cmd>)"},
        {"GroupState", [](IConfMsgWriter& w) { return w.WriteUserGroupState(5, 2); },
         R"(<cmd id="6509"><UserID val="5" /><GroupState val="2" /></cmd>)"},
        {"VNCState", [](IConfMsgWriter& w) { return w.WriteUserVNCState(5, 1, 255); },
         R"(<cmd id="6509"><UserID val="5" /><VNCState val="1" /><VNCAudioID val="255" /></cmd>)"},
        {"MediaShare", [](IConfMsgWriter& w) { return w.WriteUserMediaShare(5, 1, 2, 3); },
         R"(<cmd id="6509"><UserID val="5" /><MediaShareState val="3" /><AudioShareID val="1" />)"
         R"(<VideoShareID val="2" /></cmd>)"},
        {"PrivateTalk", [](IConfMsgWriter& w) { return w.WriteUserPrivateTalkState(5, 6, 1); },
         R"(<cmd id="6509"><UserID val="5" /><PrivateTalk><DstUserID val="6" /><State val="1" /></PrivateTalk></cmd>)"},
        {"VideoState", [](IConfMsgWriter& w) { return w.WriteUserVideoState(5, 1, 2); },
         R"(<cmd id="6509"><UserID val="5" /><Video><ID val="1" /><State val="2" /></Video></cmd>)"},
        {"AudioState", [](IConfMsgWriter& w) { return w.WriteUserAudioState(5, 0, 2); },
         R"(<cmd id="6509"><UserID val="5" /><Audio><ID val="0" /><State val="2" /></Audio></cmd>)"},
        {"UserUpdateInfo",
         [](IConfMsgWriter& w) {
             RoomUserInfo user;
             user.dwUserID = 5;
             user.bSex = 1;
             user.strUserName = "bob";
             user.strNickName = "Bob";
             user.strTel = "1";
             user.strMobile = "2";
             user.strEMail = "b@x";
             return w.WriteUserUpdateInfo(user);
         },
         R"(<cmd id="6509"><UserID val="5" /><Info><Sex val="1" /><DisplayName val="Bob" /><Tel val="1" />)"
         R"(<Mobile val="2" /><EMail val="b@x" /></Info></cmd>)"},

        // Audio and video channels.
        {"UserAudioInfo",
         [](IConfMsgWriter& w) {
             AudioChannel audio;
             audio.nOperation = 1;
             audio.strName = "mic";
             return w.WriteUserAudioInfo(5, audio);
         },
         R"(<cmd id="6508"><UserID val="5" /><Audio><Operation val="1" /><ID val="0" /><Name val="mic" /></Audio></cmd>)"},
        {"UserVideoInfo",
         [](IConfMsgWriter& w) {
             VideoChannel video;
             video.nOperation = 2;
             video.bID = 1;
             video.strName = "cam";
             return w.WriteUserVideoInfo(5, video);
         },
         R"(<cmd id="6508"><UserID val="5" /><Video><Operation val="2" /><ID val="1" /><Name val="cam" /></Video></cmd>)"},
        {"UserDefVideoDevID",
         [](IConfMsgWriter& w) {
             VideoChannel video;
             video.nOperation = 2;
             video.bID = 1;
             video.strName = "cam";
             return w.WriteUserDefVideoDevID(5, video, 1);
         },
         R"(<cmd id="6508"><UserID val="5" /><Video><Operation val="2" /><ID val="1" /><Name val="cam" /></Video>)"
         R"(<DefVideoDevID val="1" /></cmd>)"},
        {"UserAvInfo",
         [](IConfMsgWriter& w) {
             AudioChannel audio;
             audio.nOperation = 1;
             audio.bHasAudio = 1;
             audio.strName = "mic";
             std::map<uint32_t, VideoChannel> videos;
             videos[2].bID = 2;
             videos[2].strName = "cam2";
             videos[1].bID = 1;
             videos[1].strName = "cam1";
             return w.WriteUserAvInfo(5, audio, 1, videos);
         },
         R"(<cmd id="6508"><UserID val="5" /><Audio><Operation val="1" /><ID val="0" /><Name val="mic" /></Audio>)"
         R"(<DefVideoDevID val="1" /><Video><Operation val="0" /><ID val="1" /><Name val="cam1" /></Video>)"
         R"(<Video><Operation val="0" /><ID val="2" /><Name val="cam2" /></Video></cmd>)"},
        {"UserAvInfoNoAudioNoVideo", [](IConfMsgWriter& w) { return w.WriteUserAvInfo(5, AudioChannel(), 0, {}); },
         R"(<cmd id="6508"><UserID val="5" /><DefVideoDevID val="0" /></cmd>)"},

        // Room state.
        {"RoomLock", [](IConfMsgWriter& w) { return w.WriteRoomLock(1); }, R"(<cmd id="6510"><Lock val="1" /></cmd>)"},
        {"RoomMode", [](IConfMsgWriter& w) { return w.WriteRoomMode(2); }, R"(<cmd id="6510"><Mode val="2" /></cmd>)"},
        {"RoomRecord", [](IConfMsgWriter& w) { return w.WriteRoomRecord(1); },
         R"(<cmd id="6510"><EnableRecord val="1" /></cmd>)"},
        {"EnableMsgCheck", [](IConfMsgWriter& w) { return w.WriteEnableMsgCheck(2); },
         R"(<cmd id="6510"><EnableChatMsgCheck val="2" /></cmd>)"},
        {"RoomEnableChat", [](IConfMsgWriter& w) { return w.WriteRoomEnableChat(1); },
         R"(<cmd id="6510"><EnableChat val="1" /></cmd>)"},
        {"RoomEnableP2PChat", [](IConfMsgWriter& w) { return w.WriteRoomEnableP2PChat(0); },
         R"(<cmd id="6510"><EnableP2PChat val="0" /></cmd>)"},
        {"RoomEnablePubChat", [](IConfMsgWriter& w) { return w.WriteRoomEnablePubChat(1); },
         R"(<cmd id="6510"><EnablePubChat val="1" /></cmd>)"},
        {"RoomEnableSendFile", [](IConfMsgWriter& w) { return w.WriteRoomEnableSendFile(1); },
         R"(<cmd id="6510"><EnableSendFile val="1" /></cmd>)"},
        {"RoomEnableSaveWB", [](IConfMsgWriter& w) { return w.WriteRoomEnableSaveWB(1); },
         R"(<cmd id="6510"><EnableSaveWB val="1" /></cmd>)"},
        {"ReservePresenterVideo", [](IConfMsgWriter& w) { return w.WriteRoomReservePresenterVideo(1); },
         R"(<cmd id="6510"><EnableKeepVideo val="1" /></cmd>)"},
        {"VoiceMotivation", [](IConfMsgWriter& w) { return w.WriteRoomEnableVoiceMotivation(1); },
         R"(<cmd id="6510"><EnableVoiceMotivation val="1" /></cmd>)"},
        {"H323VideoMode", [](IConfMsgWriter& w) { return w.WriteH323VideoMode(2, 4); },
         R"(<cmd id="6510"><H323VideoMode val="2" /><H323VideoNum val="4" /></cmd>)"},
        {"ServerRecordStatus", [](IConfMsgWriter& w) { return w.WriteServerRecordStatus(1); },
         R"(<cmd id="6510"><ServerRecordStatus val="1" /></cmd>)"},

        // Chat.
        {"ChatMsg", [](IConfMsgWriter& w) { return w.WriteChatMsg(SampleChat(false)); },
         R"(<cmd id="6512"><SrcUserID val="5" /><DstUserID val="0" /><Color val="255" /><Text val="hi" />)"
         R"(<SrcUserType val="1" /><SrcLiveUserId val="99" /><SrcLiveUserName val="Live" /><DstUserType val="2" />)"
         R"(<DstLiveUserId val="100" /></cmd>)"},
        {"ChatMsgCheckWithFont", [](IConfMsgWriter& w) { return w.WriteChatMsgCheck(SampleChat(true), true); },
         R"(<cmd id="6529"><SerialNumber val="4" /><CheckResult val="1" /><SrcUserID val="5" /><DstUserID val="0" />)"
         R"(<Color val="255" /><Text val="hi" /><Font Name="Arial" Width="0" Height="-12" Weight="400" )"
         R"(Underline="1" StrikeOut="0" CharSet="134" Italic="1" /><SrcUserType val="1" /><SrcLiveUserId val="99" />)"
         R"(<SrcLiveUserName val="Live" /><DstUserType val="2" /><DstLiveUserId val="100" /></cmd>)"},

        // Other room commands.
        {"AllowKnock", [](IConfMsgWriter& w) { return w.WriteAllowKnockNotify(5, true); },
         R"(<cmd id="6504"><UserID val="5" /><Allow val="1" /></cmd>)"},
        {"KickUser", [](IConfMsgWriter& w) { return w.WriteKickUser(5, 9); },
         R"(<cmd id="6506"><UserID val="9" /></cmd>)"},
        {"CloseRoomNullDescription", [](IConfMsgWriter& w) { return w.WriteCloseRoom(2, nullptr); },
         R"(<cmd id="6507"><Reason val="2" /><Description val="" /></cmd>)"},
        {"ReqChairRight", [](IConfMsgWriter& w) { return w.WriteReqChairRight(1, "cp"); },
         R"(<cmd id="6511"><ChairRight val="1" /><ChairPwd val="cp" /></cmd>)"},
        {"ReqChairRightNullPassword", [](IConfMsgWriter& w) { return w.WriteReqChairRight(0, nullptr); },
         R"(<cmd id="6511"><ChairRight val="0" /><ChairPwd val="" /></cmd>)"},
        {"Silent", [](IConfMsgWriter& w) { return w.WriteCmdSilent(); }, R"(<cmd id="6514" />)"},
        {"MeetingCharToAll",
         [](IConfMsgWriter& w) { return w.WriteCmdMeetingChar({}, 1, 2, 30, "hello", 5, 0xFF0000, 3); },
         R"(<cmd id="6515"><DstUser><UserID val="0" /></DstUser><Duration val="30" /><Data><Type val="1" />)"
         R"(<Align val="2" /><Content val="hello" /><RollTime val="5" /><FontColor val="16711680" />)"
         R"(<FontSize val="3" /></Data></cmd>)"},
        {"MeetingCharToUsers",
         [](IConfMsgWriter& w) { return w.WriteCmdMeetingChar({5, 6}, 1, 2, 30, "hello", 5, 0xFF0000, 3); },
         R"(<cmd id="6515"><DstUser><UserID val="5" /><UserID val="6" /></DstUser><Duration val="30" /><Data>)"
         R"(<Type val="1" /><Align val="2" /><Content val="hello" /><RollTime val="5" /><FontColor val="16711680" />)"
         R"(<FontSize val="3" /></Data></cmd>)"},
        {"CloseMeetingChar", [](IConfMsgWriter& w) { return w.WriteCmdCloseMeetingChar(); }, R"(<cmd id="6550" />)"},
        {"SendFileInfo",
         [](IConfMsgWriter& w) {
             return w.WriteSendFileInfo({}, kGuid, "a.txt", 100, 0xDEADBEEF, 12, "tcp:1.2.3.4:80");
         },
         R"(<cmd id="6516"><DstUser /><FileInfo><Guid val=")" GUID_TEXT R"(" /><Name val="a.txt" />)"
         R"(<Size val="100" /><CheckCode val="-559038737" /><SrvAppID val="12" />)"
         R"(<SrvAddrLink val="tcp:1.2.3.4:80" /></FileInfo></cmd>)"},
        {"WaterMarkStat", [](IConfMsgWriter& w) { return w.WriteWaterMarkStat(true, 30); },
         R"(<cmd id="6519"><DataItem><ItemID val="0" /><RoomData><msg id="6750"><WaterMarkState val="1" />)"
         R"(<Timer val="30" /></msg></RoomData></DataItem></cmd>)"},
        {"AVMixParamReq", [](IConfMsgWriter& w) { return w.WriteAVMixParamReq(); }, R"(<cmd id="6520" />)"},
        {"SetAVMixParam",
         [](IConfMsgWriter& w) {
             AudioMixParam audio{7, 1};
             VideoMixParam video{640, 480, 15, 3, 1, 512, 80, 100};
             return w.WriteSetAVMixParam(true, audio, video);
         },
         R"(<cmd id="6521"><EnableDefault val="1" /><Audio><FecType val="1" /><EncoderID val="7" /></Audio>)"
         R"(<Video><Width val="640" /><Height val="480" /><FrameRate val="15" /><EncoderID val="3" />)"
         R"(<EncoderMode val="1" /><Bitrate val="512" /><VBRQuality val="80" /><KeyFrameInterval val="100" />)"
         R"(</Video></cmd>)"},
        {"SetOSDParam", [](IConfMsgWriter& w) { return w.WriteSetOSDParam(VideoOSDParam()); },
         R"(<cmd id="6522"><DateTime><Pos val="3" /><Size val="2" /><Color val="16744448" /></DateTime>)"
         R"(<UserName><Pos val="1" /><Size val="2" /><Color val="16744448" /></UserName></cmd>)"},
        {"CreateGroupRoom",
         [](IConfMsgWriter& w) {
             GroupRoomInfo room;
             room.strTheme = "G1";
             room.dwMaxUserCount = 10;
             room.bEnableJoin = 1;
             room.mapUser = SampleMembers();
             return w.WriteCreateGroupRoom({room});
         },
         R"(<cmd id="6523"><RoomInfo><Theme val="G1" /><MaxUserCount val="10" /><EnableJoin val="1" />)"
         R"(<EnableLeave val="0" />)" MEMBERS R"(</RoomInfo></cmd>)"},
        {"EnterGroupRoom", [](IConfMsgWriter& w) { return w.WriteEnterGroupRoomReq(44, SampleMembers()); },
         R"(<cmd id="6524"><RoomID val="44" />)" MEMBERS R"(</cmd>)"},
        {"EnterMainRoom", [](IConfMsgWriter& w) { return w.WriteEnterMainRoomReq({5, 6}); },
         R"(<cmd id="6526"><UserID val="5" /><UserID val="6" /></cmd>)"},
        {"MeetingRename", [](IConfMsgWriter& w) { return w.WriteMeetingRenameReq("New"); },
         R"(<cmd id="6527"><Name val="New" /></cmd>)"},
        {"RequestOperRight", [](IConfMsgWriter& w) { return w.WriteRequestOperRight(true, 4); },
         R"(<cmd id="6530"><Operation val="1" /><RightType val="4" /></cmd>)"},
        {"QueryOperateRights", [](IConfMsgWriter& w) { return w.WriteQueryOperateRights({1, 2, 5, 3}); },
         R"(<cmd id="6530"><Operation val="1" /><RightType val="2" /><UserID val="5" /><RightIndex val="3" /></cmd>)"},
        {"OpenFaceServer", [](IConfMsgWriter& w) { return w.WriteOpenFaceServerReq(5, 1); },
         R"(<cmd id="6555"><SrcUserID val="5" /><SrcVideoID val="1" /></cmd>)"},
        {"StartRollcall", [](IConfMsgWriter& w) { return w.WriteStartRollcallReq("T", 60); },
         R"(<cmd id="6556"><RollcallTitle val="T" /><CountdownTime val="60" /></cmd>)"},
        {"UploadRollcallResult", [](IConfMsgWriter& w) { return w.WriteUploadRollcallResultReq(3, 4); },
         R"(<cmd id="6558"><RollcallID val="3" /><FaceID val="4" /></cmd>)"},
        {"CancelRollcall", [](IConfMsgWriter& w) { return w.WriteCancelRollcallReq(3); },
         R"(<cmd id="6559"><RollcallID val="3" /></cmd>)"},

        // Calls.
        {"CallInvitation", [](IConfMsgWriter& w) { return w.WriteCallInvitation(SampleCallees(), 1); },
         R"(<cmd id="6741"><CallType val="1" /><ReqCallInfo><CalleeUserID val="0" /><CalleeNum val="1380000" />)"
         R"(<CalleeNickName val="Tel" /></ReqCallInfo><ReqCallInfo><CalleeUserID val="51" />)"
         R"(<CalleeNum val="200" /><CalleeNickName val="Ann" /></ReqCallInfo></cmd>)"},
        {"Hangup", [](IConfMsgWriter& w) { return w.WriteHangup(SampleCallees(), 1); },
         R"(<cmd id="6743"><CallType val="1" /><ReqCallList><CalleeNum val="1380000" /><CalleeNum val="200" />)"
         R"(</ReqCallList></cmd>)"},
        {"CallList", [](IConfMsgWriter& w) { return w.WriteCallList(5, 123, 2); },
         R"(<cmd id="6746"><CallType val="2" /><CallerUserID val="5" /><RoomID val="123" /></cmd>)"},

        // User-to-user data.
        {"VNCControlState", [](IConfMsgWriter& w) { return w.WriteVNCControlState(5, 6, 1); },
         U2U("6", "6701") R"(><state val="1" /></msg></cmd>)"},
        {"ControlCamera", [](IConfMsgWriter& w) { return w.WriteControlCamera(5, 6, 3, 1); },
         U2U("6", "6702") R"(><cmd val="3" /><ID val="1" /></msg></cmd>)"},
        {"SetVideoParam", [](IConfMsgWriter& w) { return w.WriteSetVideoParam(5, 6, SampleVideoParam(), true); },
         U2U("6", "6705") ">" VIDEO_FIELDS R"(<EnableQos val="1" /></msg></cmd>)"},
        {"TransDataReceiveInfo", [](IConfMsgWriter& w) { return w.WriteTransDataReceiveInfo(5, 6, kGuid, 2); },
         U2U("6", "6706") R"(><Guid val=")" GUID_TEXT R"(" /><RecvState val="2" /></msg></cmd>)"},
        {"SetVVDev", [](IConfMsgWriter& w) { return w.WriteSetVVDev(5, 6, 2); },
         U2U("6", "6707") R"(><VVDev val="2" /></msg></cmd>)"},
        {"CameraParamReq", [](IConfMsgWriter& w) { return w.WriteCameraParamReq(5, 6); },
         U2U("6", "6708") R"( /></cmd>)"},
        {"CameraParamRep", [](IConfMsgWriter& w) { return w.WriteCameraParamRep(5, 6, {SampleCamera()}); },
         U2U("6", "6709") "><ParamItem>" CAMERA_FIELDS "</ParamItem></msg></cmd>"},
        {"SetCameraParam", [](IConfMsgWriter& w) { return w.WriteSetCameraParam(5, 6, SampleCamera()); },
         U2U("6", "6710") ">" CAMERA_FIELDS "</msg></cmd>"},
        {"AudioParamReq", [](IConfMsgWriter& w) { return w.WriteAudioParamReq(5, 6); },
         U2U("6", "6718") R"( /></cmd>)"},
        {"AudioParamRep",
         [](IConfMsgWriter& w) {
             RemoteAudioParam param;
             param.param = SampleAudioParam();
             param.lsPlayDevice = {L"Spk"};
             param.lsCapDevice = {L"Mic1", L"Mic2"};
             return w.WriteAudioParamRep(5, 6, param);
         },
         U2U("6", "6719") R"(><PlayDevice val="Spk" /><CapDevice val="Mic1" /><CapDevice val="Mic2" />)" AUDIO_FIELDS
                          "</msg></cmd>"},
        {"SetAudioParam", [](IConfMsgWriter& w) { return w.WriteSetAudioParam(5, 6, SampleAudioParam()); },
         U2U("6", "6735") ">" AUDIO_FIELDS "</msg></cmd>"},
        {"VideoParamReq", [](IConfMsgWriter& w) { return w.WriteVideoParamReq(5, 6); },
         U2U("6", "6737") R"( /></cmd>)"},
        {"VideoParamRep",
         [](IConfMsgWriter& w) {
             RemoteVideoParam param;
             param.nMaxVideoWidth = 640;
             param.nMaxVideoHeight = 480;
             param.nMaxQuality = 90;
             param.nMaxBitrate = 1000;
             param.nMaxFrameRate = 30;
             param.bEnableQos = 1;
             param.lsVideoParam.push_back({SampleVideoParam(), L"USB Cam", {L"In1"}});
             return w.WriteVideoParamRep(5, 6, param);
         },
         U2U("6", "6720") R"(><MaxVideoWidth val="640" /><MaxVideoHeight val="480" /><MaxQulity val="90" />)"
                          R"(<MaxBitRate val="1000" /><MaxFrameRate val="30" /><IndexCur val="0" /><EnableQos val="1" />)"
                          R"(<paramitem><CapDevice val="USB Cam" /><VideoInputList><Input val="In1" /></VideoInputList>)"
                          VIDEO_FIELDS "</paramitem></msg></cmd>"},
        {"StartQuickRollCall", [](IConfMsgWriter& w) { return w.WriteStartQuickRollCall(5, {6, 7}, kGuid, 60); },
         R"(<cmd id="6700"><SrcUserID val="5" /><DstUserList><UserID val="6" /><UserID val="7" /></DstUserList>)"
         R"(<msg id="6721"><GUID val=")" GUID_TEXT R"(" /><Duration val="60" /></msg></cmd>)"},
        {"StartQuickRollCallNoReceivers", [](IConfMsgWriter& w) { return w.WriteStartQuickRollCall(5, {}, kGuid, 60); },
         R"(<cmd id="6700"><SrcUserID val="5" /><DstUserList /><msg id="6721"><GUID val=")" GUID_TEXT
         R"(" /><Duration val="60" /></msg></cmd>)"},
        {"StopQuickRollCall", [](IConfMsgWriter& w) { return w.WriteStopQuickRollCall(5, {6}, kGuid); },
         R"(<cmd id="6700"><SrcUserID val="5" /><DstUserList><UserID val="6" /></DstUserList>)"
         R"(<msg id="6722"><GUID val=")" GUID_TEXT R"(" /></msg></cmd>)"},
        {"AckQuickRollCall", [](IConfMsgWriter& w) { return w.WriteAckQuickRollCall(5, 6, kGuid); },
         U2U("6", "6723") R"(><GUID val=")" GUID_TEXT R"(" /></msg></cmd>)"},
        {"VideoPollPreNotify", [](IConfMsgWriter& w) { return w.WriteVideoPollPreNotify(5, 8, 1, 3); },
         U2U("0", "6738") R"(><UserID val="8" /><MediaID val="1" /><RemainTime val="3" /></msg></cmd>)"},
        {"StartVote", [](IConfMsgWriter& w) { return w.WriteStartVote(5, {6}, SampleVote()); },
         R"(<cmd id="6700"><SrcUserID val="5" /><DstUserList><UserID val="6" /></DstUserList><msg id="6739">)"
         VOTE_HEAD("1") R"(<Item><Type val="1" /><Cont val="Color?" /><Opt><Text val="Red" /></Opt>)"
         R"(<Opt><Text val="Blue" /></Opt></Item></msg></cmd>)"},
        {"StopVote", [](IConfMsgWriter& w) { return w.WriteStopVote(5, 11); },
         U2U("0", "6740") R"(><ID val="11" /></msg></cmd>)"},
        {"CloseVote", [](IConfMsgWriter& w) { return w.WriteCloseVote(5, 11); },
         U2U("0", "6741") R"(><ID val="11" /></msg></cmd>)"},
        {"BrdVoteResult", [](IConfMsgWriter& w) { return w.WriteBrdVoteResult(5, {6}, SampleVote()); },
         R"(<cmd id="6700"><SrcUserID val="5" /><DstUserList><UserID val="6" /></DstUserList><msg id="6742">)"
         VOTE_HEAD("0") R"(<UserCount val="3" /><Voted val="2" /><Giveup val="1" /><Item><Type val="1" />)"
         R"(<Cont val="Color?" /><Opt><Text val="Red" /><Count val="2" /></Opt><Opt><Text val="Blue" />)"
         R"(<Count val="1" /></Opt></Item></msg></cmd>)"},
        {"VoteResult", [](IConfMsgWriter& w) { return w.WriteVoteResult(5, 6, 11, false, {{0, {1, 0}}, {1, {2}}}); },
         U2U("6", "6743") R"(><ID val="11" /><Giveup val="0" /><Ret><Item val="0" /><Sel val="1" /><Sel val="0" />)"
                          R"(</Ret><Ret><Item val="1" /><Sel val="2" /></Ret></msg></cmd>)"},
        {"VoteResultGiveUp", [](IConfMsgWriter& w) { return w.WriteVoteResult(5, 6, 11, true, {{0, {1}}}); },
         U2U("6", "6743") R"(><ID val="11" /><Giveup val="1" /></msg></cmd>)"},
        {"ClientWaterMark", [](IConfMsgWriter& w) { return w.WriteClientWaterMark(5); },
         U2U("0", "6748") R"( /></cmd>)"},
        {"ClientWaterMarkRet", [](IConfMsgWriter& w) { return w.WriteClientWaterMarkRet(5, 6); },
         U2U("6", "6749") R"(><UserID val="5" /></msg></cmd>)"},
        {"TellVideoPolling",
         [](IConfMsgWriter& w) {
             VideoPollingParam param;
             param.bPollingID = 2;
             param.bStatus = 1;
             param.bWindow = 3;
             param.nType = 1;
             param.dwInterval = 5;
             param.lsUserID = {7, 8};
             return w.TellVideoPolling(5, 6, {param});
         },
         U2U("6", "6756") R"(><VideoPolling val="2"><Type val="1" /><Operation val="1" /><Name val="" />)"
                          R"(<Screen val="0" /><Window val="3" /><Interval val="5000" /><Status val="1" /><UserList>)"
                          R"(<UserID val="7" /><UserID val="8" /></UserList></VideoPolling><VideoPollingEnd /></msg></cmd>)"},
        {"TellVideoPollingEmpty", [](IConfMsgWriter& w) { return w.TellVideoPolling(5, 6, {}); },
         U2U("6", "6756") R"(><VideoPollingEnd /></msg></cmd>)"},

        // Window layout.
        {"WndStateOneStateOnScreen2",
         [](IConfMsgWriter& w) {
             MeetingWndState state = OnScreen(2);
             state.tabArea.dataBlockList = {Block(0, 3, 9, 0)};
             state.splitArea.dataBlockList = {Block(0, 6, 5, 1)};
             return w.WriteWndState(std::vector<MeetingWndState>{state}, false);
         },
         R"(<cmd id="6513"><Mode val="1" /><Full val="0" /><DataActive val="3" /><VideoRelayID val="4" />)"
         R"(<FullVideoID val="0" /><FullVideoMediaID val="0" /><ValidFullMode val="1" /><Video><UserID val="5" />)"
         R"(<MediaID val="1" /><Pos val="0" /></Video>)" V3_HEAD("2", "1") V3_FULL_DEFAULT("0") "</V3></cmd>"},
        {"WndStateNoneOnScreen0",
         [](IConfMsgWriter& w) { return w.WriteWndState(std::vector<MeetingWndState>{OnScreen(1), OnScreen(2)}, true); },
         R"(<cmd id="6513">)" DEFAULT_SUMMARY V3_HEAD("1", "1") V3_FULL_DEFAULT("1") "</V3>" V3_HEAD("2", "1")
             V3_FULL_DEFAULT("1") "</V3></cmd>"},
        {"WndStateMergedVideos",
         [](IConfMsgWriter& w) {
             MeetingWndState main;
             main.layoutMode = MeetingWndState::LAYOUT_TAB;
             main.splitArea.screenID = 1;
             main.splitArea.dataBlockList = {Block(3, 6, 10, 0), Block(1, 6, 11, 1)};
             MeetingWndState second = OnScreen(1);
             second.layoutMode = MeetingWndState::LAYOUT_SPLIT;
             second.splitArea.dataBlockList = {Block(0, 6, 12, 2)};
             return w.WriteWndState(std::vector<MeetingWndState>{main, second}, true);
         },
         R"(<cmd id="6513"><Mode val="1" /><Full val="0" /><DataActive val="1" /><VideoRelayID val="0" />)"
         R"(<FullVideoID val="0" /><FullVideoMediaID val="0" /><ValidFullMode val="1" />)"
         R"(<Video><UserID val="11" /><MediaID val="1" /><Pos val="0" /></Video>)"
         R"(<Video><UserID val="10" /><MediaID val="0" /><Pos val="1" /></Video>)"
         R"(<Video><UserID val="12" /><MediaID val="2" /><Pos val="2" /></Video>)" V3_HEAD("0", "2")
             V3_FULL_DEFAULT("1")
         R"(<DataArea><ID val="1" /><ScreenID val="0" /><Style val="1" /><UserData val="0" /></DataArea></V3>)"
             V3_HEAD("1", "3") V3_FULL_DEFAULT("1") "</V3></cmd>"},
        {"WndStateSplitFullScreen",
         [](IConfMsgWriter& w) {
             MeetingWndState state;
             state.fullArea.idSet = {2};
             state.fullDataBlock = Block(0, 6, 5, 1);
             state.tabArea.dataBlockList = {Block(0, 2, 0, 0)};
             state.splitArea.dataBlockList = {Block(0, 6, 5, 1)};
             return w.WriteWndState(state, true);
         },
         R"(<cmd id="6513"><Mode val="3" /><Full val="1" /><DataActive val="2" /><VideoRelayID val="4" />)"
         R"(<FullVideoID val="5" /><FullVideoMediaID val="1" /><ValidFullMode val="1" /><Video><UserID val="5" />)"
         R"(<MediaID val="1" /><Pos val="0" /></Video>)" V3_HEAD("0", "1")
         R"(<FullArea><Style val="0" /><UserData val="0" /><ID val="2" /></FullArea><FullDataType val="6" />)"
         R"(<FullDataID val="5" /><FullUserData val="1" /><ValidFullMode val="1" />)"
         R"(<DataArea><ID val="1" /><ScreenID val="0" /><Style val="1" /><UserData val="0" /><Item><Pos val="0" />)"
         R"(<Data val="0" /><Type val="2" /><UserData val="0" /></Item></DataArea>)"
         R"(<DataArea><ID val="2" /><ScreenID val="0" /><Style val="2" /><UserData val="4" /><Item><Pos val="0" />)"
         R"(<Data val="5" /><Type val="6" /><UserData val="1" /></Item></DataArea></V3></cmd>)"},
        {"TellWndState",
         [](IConfMsgWriter& w) { return w.TellWndState(5, 6, std::vector<MeetingWndState>{MeetingWndState()}); },
         U2U("6", "6753") ">" V3_HEAD("0", "1") V3_FULL_DEFAULT("1") DEFAULT_AREAS "</V3></msg></cmd>"},
    };
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.AddSession(kSession, kLoopback, 8081);
        fake.AddSession(9);
        LoginParam cached;
        cached.nJoinType = 3;
        CConfDataContainer::getInstance().SetLoginInfoToCache(cached);
        ASSERT_TRUE(writer.Init(&fake));
        writer.SetSessionID(kSession);
    }
    // The protocol's log lines since the last take.
    std::vector<std::string> TakeLog() { return m_log.Take(); }

    std::string OnlyFrameText() {
        std::vector<RecordingSessionManager::Frame> frames = fake.Frames();
        if (frames.size() != 1)
            return "<" + std::to_string(frames.size()) + " frames>";
        return RecordingSessionManager::Text(frames[0]);
    }

    zmtest::ProtocolLogCapture m_log;
    RecordingSessionManager fake;
    CConfMsgProcessor writer;
};

class GoldenTest : public WriterTest, public ::testing::WithParamInterface<Golden> {};

TEST_P(GoldenTest, WritesExactMessage) {
    EXPECT_EQ(S_OK, GetParam().write(writer));
    std::vector<RecordingSessionManager::Frame> frames = fake.Frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(kSession, frames[0].session);
    EXPECT_EQ(GetParam().xml, RecordingSessionManager::Text(frames[0]));
    // Long messages are compressed, short ones plain.
    EXPECT_EQ(GetParam().xml.size() > 256 ? 1 : 0, frames[0].bytes[0]);
}

INSTANTIATE_TEST_SUITE_P(AllMessages, GoldenTest, ::testing::ValuesIn(GoldenMessages()),
                         [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

// ---- Refused input ----

TEST_F(WriterTest, InputThatLeavesNothingToSendIsRefused) {
    struct Case {
        const char* name;
        std::function<HRESULT()> write;
    } cases[] = {
        {"role permission without roles", [&] { return writer.WriteSetRolePermission({}, {"a"}, {}); }},
        {"role permission without codes", [&] { return writer.WriteSetRolePermission({"r"}, {}, {}); }},
        {"user permission for user 0", [&] { return writer.WriteSetUserPermission(0, {"a"}, {}); }},
        {"user permission without codes", [&] { return writer.WriteSetUserPermission(5, {}, {}); }},
        {"permission code that is no name", [&] { return writer.WriteSetUserPermission(5, {"a b"}, {}); }},
        {"permission code with markup", [&] { return writer.WriteSetRolePermission({"r"}, {}, {"x\"/><y"}); }},
        {"call invitation without callees", [&] { return writer.WriteCallInvitation({}, 1); }},
        {"hang-up without callees", [&] { return writer.WriteHangup({}, 1); }},
        {"window states, none", [&] { return writer.WriteWndState(std::vector<MeetingWndState>{}, true); }},
        {"window states told, none", [&] { return writer.TellWndState(5, 6, {}); }},
        {"element without command id",
         [&] {
             TiXmlElement cmd("cmd");
             WXmlParser_AddFieldValue(&cmd, "UserID", 5);
             return writer.Write(cmd, kSession, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(E_INVALIDARG, c.write());
    }
    EXPECT_TRUE(fake.Frames().empty());
}

TEST_F(WriterTest, OversizedMessageIsNotSent) {
    ChatMsgInfo msg = SampleChat(false);
    msg.msg = std::string(0x10000, 'x');
    EXPECT_EQ(E_FAIL, writer.WriteChatMsg(msg));
    EXPECT_TRUE(fake.Frames().empty());
    // Just below the limit it still goes out (compressed).
    msg.msg.resize(0xFFFF - 400);
    EXPECT_EQ(S_OK, writer.WriteChatMsg(msg));
    ASSERT_EQ(1u, fake.Frames().size());
    EXPECT_EQ(1, fake.Frames()[0].bytes[0]);
}

TEST_F(WriterTest, LongLiveUserNameIsCutAtCharacterBoundary) {
    const std::string e = "\xc3\xa9";  // two bytes in UTF-8
    const std::string cjk = "\xe4\xb8\xad";  // three bytes
    auto repeat = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        std::string name;
        std::string sent;
    } cases[] = {
        {"Live", "Live"},
        {repeat("a", 511), repeat("a", 511)},
        {repeat("a", 600), repeat("a", 511)},
        {repeat(e, 300), repeat(e, 255)},
        {"a" + repeat(cjk, 200), "a" + repeat(cjk, 170)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.size());
        fake.Clear();
        ChatMsgInfo msg = SampleChat(false);
        msg.src_real_user.display_name = c.name;
        ASSERT_EQ(S_OK, writer.WriteChatMsg(msg));
        std::string text = OnlyFrameText();
        TiXmlElement got("x");
        ASSERT_NE(nullptr, WXmlParser_LoadCommand(got, text.data(), static_cast<int>(text.size())));
        const char* name = WXmlParser_GetFieldValue(&got, "SrcLiveUserName");
        ASSERT_NE(nullptr, name);
        EXPECT_EQ(c.sent, name);
    }
}

// ---- Logging ----

bool Contains(const std::vector<std::string>& log, const std::string& text) {
    for (const std::string& line : log) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(WriterTest, SecretsNeverReachTheLogButTravelOnTheWire) {
    const std::string secret = "s3cr3t-pass";
    const std::string token = "tok-XYZ-123";
    struct Case {
        const char* name;
        std::function<HRESULT(const std::string& password)> write;
    } cases[] = {
        {"front user login",
         [&](const std::string& password) {
             LoginParam param = SampleLogin(false);
             param.strUserPassword = password;
             param.token = token;
             return writer.WriteFrontUserLoginReq(SampleConfig(), param);
         }},
        {"front room login",
         [&](const std::string& password) {
             return writer.WriteFrontRoomLoginReq(password.c_str(), "node-1", 123, 11, nullptr);
         }},
        {"room login",
         [&](const std::string& password) {
             return writer.WriteLoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "rs-1", 123, 77, 0, "alice", 2,
                                         token.c_str(), 0, password, SampleCapability(), 86, "dev-secret-id");
         }},
        {"chair right", [&](const std::string& password) { return writer.WriteReqChairRight(1, password.c_str()); }},
        {"file info",
         [&](const std::string&) { return writer.WriteSendFileInfo({5}, kGuid, "a", 1, 0x5EC12E7, 1, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.Clear();
        TakeLog();
        ASSERT_EQ(S_OK, c.write(secret));
        std::string wire = OnlyFrameText();
        std::vector<std::string> log = TakeLog();
        ASSERT_FALSE(log.empty());
        for (const std::string& hidden : {secret, token, std::string("dev-secret-id"), std::to_string(0x5EC12E7)}) {
            EXPECT_FALSE(Contains(log, hidden)) << hidden;
        }
        if (std::string(c.name) != "file info" && std::string(c.name) != "chair right") {
            EXPECT_NE(std::string::npos, wire.find(secret));
            EXPECT_TRUE(Contains(log, CConfMsgProcessor::kSecretMask));
            // The mask is the same whatever the password's length.
            TakeLog();
            fake.Clear();
            ASSERT_EQ(S_OK, c.write("x"));
            EXPECT_EQ(log, TakeLog());
        }
    }
}

TEST_F(WriterTest, LogLinesOfTheSendPath) {
    writer.WriteUserDataState(5, 2);
    EXPECT_EQ((std::vector<std::string>{"[3]Write Command:6509.\n",
                                        R"(Write:<cmd id="6509"><UserID val="5" /><DataState val="2" /></cmd>.)" "\n"}),
              TakeLog());

    writer.WriteRoomLock(1);
    EXPECT_EQ((std::vector<std::string>{"[3]Write Command:6510.\n"}), TakeLog());

    writer.WriteLoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "rs-1", 123, 77, 0, "alice", 2, "tok", 0, "pw",
                         SampleCapability(), 86, "dev-1");
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(0u, log[0].rfind("WriteLoginReq:<cmd id=\"6501\"", 0)) << log[0];
    EXPECT_EQ("[3]Write Command:6501.\n", log[1]);

    // The layout message is logged whole before and after it is sent.
    writer.WriteWndState(MeetingWndState(), true);
    log = TakeLog();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("[3]Write Command:6513.\n", log[0]);
    EXPECT_EQ(log[1], log[2]);
}

// Keeps the lines written at level 2 through the formatted-print operation.
class RecordingLog : public zmtest::StubWLog {
public:
    RecordingLog() : StubWLog(L"ZMDeskTop", 2) {}
    HRESULT PrintA(int32_t level, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        char line[4096];
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        lines.push_back(std::to_string(level) + " " + line);
        return S_OK;
    }
    std::vector<std::string> lines;
};

TEST_F(WriterTest, LinesGoToTheConferenceLogOnceItIsOpen) {
    RecordingLog log;
    g_pDesktopLog = &log;
    writer.WriteUserVideoState(5, 1, 2);
    // Message text is never taken as a format.
    RoomUserInfo user;
    user.dwUserID = 5;
    user.strNickName = "100%s%n";
    writer.WriteUserUpdateInfo(user);
    g_pDesktopLog = nullptr;
    writer.WriteRoomLock(1);
    ASSERT_EQ(4u, log.lines.size());
    EXPECT_EQ("2 [3]Write Command:6509.\n", log.lines[0]);
    EXPECT_NE(std::string::npos, log.lines[3].find(R"(<DisplayName val="100%s%n" />)")) << log.lines[3];
    EXPECT_EQ(5u, TakeLog().size());
}

// ---- Sessions, steps and the video channel writer ----

TEST_F(WriterTest, SendsOnTheBoundSessionAndReportsRefusal) {
    EXPECT_EQ(S_OK, writer.WriteCloseGroupRoom({44, 45}, 9));
    std::vector<RecordingSessionManager::Frame> frames = fake.Frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(9, frames[0].session);
    EXPECT_EQ(R"(<cmd id="6525"><RoomID val="44" /><RoomID val="45" /></cmd>)", RecordingSessionManager::Text(frames[0]));

    CConfMsgProcessor unbound;
    ASSERT_TRUE(unbound.Init(&fake));
    EXPECT_EQ(E_FAIL, unbound.WriteCmdSilent());
    EXPECT_EQ(1u, fake.Frames().size());

    unbound.Release();
    EXPECT_EQ(E_POINTER, unbound.WriteCmdSilent());
    EXPECT_EQ(0, writer.ProcessMsg(nullptr, 0, nullptr));
}

TEST_F(WriterTest, ServerAddressOnlyWhenTheSessionIsKnown) {
    fake.FailSessionInfo(true);
    ASSERT_EQ(S_OK, writer.WriteFrontUserLoginReq(SampleConfig(), SampleLogin(false)));
    EXPECT_EQ(std::string::npos, OnlyFrameText().find("LoginServerAddr"));
    fake.Clear();
    ASSERT_EQ(S_OK, writer.WriteLoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "rs-1", 1, 2, 0, "a", 0, "t", 0,
                                         "", SampleCapability(), 0, "d"));
    EXPECT_EQ(std::string::npos, OnlyFrameText().find("LoginServerAddr"));
}

TEST_F(WriterTest, LoginRequestsMarkTheirSteps) {
    meetingcore::StepResultCollect& steps = CConfDataContainer::getInstance().GetStepResultCollect();
    steps.Clear();
    writer.WriteFrontUserLoginReq(SampleConfig(), SampleLogin(false));
    writer.WriteFrontRoomListReq(MCUROOMLISTTYPE(1));
    writer.WriteFrontRoomLoginReq("p", "n", 1, 11, nullptr);
    writer.WriteLoginReq(CLIENTTYPE(1), zbmeeting::TERMINAL_DEFAULT, "rs-1", 1, 2, 0, "a", 0, "t", 0, "",
                         SampleCapability(), 0, "d");
    writer.WriteInitComplete();
    writer.WriteLogoutReq(1, 2, "n");
    for (meetingcore::StepType step : {meetingcore::STEP_FRONT_USER, meetingcore::STEP_FRONT_ROOM,
                                       meetingcore::STEP_FRONT_ROOM_LIST, meetingcore::STEP_MEETING_LOGIN,
                                       meetingcore::STEP_MEETING_COMPLETE}) {
        SCOPED_TRACE(step);
        meetingcore::StepResult result;
        ASSERT_TRUE(steps.GetStep(step, result));
        EXPECT_GT(result.start.sec, 0);
        EXPECT_EQ(0, result.end.sec);
    }
    meetingcore::StepResult none;
    EXPECT_FALSE(steps.GetStep(meetingcore::STEP_MEETING_CONNECT, none));
}

TEST_F(WriterTest, ClearedVideoChannelsAreReportedThroughTheWriter) {
    CVideoChannelManager channels;
    VideoChannel open;
    open.bID = 2;
    open.bState = CVideoChannelManager::STATE_DONE;
    VideoChannel closed;
    closed.bID = 1;
    channels.AddChannel(open);
    channels.AddChannel(closed);
    channels.ClearStateDone(5);
    EXPECT_EQ(R"(<cmd id="6509"><UserID val="5" /><Video><ID val="2" /><State val="0" /></Video></cmd>)",
              OnlyFrameText());

    writer.Release();
    EXPECT_EQ(nullptr, CVideoChannelManager::GetStateWriter());
}

}  // namespace
