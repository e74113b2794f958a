#include "meetingcore/protocol/ConfMsgProcessor.h"

#include "framecore/base/WTextConv.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <tinyxml.h>

#include "framecore/base/WAddress.h"
#include "framecore/base/WXmlParser.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/records/StepResultCollect.h"
#include "meetingcore/protocol/ConfProtocolLog.h"
#include "meetingcore/protocol/ConfUserDataIds.h"

namespace {

// Command ids.
enum : uint16_t {
    CMD_ENTRANCE_CONFIG = 1000,
    CMD_FRONT_USER_LOGIN = 30000,
    CMD_FRONT_ROOM_LIST = 30002,
    CMD_FRONT_ROOM_LOGIN = 30004,
    CMD_FRONT_ROOM_LOGOUT = 30008,
    CMD_FRONT_USER_LOGOUT = 30010,
    CMD_LOGIN = 6501,
    CMD_REQ_OFFLINES = 6503,
    CMD_ALLOW_KNOCK = 6504,
    CMD_LOGOUT = 6505,
    CMD_KICK_USER = 6506,
    CMD_CLOSE_ROOM = 6507,
    CMD_USER_AV_INFO = 6508,
    CMD_USER_STATE = 6509,
    CMD_ROOM_STATE = 6510,
    CMD_CHAIR_RIGHT = 6511,
    CMD_CHAT = 6512,
    CMD_WND_STATE = 6513,
    CMD_SILENT = 6514,
    CMD_MEETING_CHAR = 6515,
    CMD_SEND_FILE_INFO = 6516,
    CMD_INIT_COMPLETE = 6517,
    CMD_WATERMARK_STAT = 6519,
    CMD_AV_MIX_PARAM_REQ = 6520,
    CMD_SET_AV_MIX_PARAM = 6521,
    CMD_SET_OSD_PARAM = 6522,
    CMD_CREATE_GROUP_ROOM = 6523,
    CMD_ENTER_GROUP_ROOM = 6524,
    CMD_CLOSE_GROUP_ROOM = 6525,
    CMD_ENTER_MAIN_ROOM = 6526,
    CMD_MEETING_RENAME = 6527,
    CMD_QUERY_DEPT_LIST = 6528,
    CMD_CHAT_CHECK = 6529,
    CMD_OPER_RIGHT = 6530,
    CMD_SET_ROLE_PERMISSION = 6532,
    CMD_INVITATION_CODE = 6534,
    CMD_SET_USER_PERMISSION = 6535,
    CMD_SET_RECEIVE_LANGUAGE = 6540,
    CMD_CLOSE_MEETING_CHAR = 6550,
    CMD_OPEN_FACE_SERVER = 6555,
    CMD_START_ROLLCALL = 6556,
    CMD_UPLOAD_ROLLCALL_RESULT = 6558,
    CMD_CANCEL_ROLLCALL = 6559,
    CMD_USER_DATA = 6700,
    CMD_CALL_INVITATION = 6741,
    CMD_HANGUP = 6743,
    CMD_CALL_LIST = 6746,
};

using namespace confmsg;

constexpr int32_t kVideoBlockType = 6;

// Fields whose values never reach the log.
const char* const kSecretFields[] = {"UserPassword", "RoomPassword", "ChairPwd", "Token", "CheckCode"};

bool IsSecretField(const char* name) {
    for (const char* secret : kSecretFields) {
        if (std::strcmp(name, secret) == 0)
            return true;
    }
    return false;
}

void MaskSecrets(TiXmlElement* element) {
    for (TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (IsSecretField(child->Value()) && child->Attribute("val") != nullptr)
            child->SetAttribute("val", CConfMsgProcessor::kSecretMask);
        MaskSecrets(child);
    }
}

// A command element: "cmd" with its id and, when given, its version.
struct Cmd {
    explicit Cmd(uint16_t id, const char* version = nullptr) : root("cmd") {
        WXmlParser_SetCommand(&root, id);
        if (version != nullptr)
            WXmlParser_SetVersion(&root, version);
    }
    TiXmlElement root;
};

// Field writers. Integers go out as signed 32-bit values: unsigned values above 0x7FFFFFFF
// are written as negative numbers, as the servers read them.
void Int(TiXmlElement* e, const char* name, long long value) {
    WXmlParser_AddFieldValue(e, name, static_cast<int>(static_cast<uint32_t>(value)));
}
void Text(TiXmlElement* e, const char* name, const char* value) {
    WXmlParser_AddFieldValue(e, name, value);
}
void Text(TiXmlElement* e, const char* name, const std::string& value) {
    WXmlParser_AddFieldValue(e, name, value.c_str());
}
void Wide(TiXmlElement* e, const char* name, const std::wstring& value) {
    WXmlParser_AddFieldValue(e, name, value.c_str());
}
void Guid(TiXmlElement* e, const char* name, const _GUID& value) {
    WXmlParser_AddFieldValue(e, name, value);
}
TiXmlElement* Group(TiXmlElement* e, const char* name) {
    auto* child = new TiXmlElement(name);
    e->LinkEndChild(child);
    return child;
}

// The "msg" group of user-to-user data addressed to one user.
TiXmlElement* Addressed(Cmd& cmd, uint32_t src, uint32_t dst, uint16_t subId) {
    Int(&cmd.root, "SrcUserID", src);
    Int(&cmd.root, "DstUserID", dst);
    TiXmlElement* msg = Group(&cmd.root, "msg");
    msg->SetAttribute("id", subId);
    return msg;
}

// The "msg" group of user-to-user data addressed to a list of users.
TiXmlElement* Listed(Cmd& cmd, uint32_t src, const UserIDList& dst, uint16_t subId) {
    Int(&cmd.root, "SrcUserID", src);
    TiXmlElement* list = Group(&cmd.root, "DstUserList");
    for (uint32_t user : dst)
        Int(list, "UserID", user);
    TiXmlElement* msg = Group(&cmd.root, "msg");
    msg->SetAttribute("id", subId);
    return msg;
}

void AddVideoParamFields(TiXmlElement* e, const VideoParam& p) {
    Int(e, "EncoderID", p.nEncoderID);
    Int(e, "EncoderMode", p.nEncoderMode);
    Int(e, "FrameRate", p.nFrameRate);
    Int(e, "VBRQuality", p.nVBRQuality);
    Int(e, "Bitrate", p.nBitrate);
    Int(e, "KeyFrameInterval", p.nKeyFrameInterval);
    Int(e, "CapDevId", p.nCapDevIndex);
    Int(e, "Width", p.nWidth);
    Int(e, "Heigth", p.nHeigth);
    Int(e, "VideoInput", p.nVideoInput);
    Int(e, "VideoStandand", p.nVideoStandand);
    Int(e, "AutoAdjust", p.bAutoAdjust);
    Int(e, "Denoise", p.bDenoise);
    Int(e, "VSlip", p.bVSlip);
    Int(e, "ShowSysTime", p.bShowSysTime);
    Int(e, "ShowUserName", p.bShowUserName);
    Int(e, "DefCamera", p.bDefCamera);
    Int(e, "VideoModal", p.videoModel);
}

void AddAudioParamFields(TiXmlElement* e, const AudioParam& p) {
    Int(e, "CapDevId", p.nCapDevIndex);
    Int(e, "PlayDevId", p.nPlayDevIndex);
    Int(e, "CapInput", p.nCapInput);
    Int(e, "CapVolume", p.nCapVolume);
    Int(e, "PlayVolume", p.nPlayVolume);
    Int(e, "CapVolumeAutoAdjust", p.bCapVolumeAutoAdjust ? 1 : 0);
    Int(e, "EncoderID", p.nEncoderID);
    Int(e, "AEC", p.nAEC);
    Int(e, "ANS", p.nANS);
    Int(e, "FEC", p.nFEC);
    Int(e, "AGC", p.nAGC);
    Int(e, "VAD", p.nVAD);
    Int(e, "AutoAdjust", p.bAutoAdjust ? 1 : 0);
    Int(e, "AudioEngine", p.bAudioEngine);
}

void AddCameraFields(TiXmlElement* e, const RemoteCameraParam& p) {
    Wide(e, "Name", p.strName);
    Int(e, "MediaID", p.nMediaID);
    Int(e, "DevIndex", p.param.nDevIndex);
    Int(e, "Type", p.param.nCameraType);
    Int(e, "Port", p.param.nControlPort);
    Int(e, "BaudRate", p.param.nBaudRate);
    Int(e, "AddrCode", p.param.nAddrCode);
}

void AddVoteHead(TiXmlElement* e, const CVoteInfo& vote, int remember) {
    Int(e, "ID", vote.dwVoteID);
    Int(e, "Creator", vote.dwCreateUserID);
    Text(e, "Name", vote.strName);
    Text(e, "Desc", vote.strDesc);
    Int(e, "Dura", vote.nDurationMinute);
    Int(e, "Remem", remember);
}

void AddVoteItems(TiXmlElement* e, const CVoteInfo& vote, bool withCounts) {
    for (const VoteItem& item : vote.lsVoteItem) {
        TiXmlElement* group = Group(e, "Item");
        Int(group, "Type", item.nType);
        Text(group, "Cont", item.strContent);
        for (const VoteOption& option : item.lsOption) {
            TiXmlElement* opt = Group(group, "Opt");
            Text(opt, "Text", option.strText);
            if (withCounts)
                Int(opt, "Count", option.nVotedCount);
        }
    }
}

void AddChannelGroup(TiXmlElement* e, const char* name, int32_t operation, uint8_t id, const std::string& title) {
    TiXmlElement* group = Group(e, name);
    Int(group, "Operation", operation);
    Int(group, "ID", id);
    Text(group, "Name", title);
}


void AddChatFields(TiXmlElement* e, const ChatMsgInfo& msg) {
    Int(e, "SrcUserID", msg.src_user_id);
    Int(e, "DstUserID", msg.dst_user_id);
    Int(e, "Color", msg.color);
    Text(e, "Text", msg.msg);
    if (msg.font) {
        const tagLOGFONTA& font = *msg.font;
        TiXmlElement* group = Group(e, "Font");
        group->SetAttribute("Name", std::string(font.lfFaceName, strnlen(font.lfFaceName, sizeof(font.lfFaceName))));
        group->SetAttribute("Width", font.lfWidth);
        group->SetAttribute("Height", font.lfHeight);
        group->SetAttribute("Weight", font.lfWeight);
        group->SetAttribute("Underline", font.lfUnderline);
        group->SetAttribute("StrikeOut", font.lfStrikeOut);
        group->SetAttribute("CharSet", font.lfCharSet);
        group->SetAttribute("Italic", font.lfItalic);
    }
    Int(e, "SrcUserType", msg.src_real_user.user_type);
    Int(e, "SrcLiveUserId", msg.src_real_user.user_id);
    // The name travels in a buffer of kLiveUserNameSize bytes: a longer one is cut at a
    // character boundary.
    Text(e, "SrcLiveUserName", WBASELIB::Utf8Prefix(msg.src_real_user.display_name, CConfMsgProcessor::kLiveUserNameSize - 1));
    Int(e, "DstUserType", msg.dst_real_user.user_type);
    Int(e, "DstLiveUserId", msg.dst_real_user.user_id);
}

// Permission codes become element names; a code that is not a plain XML name would break the
// message (or smuggle markup into it).
bool IsXmlName(const std::string& name) {
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool ok = std::isalpha(c) || c == '_' || c == ':' ||
                  (i > 0 && (std::isdigit(c) || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

bool AddPermissionFields(TiXmlElement* e, const std::set<std::string>& granted, const std::set<std::string>& revoked) {
    for (const std::string& code : granted) {
        if (!IsXmlName(code))
            return false;
    }
    for (const std::string& code : revoked) {
        if (!IsXmlName(code))
            return false;
    }
    for (const std::string& code : granted)
        Int(e, code.c_str(), 1);
    for (const std::string& code : revoked)
        Int(e, code.c_str(), 0);
    return true;
}

void LogMasked(const char* format, const TiXmlElement& element) {
    if (!ConfProtocolLogOpen())
        return;  // no copy and no text for a log nobody reads
    std::string text;
    CConfMsgProcessor::SerializeMasked(element, text);
    ConfProtocolLog(format, text.c_str());
}

meetingcore::StepResultCollect& Steps() {
    return meetingcore::GetStepResultCollect();
}

}  // namespace

CConfMsgProcessor::CConfMsgProcessor() = default;

CConfMsgProcessor::~CConfMsgProcessor() {
    Release();
}

bool CConfMsgProcessor::Init(ISessionManager2* pManager) {
    if (!m_codec.Init(pManager, 1))
        return false;
    m_pManager = pManager;
    CVideoChannelManager::SetStateWriter(&m_videoStateWriter);
    return true;
}

void CConfMsgProcessor::Release() {
    if (CVideoChannelManager::GetStateWriter() == &m_videoStateWriter)
        CVideoChannelManager::SetStateWriter(nullptr);
    m_codec.FreeBuffers();
}

void CConfMsgProcessor::SerializeMasked(const TiXmlElement& element, std::string& out) {
    TiXmlElement copy(element);
    MaskSecrets(&copy);
    CXmlMsgCodec::Serialize(copy, out);
}

HRESULT CConfMsgProcessor::Write(TiXmlElement& element, uint16_t wSessionID, bool bLogText) {
    uint16_t id = 0;
    if (WXmlParser_GetCommand(&element, id) == nullptr)
        return E_INVALIDARG;
    ConfProtocolLog("[%u]Write Command:%u.\n", static_cast<unsigned>(wSessionID), static_cast<unsigned>(id));
    if (bLogText && (id == CMD_USER_STATE || id == CMD_WND_STATE))
        LogMasked("Write:%s.\n", element);
    return m_codec.SendCmd(element, wSessionID);
}

void CConfMsgProcessor::SetSessionID(uint16_t wSessionID) {
    m_wSessionID.store(wSessionID);
}

int CConfMsgProcessor::ProcessMsg(unsigned char*, uint32_t, IConfMsgReadCallback*) {
    return 0;
}

bool CConfMsgProcessor::CurrentServerAddr(std::string& addr) {
    addr.clear();
    if (m_pManager == nullptr)
        return false;
    SESSIONINFO info;
    if (FAILED(m_pManager->GetSessionInfo(m_wSessionID.load(), &info)))
        return false;
    char ip[WBASELIB::IPV4_STRING_SIZE] = {};
    WBASELIB::IPToString(info.dwRemoteIP, ip);
    if (ip[0] == '\0')
        return true;
    char text[WBASELIB::IPV4_STRING_SIZE + 8];
    std::snprintf(text, sizeof(text), "%s:%d", ip, static_cast<int>(info.wRemotePort));
    addr = text;
    return true;
}

// ---- Entrance, front server and room session ----

HRESULT CConfMsgProcessor::WriteEntranceConfigReq(const ClientConfig& config) {
    Cmd cmd(CMD_ENTRANCE_CONFIG, "1.0");
    Int(&cmd.root, "TerminalType", config.TerminalType);
    Text(&cmd.root, "ClientVersion", config.strClientVersion);
    Text(&cmd.root, "DeviceID", config.strDeviceID);
    LogMasked("WriteEntranceConfigReq:%s\n", cmd.root);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteFrontUserLoginReq(const ClientConfig& config, const LoginParam& param) {
    const bool unregistered = param.bLoginWithUnRegister != 0;
    Cmd cmd(CMD_FRONT_USER_LOGIN, "1.3");
    TiXmlElement* e = &cmd.root;
    Int(e, "ClientType", config.ClientType);
    Int(e, "TerminalType", config.TerminalType);
    Int(e, "UserType", unregistered ? 0 : 1);
    Int(e, "AppType", config.wRoomAppID);
    Int(e, "UserLoginType", param.nUserLoginType);
    Text(e, "UserName", unregistered ? param.strLastNickName : param.strLastUserName);
    Text(e, "ProductName", config.strProductID);
    Text(e, "Token", param.token);
    std::string addr;
    if (CurrentServerAddr(addr)) {
        if (!addr.empty())
            Text(e, "LoginServerAddr", addr);
        else
            ConfProtocolLog("WriteFrontUserLoginReq:szIP not have memry.\n");
    }
    Text(e, "UserPassword", param.strUserPassword);
    LogMasked("WriteFrontUserLoginReq:%s\n", cmd.root);
    Steps().StepStart(meetingcore::STEP_FRONT_USER);
    return Write(cmd.root, m_wSessionID.load(), false);
}

HRESULT CConfMsgProcessor::WriteFrontUserLogoutReq() {
    Cmd cmd(CMD_FRONT_USER_LOGOUT);
    LogMasked("WriteFrontUserLogoutReq:%s\n", cmd.root);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteFrontRoomListReq(MCUROOMLISTTYPE type) {
    Cmd cmd(CMD_FRONT_ROOM_LIST, "1.3");
    Int(&cmd.root, "IsGetAllList", static_cast<uint32_t>(type));
    Int(&cmd.root, "IsGetRoomDesc", 0);
    LogMasked("WriteFrontRoomListReq:%s\n", cmd.root);
    Steps().StepStart(meetingcore::STEP_FRONT_ROOM);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteFrontRoomLoginReq(const char* szRoomPwd, const char* szRoomNodeID, uint32_t dwRoomID,
                                                  int nRoomAppID, const char* szPreferServer) {
    Cmd cmd(CMD_FRONT_ROOM_LOGIN, "1.3");
    TiXmlElement* e = &cmd.root;
    Int(e, "RoomID", dwRoomID);
    Text(e, "RoomNodeID", szRoomNodeID);
    Int(e, "RoomAppID", nRoomAppID);
    if (szPreferServer != nullptr)
        Text(e, "PreferServer", szPreferServer);
    Text(e, "RoomPassword", szRoomPwd != nullptr ? szRoomPwd : "");
    LogMasked("WriteFrontRoomLoginReq:%s\n", cmd.root);
    Steps().StepStart(meetingcore::STEP_FRONT_ROOM_LIST);
    return Write(cmd.root, m_wSessionID.load(), false);
}

HRESULT CConfMsgProcessor::WriteFrontRoomLoginOutReq(const char* szRoomNodeID, uint32_t dwRoomID) {
    Cmd cmd(CMD_FRONT_ROOM_LOGOUT, "1.3");
    Int(&cmd.root, "RoomID", dwRoomID);
    Text(&cmd.root, "RoomNodeID", szRoomNodeID);
    LogMasked("WriteFrontRoomLoginOutReq:%s\n", cmd.root);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteLoginReq(CLIENTTYPE clientType, zbmeeting::TerminalType terminalType,
                                         const char* szRoomSrvNodeID, uint32_t dwRoomID, uint32_t dwUserID,
                                         uint32_t dwShortNumber, const char* szUserName, uint8_t bUserType,
                                         const char* szToken, int nVerifyMode, std::string strRoomPwd,
                                         const ClientCapability& capability, int nLanCode, const char* szDeviceID) {
    Cmd cmd(CMD_LOGIN, "3.0");
    TiXmlElement* e = &cmd.root;
    Int(e, "ClientType", static_cast<uint32_t>(clientType));
    Int(e, "TerminalType", static_cast<int32_t>(terminalType));
    Text(e, "RoomSrvNodeID", szRoomSrvNodeID);
    Int(e, "RoomID", dwRoomID);
    Int(e, "UserID", dwUserID);
    if (dwShortNumber != 0)
        Int(e, "ShortNumber", dwShortNumber);
    Text(e, "UserName", szUserName);
    Int(e, "UserType", bUserType);
    Text(e, "Token", szToken);
    Int(e, "VerifyMode", nVerifyMode);
    Int(e, "LanCode", nLanCode);
    IConfCoreHost* host = GetConfCoreHost();
    Int(e, "JoinType", host != nullptr ? host->GetJoinRoomType() : 0);
    std::string addr;
    if (CurrentServerAddr(addr))
        Text(e, "LoginServerAddr", addr);
    TiXmlElement* capa = Group(e, "Capability");
    Int(capa, "Mode", capability.nClientMode);
    Int(capa, "DownBitrate", capability.nDownloadBitrate);
    Text(e, "RoomPassword", strRoomPwd);
    LogMasked("WriteLoginReq:%s\n", cmd.root);
    Text(e, "DeviceID", szDeviceID);
    Steps().StepStart(meetingcore::STEP_MEETING_LOGIN);
    return Write(cmd.root, m_wSessionID.load(), false);
}

HRESULT CConfMsgProcessor::WriteLogoutReq(uint32_t dwUserID, uint32_t dwRoomID, const char* szRoomSrvNodeID) {
    Cmd cmd(CMD_LOGOUT);
    Int(&cmd.root, "UserID", dwUserID);
    Int(&cmd.root, "RoomID", dwRoomID);
    Text(&cmd.root, "RoomSrvNodeID", szRoomSrvNodeID);
    LogMasked("WriteLogoutReq:%s\n", cmd.root);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteReqOfflines() {
    Cmd cmd(CMD_REQ_OFFLINES);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteInitComplete() {
    Cmd cmd(CMD_INIT_COMPLETE);
    Steps().StepStart(meetingcore::STEP_MEETING_COMPLETE);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteQueryDeptList() {
    Cmd cmd(CMD_QUERY_DEPT_LIST, "3.0");
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetRolePermission(const std::vector<std::string>& roles,
                                                  const std::set<std::string>& granted,
                                                  const std::set<std::string>& revoked) {
    if (roles.empty() || (granted.empty() && revoked.empty()))
        return E_INVALIDARG;
    Cmd cmd(CMD_SET_ROLE_PERMISSION);
    for (const std::string& role : roles)
        Text(&cmd.root, "RoleCode", role);
    if (!AddPermissionFields(&cmd.root, granted, revoked))
        return E_INVALIDARG;
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetUserPermission(uint32_t dwUserID, const std::set<std::string>& granted,
                                                  const std::set<std::string>& revoked) {
    if (dwUserID == 0 || (granted.empty() && revoked.empty()))
        return E_INVALIDARG;
    Cmd cmd(CMD_SET_USER_PERMISSION);
    Int(&cmd.root, "UserID", dwUserID);
    if (!AddPermissionFields(&cmd.root, granted, revoked))
        return E_INVALIDARG;
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetReceiveLanguage(uint32_t dwUserID, const char* szLanguage) {
    Cmd cmd(CMD_SET_RECEIVE_LANGUAGE);
    Int(&cmd.root, "UserID", dwUserID);
    Text(&cmd.root, "Language", szLanguage);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteInvitationCodeReq() {
    ConfProtocolLog("CConfMsgProcessor::WriteInvitationCodeReq.\n");
    Cmd cmd(CMD_INVITATION_CODE);
    Text(&cmd.root, "InviteCode", "");
    return Send(cmd.root);
}

// ---- User state (6509) ----

HRESULT CConfMsgProcessor::WriteUserState(uint32_t dwUserID, const char* szField, uint8_t bValue) {
    Cmd cmd(CMD_USER_STATE);
    Int(&cmd.root, "UserID", dwUserID);
    Int(&cmd.root, szField, bValue);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUserDataState(uint32_t dwUserID, uint8_t bState) {
    return WriteUserState(dwUserID, "DataState", bState);
}

HRESULT CConfMsgProcessor::WriteSharerState(uint32_t dwUserID, uint8_t bState) {
    return WriteUserState(dwUserID, "DataSharerState", bState);
}

HRESULT CConfMsgProcessor::WriteManagerState(uint32_t dwUserID, uint8_t bState) {
    return WriteUserState(dwUserID, "ManagerState", bState);
}

HRESULT CConfMsgProcessor::WriteUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) {
    return WriteUserState(dwUserID, "AudioOutMute", bMute);
}

HRESULT CConfMsgProcessor::WriteUserWBMarkState(uint32_t dwUserID, uint8_t bState) {
    return WriteUserState(dwUserID, "WBMarkState", bState);
}

HRESULT CConfMsgProcessor::WriteUserEnableChat(uint32_t dwUserID, uint8_t bEnable) {
    return WriteUserState(dwUserID, "EnableChat", bEnable);
}

HRESULT CConfMsgProcessor::WriteUserGroupState(uint32_t dwUserID, uint8_t bState) {
    return WriteUserState(dwUserID, "GroupState", bState);
}

HRESULT CConfMsgProcessor::WriteUserVNCState(uint32_t dwUserID, uint8_t bState, uint8_t bAudioID) {
    Cmd cmd(CMD_USER_STATE);
    Int(&cmd.root, "UserID", dwUserID);
    Int(&cmd.root, "VNCState", bState);
    Int(&cmd.root, "VNCAudioID", bAudioID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUserMediaShare(uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                                               uint8_t bState) {
    Cmd cmd(CMD_USER_STATE);
    Int(&cmd.root, "UserID", dwUserID);
    Int(&cmd.root, "MediaShareState", bState);
    Int(&cmd.root, "AudioShareID", bAudioShareID);
    Int(&cmd.root, "VideoShareID", bVideoShareID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUserPrivateTalkState(uint32_t dwUserID, uint32_t dwDstUserID, uint8_t bState) {
    Cmd cmd(CMD_USER_STATE);
    Int(&cmd.root, "UserID", dwUserID);
    TiXmlElement* group = Group(&cmd.root, "PrivateTalk");
    Int(group, "DstUserID", dwDstUserID);
    Int(group, "State", bState);
    HRESULT hr = Send(cmd.root);
    ConfProtocolLog("<CConfMsgProcessor::WriteUserPrivateTalkState> dwUserID=%d, dwDstUserID=%d, bState=%d\r\n",
                    static_cast<int>(dwUserID), static_cast<int>(dwDstUserID), static_cast<int>(bState));
    return hr;
}

HRESULT CConfMsgProcessor::WriteUserVideoState(uint32_t dwUserID, uint8_t bVideoID, uint8_t bState) {
    Cmd cmd(CMD_USER_STATE);
    Int(&cmd.root, "UserID", dwUserID);
    TiXmlElement* group = Group(&cmd.root, "Video");
    Int(group, "ID", bVideoID);
    Int(group, "State", bState);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) {
    Cmd cmd(CMD_USER_STATE);
    Int(&cmd.root, "UserID", dwUserID);
    TiXmlElement* group = Group(&cmd.root, "Audio");
    Int(group, "ID", bAudioID);
    Int(group, "State", bState);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUserUpdateInfo(const RoomUserInfo& user) {
    Cmd cmd(CMD_USER_STATE);
    Int(&cmd.root, "UserID", user.dwUserID);
    TiXmlElement* info = Group(&cmd.root, "Info");
    Int(info, "Sex", user.bSex);
    Text(info, "DisplayName", user.strNickName);
    Text(info, "Tel", user.strTel);
    Text(info, "Mobile", user.strMobile);
    Text(info, "EMail", user.strEMail);
    return Send(cmd.root);
}

// ---- User audio and video channels (6508) ----

HRESULT CConfMsgProcessor::WriteUserAudioInfo(uint32_t dwUserID, const AudioChannel& audio) {
    Cmd cmd(CMD_USER_AV_INFO);
    Int(&cmd.root, "UserID", dwUserID);
    AddChannelGroup(&cmd.root, "Audio", audio.nOperation, audio.bID, audio.strName);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUserVideoInfo(uint32_t dwUserID, const VideoChannel& video) {
    Cmd cmd(CMD_USER_AV_INFO);
    Int(&cmd.root, "UserID", dwUserID);
    AddChannelGroup(&cmd.root, "Video", video.nOperation, video.bID, video.strName);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUserDefVideoDevID(uint32_t dwUserID, const VideoChannel& video, int nDefVideoDevID) {
    Cmd cmd(CMD_USER_AV_INFO);
    Int(&cmd.root, "UserID", dwUserID);
    AddChannelGroup(&cmd.root, "Video", video.nOperation, video.bID, video.strName);
    Int(&cmd.root, "DefVideoDevID", nDefVideoDevID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUserAvInfo(uint32_t dwUserID, const AudioChannel& audio, int nDefVideoDevID,
                                           const std::map<uint32_t, VideoChannel>& videos) {
    Cmd cmd(CMD_USER_AV_INFO);
    Int(&cmd.root, "UserID", dwUserID);
    if (audio.bHasAudio)
        AddChannelGroup(&cmd.root, "Audio", audio.nOperation, audio.bID, audio.strName);
    Int(&cmd.root, "DefVideoDevID", nDefVideoDevID);
    for (const auto& entry : videos)
        AddChannelGroup(&cmd.root, "Video", entry.second.nOperation, entry.second.bID, entry.second.strName);
    return Send(cmd.root);
}

// ---- Room state (6510) ----

HRESULT CConfMsgProcessor::WriteRoomState(const char* szField, int nValue) {
    Cmd cmd(CMD_ROOM_STATE);
    Int(&cmd.root, szField, nValue);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteRoomLock(uint8_t bLock) { return WriteRoomState("Lock", bLock); }
HRESULT CConfMsgProcessor::WriteRoomMode(uint8_t bMode) { return WriteRoomState("Mode", bMode); }
HRESULT CConfMsgProcessor::WriteRoomRecord(uint8_t bEnable) { return WriteRoomState("EnableRecord", bEnable); }
HRESULT CConfMsgProcessor::WriteEnableMsgCheck(uint8_t bEnable) { return WriteRoomState("EnableChatMsgCheck", bEnable); }
HRESULT CConfMsgProcessor::WriteRoomEnableChat(uint8_t bEnable) { return WriteRoomState("EnableChat", bEnable); }
HRESULT CConfMsgProcessor::WriteRoomEnableP2PChat(uint8_t bEnable) { return WriteRoomState("EnableP2PChat", bEnable); }
HRESULT CConfMsgProcessor::WriteRoomEnablePubChat(uint8_t bEnable) { return WriteRoomState("EnablePubChat", bEnable); }
HRESULT CConfMsgProcessor::WriteRoomEnableSendFile(uint8_t bEnable) { return WriteRoomState("EnableSendFile", bEnable); }
HRESULT CConfMsgProcessor::WriteRoomEnableSaveWB(uint8_t bEnable) { return WriteRoomState("EnableSaveWB", bEnable); }
HRESULT CConfMsgProcessor::WriteRoomReservePresenterVideo(uint8_t bEnable) {
    return WriteRoomState("EnableKeepVideo", bEnable);
}
HRESULT CConfMsgProcessor::WriteRoomEnableVoiceMotivation(uint8_t bEnable) {
    return WriteRoomState("EnableVoiceMotivation", bEnable);
}
HRESULT CConfMsgProcessor::WriteServerRecordStatus(int nStatus) { return WriteRoomState("ServerRecordStatus", nStatus); }

HRESULT CConfMsgProcessor::WriteH323VideoMode(int nMode, int nNumber) {
    Cmd cmd(CMD_ROOM_STATE);
    Int(&cmd.root, "H323VideoMode", nMode);
    Int(&cmd.root, "H323VideoNum", nNumber);
    return Send(cmd.root);
}

// ---- Chat (6512, 6529) ----

HRESULT CConfMsgProcessor::WriteChatMsg(const ChatMsgInfo& msg) {
    Cmd cmd(CMD_CHAT);
    AddChatFields(&cmd.root, msg);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteChatMsgCheck(const ChatMsgInfo& msg, bool bResult) {
    Cmd cmd(CMD_CHAT_CHECK);
    Int(&cmd.root, "SerialNumber", msg.msg_number);
    Int(&cmd.root, "CheckResult", bResult ? 1 : 0);
    AddChatFields(&cmd.root, msg);
    return Send(cmd.root);
}

// ---- Other room commands ----

HRESULT CConfMsgProcessor::WriteAllowKnockNotify(uint32_t dwUserID, bool bAllow) {
    Cmd cmd(CMD_ALLOW_KNOCK);
    Int(&cmd.root, "UserID", dwUserID);
    Int(&cmd.root, "Allow", bAllow ? 1 : 0);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteKickUser(uint32_t, uint32_t dwUserID) {
    Cmd cmd(CMD_KICK_USER);
    Int(&cmd.root, "UserID", dwUserID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCloseRoom(int nReason, const char* szDescription) {
    Cmd cmd(CMD_CLOSE_ROOM);
    Int(&cmd.root, "Reason", nReason);
    Text(&cmd.root, "Description", szDescription != nullptr ? szDescription : "");
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteReqChairRight(uint8_t bChairRight, const char* szChairPwd) {
    Cmd cmd(CMD_CHAIR_RIGHT);
    Int(&cmd.root, "ChairRight", bChairRight);
    Text(&cmd.root, "ChairPwd", szChairPwd != nullptr ? szChairPwd : "");
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCmdSilent() {
    Cmd cmd(CMD_SILENT);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCmdMeetingChar(const UserIDList& dstUsers, int nType, int nAlign,
                                               uint32_t dwDuration, const char* szContent, int nRollTime,
                                               uint32_t dwFontColor, int nFontSize) {
    Cmd cmd(CMD_MEETING_CHAR);
    TiXmlElement* dst = Group(&cmd.root, "DstUser");
    if (dstUsers.empty())
        Int(dst, "UserID", 0);  // 0 addresses every user
    for (uint32_t user : dstUsers)
        Int(dst, "UserID", user);
    Int(&cmd.root, "Duration", dwDuration);
    TiXmlElement* data = Group(&cmd.root, "Data");
    Int(data, "Type", nType);
    Int(data, "Align", nAlign);
    Text(data, "Content", szContent);
    Int(data, "RollTime", nRollTime);
    Int(data, "FontColor", dwFontColor);
    Int(data, "FontSize", nFontSize);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCmdCloseMeetingChar() {
    Cmd cmd(CMD_CLOSE_MEETING_CHAR);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSendFileInfo(const UserIDList& dstUsers, const _GUID& guid, const char* szName,
                                             uint32_t dwSize, uint32_t dwCheckCode, uint16_t wSrvAppID,
                                             const char* szSrvAddrLink) {
    Cmd cmd(CMD_SEND_FILE_INFO);
    TiXmlElement* dst = Group(&cmd.root, "DstUser");
    for (uint32_t user : dstUsers)
        Int(dst, "UserID", user);
    TiXmlElement* file = Group(&cmd.root, "FileInfo");
    Guid(file, "Guid", guid);
    Text(file, "Name", szName);
    Int(file, "Size", dwSize);
    Int(file, "CheckCode", dwCheckCode);
    Int(file, "SrvAppID", wSrvAppID);
    Text(file, "SrvAddrLink", szSrvAddrLink);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteWaterMarkStat(bool bState, int nTimer) {
    Cmd cmd(CMD_WATERMARK_STAT);
    TiXmlElement* item = Group(&cmd.root, "DataItem");
    Int(item, "ItemID", 0);
    TiXmlElement* msg = Group(Group(item, "RoomData"), "msg");
    msg->SetAttribute("id", SUB_WATERMARK_STATE);
    Int(msg, "WaterMarkState", bState ? 1 : 0);
    Int(msg, "Timer", nTimer);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteAVMixParamReq() {
    Cmd cmd(CMD_AV_MIX_PARAM_REQ);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetAVMixParam(bool bEnableDefault, const AudioMixParam& audio,
                                              const VideoMixParam& video) {
    Cmd cmd(CMD_SET_AV_MIX_PARAM);
    Int(&cmd.root, "EnableDefault", bEnableDefault ? 1 : 0);
    TiXmlElement* a = Group(&cmd.root, "Audio");
    Int(a, "FecType", audio.nFecType);
    Int(a, "EncoderID", audio.nEncoderID);
    TiXmlElement* v = Group(&cmd.root, "Video");
    Int(v, "Width", video.nWidth);
    Int(v, "Height", video.nHeight);
    Int(v, "FrameRate", video.nFrameRate);
    Int(v, "EncoderID", video.nEncoderID);
    Int(v, "EncoderMode", video.nEncoderMode);
    Int(v, "Bitrate", video.nBitrate);
    Int(v, "VBRQuality", video.nVBRQuality);
    Int(v, "KeyFrameInterval", video.nKeyFrameInterval);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetOSDParam(const VideoOSDParam& param) {
    Cmd cmd(CMD_SET_OSD_PARAM);
    const std::pair<const char*, const VideoOSDItem*> items[] = {{"DateTime", &param.DateTime},
                                                                 {"UserName", &param.UserName}};
    for (const auto& item : items) {
        TiXmlElement* group = Group(&cmd.root, item.first);
        Int(group, "Pos", item.second->nPos);
        Int(group, "Size", item.second->nSize);
        Int(group, "Color", item.second->dwColor);
    }
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCreateGroupRoom(const std::list<GroupRoomInfo>& rooms) {
    Cmd cmd(CMD_CREATE_GROUP_ROOM);
    for (const GroupRoomInfo& room : rooms) {
        TiXmlElement* group = Group(&cmd.root, "RoomInfo");
        Text(group, "Theme", room.strTheme);
        Int(group, "MaxUserCount", room.dwMaxUserCount);
        Int(group, "EnableJoin", room.bEnableJoin);
        Int(group, "EnableLeave", room.bEnableLeave);
        for (const auto& member : room.mapUser) {
            TiXmlElement* user = Group(group, "User");
            Int(user, "ID", member.first);
            Int(user, "Right", member.second.bUserRight);
        }
    }
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteEnterGroupRoomReq(uint32_t dwRoomID, const std::map<uint32_t, GroupRoomUser>& users) {
    Cmd cmd(CMD_ENTER_GROUP_ROOM);
    Int(&cmd.root, "RoomID", dwRoomID);
    for (const auto& member : users) {
        TiXmlElement* user = Group(&cmd.root, "User");
        Int(user, "ID", member.first);
        Int(user, "Right", member.second.bUserRight);
    }
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCloseGroupRoom(const UserIDList& rooms, uint16_t wSessionID) {
    Cmd cmd(CMD_CLOSE_GROUP_ROOM);
    for (uint32_t room : rooms)
        Int(&cmd.root, "RoomID", room);
    return Write(cmd.root, wSessionID, true);
}

HRESULT CConfMsgProcessor::WriteEnterMainRoomReq(const UserIDList& users) {
    Cmd cmd(CMD_ENTER_MAIN_ROOM);
    for (uint32_t user : users)
        Int(&cmd.root, "UserID", user);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteMeetingRenameReq(const char* szName) {
    Cmd cmd(CMD_MEETING_RENAME);
    Text(&cmd.root, "Name", szName);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteRequestOperRight(bool bOperation, uint8_t bRightType) {
    Cmd cmd(CMD_OPER_RIGHT);
    Int(&cmd.root, "Operation", bOperation ? 1 : 0);
    Int(&cmd.root, "RightType", bRightType);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteQueryOperateRights(const OperateRightsData& data) {
    Cmd cmd(CMD_OPER_RIGHT);
    Int(&cmd.root, "Operation", data.operate);
    Int(&cmd.root, "RightType", data.rights);
    Int(&cmd.root, "UserID", data.user);
    Int(&cmd.root, "RightIndex", data.rights_index);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteOpenFaceServerReq(uint32_t dwSrcUserID, int nSrcVideoID) {
    Cmd cmd(CMD_OPEN_FACE_SERVER);
    Int(&cmd.root, "SrcUserID", dwSrcUserID);
    Int(&cmd.root, "SrcVideoID", nSrcVideoID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteStartRollcallReq(const char* szTitle, int nCountdown) {
    Cmd cmd(CMD_START_ROLLCALL);
    Text(&cmd.root, "RollcallTitle", szTitle);
    Int(&cmd.root, "CountdownTime", nCountdown);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteUploadRollcallResultReq(int nRollcallID, int nFaceID) {
    Cmd cmd(CMD_UPLOAD_ROLLCALL_RESULT);
    Int(&cmd.root, "RollcallID", nRollcallID);
    Int(&cmd.root, "FaceID", nFaceID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCancelRollcallReq(int nRollcallID) {
    Cmd cmd(CMD_CANCEL_ROLLCALL);
    Int(&cmd.root, "RollcallID", nRollcallID);
    return Send(cmd.root);
}

// ---- Calls ----

HRESULT CConfMsgProcessor::WriteCallInvitation(const std::list<CallUserInfo>& callees, int nCallType) {
    if (callees.empty())
        return E_INVALIDARG;
    Cmd cmd(CMD_CALL_INVITATION);
    Int(&cmd.root, "CallType", nCallType);
    for (const CallUserInfo& callee : callees) {
        TiXmlElement* info = Group(&cmd.root, "ReqCallInfo");
        Int(info, "CalleeUserID", callee.bVirtualUser ? 0u : callee.dwUserID);
        Text(info, "CalleeNum", callee.strPhoneNumber);
        Text(info, "CalleeNickName", callee.strNickName);
    }
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteHangup(const std::list<CallUserInfo>& callees, int nCallType) {
    if (callees.empty())
        return E_INVALIDARG;
    Cmd cmd(CMD_HANGUP);
    Int(&cmd.root, "CallType", nCallType);
    TiXmlElement* list = Group(&cmd.root, "ReqCallList");
    for (const CallUserInfo& callee : callees)
        Text(list, "CalleeNum", callee.strPhoneNumber);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCallList(uint32_t dwCallerUserID, uint32_t dwRoomID, int nCallType) {
    Cmd cmd(CMD_CALL_LIST);
    Int(&cmd.root, "CallType", nCallType);
    Int(&cmd.root, "CallerUserID", dwCallerUserID);
    Int(&cmd.root, "RoomID", dwRoomID);
    return Send(cmd.root);
}

// ---- User-to-user data (6700) ----

HRESULT CConfMsgProcessor::WriteVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) {
    Cmd cmd(CMD_USER_DATA);
    Int(Addressed(cmd, dwSrc, dwDst, SUB_VNC_CONTROL_STATE), "state", bState);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCmd, uint8_t bCameraID) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_CONTROL_CAMERA);
    Int(msg, "cmd", bCmd);
    Int(msg, "ID", bCameraID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetVideoParam(uint32_t dwSrc, uint32_t dwDst, const VideoParam& param,
                                              bool bEnableQos) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_SET_VIDEO_PARAM);
    AddVideoParamFields(msg, param);
    Int(msg, "EnableQos", bEnableQos ? 1 : 0);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteTransDataReceiveInfo(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid,
                                                     uint8_t bState) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_TRANS_DATA_RECEIVE_INFO);
    Guid(msg, "Guid", guid);
    Int(msg, "RecvState", bState);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetVVDev(uint32_t dwSrc, uint32_t dwDst, int nDev) {
    Cmd cmd(CMD_USER_DATA);
    Int(Addressed(cmd, dwSrc, dwDst, SUB_SET_VVDEV), "VVDev", nDev);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCameraParamReq(uint32_t dwSrc, uint32_t dwDst) {
    Cmd cmd(CMD_USER_DATA);
    Addressed(cmd, dwSrc, dwDst, SUB_CAMERA_PARAM_REQ);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCameraParamRep(uint32_t dwSrc, uint32_t dwDst,
                                               const std::list<RemoteCameraParam>& params) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_CAMERA_PARAM_REP);
    for (const RemoteCameraParam& camera : params)
        AddCameraFields(Group(msg, "ParamItem"), camera);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetCameraParam(uint32_t dwSrc, uint32_t dwDst, const RemoteCameraParam& param) {
    Cmd cmd(CMD_USER_DATA);
    AddCameraFields(Addressed(cmd, dwSrc, dwDst, SUB_SET_CAMERA_PARAM), param);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteAudioParamReq(uint32_t dwSrc, uint32_t dwDst) {
    Cmd cmd(CMD_USER_DATA);
    Addressed(cmd, dwSrc, dwDst, SUB_AUDIO_PARAM_REQ);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteAudioParamRep(uint32_t dwSrc, uint32_t dwDst, const RemoteAudioParam& param) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_AUDIO_PARAM_REP);
    for (const std::wstring& device : param.lsPlayDevice)
        Wide(msg, "PlayDevice", device);
    for (const std::wstring& device : param.lsCapDevice)
        Wide(msg, "CapDevice", device);
    AddAudioParamFields(msg, param.param);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteVideoParamRep(uint32_t dwSrc, uint32_t dwDst, const RemoteVideoParam& param) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_VIDEO_PARAM_REP);
    Int(msg, "MaxVideoWidth", param.nMaxVideoWidth);
    Int(msg, "MaxVideoHeight", param.nMaxVideoHeight);
    Int(msg, "MaxQulity", param.nMaxQuality);
    Int(msg, "MaxBitRate", param.nMaxBitrate);
    Int(msg, "MaxFrameRate", param.nMaxFrameRate);
    Int(msg, "IndexCur", param.nIndexCur);
    Int(msg, "EnableQos", param.bEnableQos ? 1 : 0);
    for (const RemoteVideoParamItem& item : param.lsVideoParam) {
        TiXmlElement* group = Group(msg, "paramitem");
        Wide(group, "CapDevice", item.szCapDevice);
        TiXmlElement* inputs = Group(group, "VideoInputList");
        for (const std::wstring& input : item.lsInput)
            Wide(inputs, "Input", input);
        AddVideoParamFields(group, item.param);
    }
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteStartQuickRollCall(uint32_t dwSrc, const UserIDList& dstUsers, const _GUID& guid,
                                                   uint32_t dwDuration) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Listed(cmd, dwSrc, dstUsers, SUB_START_QUICK_ROLLCALL);
    Guid(msg, "GUID", guid);
    Int(msg, "Duration", dwDuration);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteStopQuickRollCall(uint32_t dwSrc, const UserIDList& dstUsers, const _GUID& guid) {
    Cmd cmd(CMD_USER_DATA);
    Guid(Listed(cmd, dwSrc, dstUsers, SUB_STOP_QUICK_ROLLCALL), "GUID", guid);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteAckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) {
    Cmd cmd(CMD_USER_DATA);
    Guid(Addressed(cmd, dwSrc, dwDst, SUB_ACK_QUICK_ROLLCALL), "GUID", guid);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteSetAudioParam(uint32_t dwSrc, uint32_t dwDst, const AudioParam& param) {
    Cmd cmd(CMD_USER_DATA);
    AddAudioParamFields(Addressed(cmd, dwSrc, dwDst, SUB_SET_AUDIO_PARAM), param);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteVideoParamReq(uint32_t dwSrc, uint32_t dwDst) {
    Cmd cmd(CMD_USER_DATA);
    Addressed(cmd, dwSrc, dwDst, SUB_VIDEO_PARAM_REQ);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID,
                                                   uint32_t dwRemainTime) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, 0, SUB_VIDEO_POLL_PRE_NOTIFY);
    Int(msg, "UserID", dwUserID);
    Int(msg, "MediaID", bMediaID);
    Int(msg, "RemainTime", dwRemainTime);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteStartVote(uint32_t dwSrc, const UserIDList& dstUsers, const CVoteInfo& vote) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Listed(cmd, dwSrc, dstUsers, SUB_START_VOTE);
    AddVoteHead(msg, vote, vote.bRememName ? 1 : 0);
    AddVoteItems(msg, vote, false);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteStopVote(uint32_t dwSrc, uint32_t dwVoteID) {
    Cmd cmd(CMD_USER_DATA);
    Int(Addressed(cmd, dwSrc, 0, SUB_STOP_VOTE), "ID", dwVoteID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteCloseVote(uint32_t dwSrc, uint32_t dwVoteID) {
    Cmd cmd(CMD_USER_DATA);
    Int(Addressed(cmd, dwSrc, 0, SUB_CLOSE_VOTE), "ID", dwVoteID);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteBrdVoteResult(uint32_t dwSrc, const UserIDList& dstUsers, const CVoteInfo& vote) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Listed(cmd, dwSrc, dstUsers, SUB_BRD_VOTE_RESULT);
    AddVoteHead(msg, vote, 0);
    Int(msg, "UserCount", vote.GetAllUserCount());
    Int(msg, "Voted", vote.GetVotedUserCount());
    Int(msg, "Giveup", vote.GetGiveupUserCount());
    AddVoteItems(msg, vote, true);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteVoteResult(uint32_t dwSrc, uint32_t dwDst, uint32_t dwVoteID, bool bGiveup,
                                           const std::list<VoteItemResult>& results) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_VOTE_RESULT);
    Int(msg, "ID", dwVoteID);
    Int(msg, "Giveup", bGiveup ? 1 : 0);
    if (!bGiveup) {
        for (const VoteItemResult& result : results) {
            TiXmlElement* ret = Group(msg, "Ret");
            Int(ret, "Item", result.nItem);
            for (int32_t sel : result.lsSel)
                Int(ret, "Sel", sel);
        }
    }
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteClientWaterMark(uint32_t dwSrc) {
    Cmd cmd(CMD_USER_DATA);
    Addressed(cmd, dwSrc, 0, SUB_CLIENT_WATERMARK);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::WriteClientWaterMarkRet(uint32_t dwSrc, uint32_t dwDst) {
    Cmd cmd(CMD_USER_DATA);
    Int(Addressed(cmd, dwSrc, dwDst, SUB_CLIENT_WATERMARK_RET), "UserID", dwSrc);
    return Send(cmd.root);
}

HRESULT CConfMsgProcessor::TellVideoPolling(uint32_t dwSrc, uint32_t dwDst,
                                            const std::list<VideoPollingParam>& params) {
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_VIDEO_POLLING);
    for (const VideoPollingParam& param : params) {
        TiXmlElement* group = Group(msg, "VideoPolling");
        group->SetAttribute("val", param.bPollingID);
        Int(group, "Type", param.nType);
        Int(group, "Operation", 1);
        Text(group, "Name", "");  // the setting list carries no name
        Int(group, "Screen", param.bScreen);
        Int(group, "Window", param.bWindow);
        Int(group, "Interval", static_cast<long long>(param.dwInterval) * 1000);
        Int(group, "Status", param.bStatus);
        TiXmlElement* users = Group(group, "UserList");
        for (uint32_t user : param.lsUserID)
            Int(users, "UserID", user);
    }
    Group(msg, "VideoPollingEnd");
    LogMasked("Write:%s.\n", cmd.root);
    return Send(cmd.root);
}

// ---- Window layout (6513, 6700/6753) ----

void CConfMsgProcessor::FormatOldWndState(const MeetingWndState& state, MeetingWndState& out) {
    out.screenID = 0;
    out.layoutMode = state.layoutMode;
    out.fullArea = state.fullArea;
    out.tabArea.AreaDataid = state.tabArea.AreaDataid;
    out.tabArea.screenID = state.tabArea.screenID;
    out.tabArea.style = state.tabArea.style;
    out.splitArea = state.splitArea;
    out.fullDataBlock = state.fullDataBlock;
    // Older clients know the active tab by its data type, not by its position.
    out.tabArea.userData = 1;
    for (const MeetingWndState::DataBlock& block : state.tabArea.dataBlockList) {
        if (static_cast<int32_t>(block.pos) == state.tabArea.userData) {
            out.tabArea.userData = block.dataType;
            break;
        }
    }
}

void CConfMsgProcessor::FormatOldWndState(const std::vector<MeetingWndState>& states, MeetingWndState& out) {
    const MeetingWndState* main = nullptr;
    if (states.size() == 1) {
        main = &states.front();
    } else {
        for (const MeetingWndState& state : states) {
            if (state.screenID == 0) {
                main = &state;
                break;
            }
        }
    }
    if (main == nullptr)
        return;
    FormatOldWndState(*main, out);
    if (states.size() == 1 || out.layoutMode != MeetingWndState::LAYOUT_TAB)
        return;
    // The tab area sits on another screen: older clients see one screen holding every video.
    out.layoutMode = MeetingWndState::LAYOUT_BOTH;
    out.splitArea.userData = 0;
    std::list<MeetingWndState::DataBlock>& blocks = out.splitArea.dataBlockList;
    blocks.sort(CompareBlockPos);  // std::list::sort is stable
    uint32_t pos = 0;
    for (MeetingWndState::DataBlock& block : blocks)
        block.pos = static_cast<uint8_t>(pos++);
    for (const MeetingWndState& state : states) {
        if (state.screenID == 0)
            continue;
        for (const MeetingWndState::DataBlock& block : state.splitArea.dataBlockList) {
            MeetingWndState::DataBlock copy = block;
            copy.pos = static_cast<uint8_t>(pos++);
            blocks.push_back(copy);
        }
    }
}

void CConfMsgProcessor::AddOldWndStateElement(TiXmlElement* parent, const MeetingWndState& state) {
    Int(parent, "Mode", state.layoutMode);
    Int(parent, "Full", state.fullArea.idSet.empty() ? 0 : 1);
    Int(parent, "DataActive", state.tabArea.userData);
    Int(parent, "VideoRelayID", state.splitArea.userData);
    Int(parent, "FullVideoID", state.fullDataBlock.dataID);
    Int(parent, "FullVideoMediaID", state.fullDataBlock.userData);
    Int(parent, "ValidFullMode", 1);
    for (const MeetingWndState::DataBlock& block : state.splitArea.dataBlockList) {
        if (block.dataType != kVideoBlockType)
            continue;
        TiXmlElement* video = Group(parent, "Video");
        Int(video, "UserID", block.dataID);
        Int(video, "MediaID", block.userData);
        Int(video, "Pos", block.pos);
    }
}

void CConfMsgProcessor::AddAreaDataElement(TiXmlElement* parent, const MeetingWndState::AreaData& area) {
    TiXmlElement* group = Group(parent, "DataArea");
    Int(group, "ID", area.AreaDataid);
    Int(group, "ScreenID", area.screenID);
    Int(group, "Style", area.style);
    Int(group, "UserData", area.userData);
    for (const MeetingWndState::DataBlock& block : area.dataBlockList) {
        TiXmlElement* item = Group(group, "Item");
        Int(item, "Pos", block.pos);
        Int(item, "Data", block.dataID);
        Int(item, "Type", block.dataType);
        Int(item, "UserData", block.userData);
    }
}

void CConfMsgProcessor::AddV3WndStateElement(TiXmlElement* parent, const MeetingWndState& state,
                                             bool bValidFullMode) {
    TiXmlElement* v3 = Group(parent, "V3");
    Int(v3, "ScreenID", state.screenID);
    Int(v3, "LayoutMode", state.layoutMode);
    if (!state.fullArea.idSet.empty()) {
        TiXmlElement* full = Group(v3, "FullArea");
        Int(full, "Style", state.fullArea.style);
        Int(full, "UserData", state.fullArea.userData);
        for (uint8_t id : state.fullArea.idSet)
            Int(full, "ID", id);
    }
    Int(v3, "FullDataType", state.fullDataBlock.dataType);
    Int(v3, "FullDataID", state.fullDataBlock.dataID);
    Int(v3, "FullUserData", state.fullDataBlock.userData);
    Int(v3, "ValidFullMode", bValidFullMode ? 1 : 0);
    if (state.tabArea.screenID == 0)
        AddAreaDataElement(v3, state.tabArea);
    if (state.splitArea.screenID == 0)
        AddAreaDataElement(v3, state.splitArea);
}

HRESULT CConfMsgProcessor::WriteWndState(const MeetingWndState& state, bool bValidFullMode) {
    // Through the interface, so that an override of the list form serves this one too.
    IConfMsgWriter& writer = *this;
    return writer.WriteWndState(std::vector<MeetingWndState>{state}, bValidFullMode);
}

HRESULT CConfMsgProcessor::WriteWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode) {
    if (states.empty())
        return E_INVALIDARG;
    MeetingWndState summary;
    FormatOldWndState(states, summary);
    summary.GetFullType();
    Cmd cmd(CMD_WND_STATE);
    AddOldWndStateElement(&cmd.root, summary);
    for (const MeetingWndState& state : states)
        AddV3WndStateElement(&cmd.root, state, bValidFullMode);
    HRESULT hr = Send(cmd.root);
    LogMasked("Write:%s.\n", cmd.root);
    return hr;
}

HRESULT CConfMsgProcessor::TellWndState(uint32_t dwSrc, uint32_t dwDst, const std::vector<MeetingWndState>& states) {
    if (states.empty())
        return E_INVALIDARG;
    Cmd cmd(CMD_USER_DATA);
    TiXmlElement* msg = Addressed(cmd, dwSrc, dwDst, SUB_WND_STATE);
    for (const MeetingWndState& state : states)
        AddV3WndStateElement(msg, state, true);
    return Send(cmd.root);
}
