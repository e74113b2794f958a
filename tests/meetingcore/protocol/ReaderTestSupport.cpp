#include "ReaderTestSupport.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>


namespace zmtest {

namespace {

int B(bool b) {
    return b ? 1 : 0;
}

std::string Channels(const VideoChannelMap& videos) {
    std::string out;
    for (const auto& [id, channel] : videos) {
        char item[160];
        std::snprintf(item, sizeof(item), "%s%u:%d:%u:%s", out.empty() ? "" : " ", id, channel.nOperation,
                      channel.bState, channel.strName.c_str());
        out += item;
    }
    return out;
}

}  // namespace

std::vector<unsigned char> PlainFrame(const std::string& xml) {
    std::vector<unsigned char> frame(xml.size() + 1, 0);
    if (!xml.empty())
        std::memcpy(frame.data() + 1, xml.data(), xml.size());
    return frame;
}

std::vector<unsigned char> ZlibFrame(const std::string& xml) {
    uLongf size = compressBound(xml.size());
    std::vector<unsigned char> frame(size + 1);
    frame[0] = 1;
    compress(frame.data() + 1, &size, reinterpret_cast<const Bytef*>(xml.data()), xml.size());
    frame.resize(size + 1);
    return frame;
}

void RecordingReadCallback::Add(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    calls.emplace_back(line);
}

void RecordingReadCallback::Clear() {
    *this = RecordingReadCallback();
}

void RecordingReadCallback::OnFrontUserLoginRep(int nResult, LocalDoMainInfo& info) {
    localDomain = info;
    Add("OnFrontUserLoginRep(%d, %u, %s)", nResult, info.dwLocalUserID, info.strLocalNodeID.c_str());
}
void RecordingReadCallback::OnFrontRoomListRep(int nResult, std::list<RoomInfo>& lsRoom, bool bTopNode) {
    roomList = lsRoom;
    Add("OnFrontRoomListRep(%d, %zu rooms, %d)", nResult, lsRoom.size(), B(bTopNode));
}
void RecordingReadCallback::OnFrontRoomLoginRep(int nResult, RoomInfo& r) {
    room = r;
    Add("OnFrontRoomLoginRep(%d, %zu servers)", nResult, r.lsService.size());
}
void RecordingReadCallback::OnFrontRoomLoginOutRep() {
    Add("OnFrontRoomLoginOutRep()");
}
void RecordingReadCallback::OnFrontUserLogoutRep() {
    Add("OnFrontUserLogoutRep()");
}
void RecordingReadCallback::OnEntranceConfigRep(const char* szPlatformType, const char* szVersion,
                                                const char* szConfigCenterAddr, const HostResolve& r) {
    resolve = r;
    Add("OnEntranceConfigRep(%s, %s, %s, %s)", szPlatformType ? szPlatformType : "null",
        szVersion ? szVersion : "null", szConfigCenterAddr ? szConfigCenterAddr : "null", r.strHost.c_str());
}
void RecordingReadCallback::OnLoginRep(int nResult, std::list<DeptNodeInfo>& lsNode, std::list<DeptNodeInfo>& lsDept,
                                       RoomInfo& r, RoomConfig& config, RoomUserInfo& user, VideoParam& video,
                                       RoomSrvInfo& srv) {
    nodes = lsNode;
    depts = lsDept;
    room = r;
    roomConfig = config;
    localUser = user;
    videoParam = video;
    servers = srv;
    Add("OnLoginRep(%d, %zu nodes, %zu depts)", nResult, lsNode.size(), lsDept.size());
}
void RecordingReadCallback::OnRolePermissionRep(const RoleInfoListPtr& r, const RolePermissionMapPtr& p) {
    roles = r;
    permissionTree = p;
    Add("OnRolePermissionRep(%zu roles, %zu permissions)", r ? r->size() : 0, p ? p->size() : 0);
}
void RecordingReadCallback::OnUpdateRolePermission(const std::string& strRoleCode, const std::string& strPermission,
                                                   bool bGranted) {
    Add("OnUpdateRolePermission(%s, %s, %d)", strRoleCode.c_str(), strPermission.c_str(), B(bGranted));
}
void RecordingReadCallback::OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) {
    Add("OnUpdateUserPermission(%u, %s, %d)", dwUserID, strPermission.c_str(), nValue);
}
void RecordingReadCallback::OnReceiveLanguage(uint32_t dwSrcUserID, uint32_t dwUserID,
                                              const std::string& strLanguage) {
    Add("OnReceiveLanguage(%u, %u, %s)", dwSrcUserID, dwUserID, strLanguage.c_str());
}
void RecordingReadCallback::OnTranslateRep(const TranslateInfoMapPtr& t, bool bEnd) {
    translators = t;
    Add("OnTranslateRep(%zu, %d)", t ? t->size() : 0, B(bEnd));
}
void RecordingReadCallback::OnQueryDeptListRep(std::list<DeptNodeInfo>& lsDept, bool bEnd) {
    depts = lsDept;
    Add("OnQueryDeptListRep(%zu, %d)", lsDept.size(), B(bEnd));
}
void RecordingReadCallback::OnUserEnter(std::vector<RoomUserInfo>& u) {
    users = u;
    std::string ids;
    for (const RoomUserInfo& user : u) {
        if (!ids.empty())
            ids += ' ';
        ids += std::to_string(user.dwUserID);
    }
    Add("OnUserEnter([%s])", ids.c_str());
}
void RecordingReadCallback::OnUserLeave(uint32_t dwUserID) {
    Add("OnUserLeave(%u)", dwUserID);
}
void RecordingReadCallback::OnUserKicked(uint32_t dwKickUserID, uint32_t dwUserID) {
    Add("OnUserKicked(%u, %u)", dwKickUserID, dwUserID);
}
void RecordingReadCallback::OnCloseRoom(int nReason) {
    Add("OnCloseRoom(%d)", nReason);
}
void RecordingReadCallback::OnUserAVInfoState(uint32_t dwUserID, bool bAudio, bool bVideo, bool bDefVideoDev,
                                              AudioChannel& a, int nDefVideoDev, VideoChannelMap& v) {
    audio = a;
    videos = v;
    Add("OnUserAVInfoState(%u, %d, %d, %d, audio %d:%u:%s, %d, [%s])", dwUserID, B(bAudio), B(bVideo),
        B(bDefVideoDev), a.nOperation, a.bID, a.strName.c_str(), nDefVideoDev, Channels(v).c_str());
}
void RecordingReadCallback::OnUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) {
    Add("OnUserAudioState(%u, %u, %u)", dwUserID, bAudioID, bState);
}
void RecordingReadCallback::OnUserDataState(uint32_t dwUserID, uint8_t bState) {
    Add("OnUserDataState(%u, %u)", dwUserID, bState);
}
void RecordingReadCallback::OnSharerState(uint32_t dwUserID, uint8_t bState) {
    Add("OnSharerState(%u, %u)", dwUserID, bState);
}
void RecordingReadCallback::OnManagerState(uint32_t dwUserID, uint8_t bState) {
    Add("OnManagerState(%u, %u)", dwUserID, bState);
}
void RecordingReadCallback::OnOperateRights(int nResult, const OperateRightsData& d) {
    rights = d;
    Add("OnOperateRights(%d, %d, %d, %u, %d)", nResult, d.operate, d.rights, d.user, d.rights_index);
}
void RecordingReadCallback::OnUserVideoState(uint32_t dwUserID, VideoChannelMap& v) {
    videos = v;
    Add("OnUserVideoState(%u, [%s])", dwUserID, Channels(v).c_str());
}
void RecordingReadCallback::OnUserVNCState(uint32_t dwUserID, uint8_t bState) {
    Add("OnUserVNCState(%u, %u)", dwUserID, bState);
}
void RecordingReadCallback::OnUserVNCAudioState(uint32_t dwUserID, uint8_t bState) {
    Add("OnUserVNCAudioState(%u, %u)", dwUserID, bState);
}
void RecordingReadCallback::OnUserMediaShare(uint32_t dwSrcUserID, uint32_t dwUserID, uint8_t bAudioShareID,
                                             uint8_t bVideoShareID, uint8_t bState) {
    Add("OnUserMediaShare(%u, %u, %u, %u, %u)", dwSrcUserID, dwUserID, bAudioShareID, bVideoShareID, bState);
}
void RecordingReadCallback::OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) {
    Add("OnUserAudioOutMute(%u, %u)", dwUserID, bMute);
}
void RecordingReadCallback::OnUserPrivateTalkState(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                                   uint8_t bState) {
    Add("OnUserPrivateTalkState(%u, %u, %u, %u)", dwOptUserID, dwUserID, dwDstUserID, bState);
}
void RecordingReadCallback::OnUserUpdateInfo(const RoomUserInfo& user) {
    updatedUser = user;
    Add("OnUserUpdateInfo(%u, %u, %s, %s, %s, %s)", user.dwUserID, user.bSex, user.strNickName.c_str(),
        user.strTel.c_str(), user.strMobile.c_str(), user.strEMail.c_str());
}
void RecordingReadCallback::OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) {
    Add("OnUserWBMarkState(%u, %u)", dwUserID, bState);
}
void RecordingReadCallback::OnSetRoomMode(uint8_t bMode) {
    Add("OnSetRoomMode(%u)", bMode);
}
void RecordingReadCallback::OnSetRoomLock(uint8_t bLock) {
    Add("OnSetRoomLock(%u)", bLock);
}
void RecordingReadCallback::OnSetRoomRecord(uint8_t bRecord) {
    Add("OnSetRoomRecord(%u)", bRecord);
}
void RecordingReadCallback::OnChatCheckeResult(uint32_t dwSerialNumber, uint32_t dwCheckUserID, bool bResult) {
    Add("OnChatCheckeResult(%u, %u, %d)", dwSerialNumber, dwCheckUserID, B(bResult));
}
void RecordingReadCallback::OnUserRight(uint32_t dwUserID, uint8_t bRight) {
    Add("OnUserRight(%u, %u)", dwUserID, bRight);
}
void RecordingReadCallback::OnReqChairRightRet(uint8_t bChairRight, int nResult) {
    Add("OnReqChairRightRet(%u, %d)", bChairRight, nResult);
}
void RecordingReadCallback::OnRoomEnableChatCheck(bool bEnable) {
    Add("OnRoomEnableChatCheck(%d)", B(bEnable));
}
void RecordingReadCallback::OnRoomEnableChat(bool bEnable) {
    Add("OnRoomEnableChat(%d)", B(bEnable));
}
void RecordingReadCallback::OnRoomEnableP2PChat(bool bEnable) {
    Add("OnRoomEnableP2PChat(%d)", B(bEnable));
}
void RecordingReadCallback::OnRoomEnablePubChat(bool bEnable) {
    Add("OnRoomEnablePubChat(%d)", B(bEnable));
}
void RecordingReadCallback::OnRoomEnableSendFile(bool bEnable) {
    Add("OnRoomEnableSendFile(%d)", B(bEnable));
}
void RecordingReadCallback::OnRoomEnableSaveWB(bool bEnable) {
    Add("OnRoomEnableSaveWB(%d)", B(bEnable));
}
void RecordingReadCallback::OnRoomReservePresenterVideo(bool bEnable) {
    Add("OnRoomReservePresenterVideo(%d)", B(bEnable));
}
void RecordingReadCallback::OnRoomEnableVoiceMotivation(bool bEnable) {
    Add("OnRoomEnableVoiceMotivation(%d)", B(bEnable));
}
void RecordingReadCallback::OnUserEnableChat(uint32_t dwUserID, bool bEnable) {
    Add("OnUserEnableChat(%u, %d)", dwUserID, B(bEnable));
}
void RecordingReadCallback::OnRoomEnableMultiDataSharer(bool bEnable) {
    Add("OnRoomEnableMultiDataSharer(%d)", B(bEnable));
}
void RecordingReadCallback::OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) {
    Add("OnUserGroupStateMsg(%u, %u)", dwUserID, bState);
}
void RecordingReadCallback::OnH323ModeNotify(int nMode, int nNumber) {
    Add("OnH323ModeNotify(%d, %d)", nMode, nNumber);
}
void RecordingReadCallback::OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType,
                                                 uint32_t dwStartTime) {
    Add("OnServerRecordNotify(%u, %u, %u, %u)", dwSrcUserID, dwStatus, dwType, dwStartTime);
}
void RecordingReadCallback::OnServerRecordErrorNotify(uint32_t dwError) {
    Add("OnServerRecordErrorNotify(%u)", dwError);
}
void RecordingReadCallback::OnVideoPollingStateNotify(const VideoPollingState& state) {
    polling = state;
    Add("OnVideoPollingStateNotify(%d, %d, %u, %u, %u, %u, %u)", state.stateID, state.operate, state.screen,
        state.position, state.interval, state.current_user, state.next_user);
}
void RecordingReadCallback::OnOperateRightsRep(int nResult, const OperateRightsData& d) {
    Add("OnOperateRightsRep(%d, %d, %d, %u, %d)", nResult, d.operate, d.rights, d.user, d.rights_index);
}
void RecordingReadCallback::OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) {
    Add("OnEnableOnlineInvitation(%u, %d)", dwUserID, B(bEnable));
}

PermissionCapture::PermissionCapture() {
    CConfDataContainer::getInstance().GetRolePermissionEngine()->Release();
}

PermissionCapture::~PermissionCapture() {
    CConfDataContainer::getInstance().GetRolePermissionEngine()->Release();
}

std::vector<std::string> PermissionCapture::Decisions(std::initializer_list<uint32_t> users,
                                                      std::initializer_list<const char*> codes) const {
    RolePermissionEngine& engine = *CConfDataContainer::getInstance().GetRolePermissionEngine();
    std::vector<std::string> decisions;
    for (uint32_t user : users) {
        for (const char* code : codes) {
            const int32_t decision = engine.VerifyUserPermissionAward(RolePermissionEngine::GetRolePermission(code), user);
            if (decision != PERMISSION_BY_ROLE)
                decisions.push_back(std::to_string(user) + " " + code + " " + std::to_string(decision));
        }
    }
    return decisions;
}

int ReaderFixture::Feed(const std::string& xml, uint16_t wSessionID) {
    std::vector<unsigned char> frame = PlainFrame(xml);
    return parser.ProcessMsg(wSessionID, frame.data(), static_cast<uint32_t>(frame.size()), &callback);
}

std::string Field(const char* name, const std::string& value) {
    return std::string("<") + name + " val=\"" + value + "\" />";
}

}  // namespace zmtest

namespace zmtest {

namespace {

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string GuidText(const _GUID& g) {
    char text[64];
    std::snprintf(text, sizeof(text), "%08x-%04x", g.Data1, g.Data2);
    return text;
}

std::string CallUsers(const std::list<CallUserInfo>& users) {
    std::string out;
    for (const CallUserInfo& user : users) {
        char item[160];
        std::snprintf(item, sizeof(item), "%s%s:%u:%u", out.empty() ? "" : " ", user.strPhoneNumber.c_str(),
                      user.dwUserID, static_cast<unsigned>(user.callStatus));
        out += item;
    }
    return out;
}

}  // namespace

void RecordingReadCallback::OnWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode,
                                       bool bNewForm) {
    wndStates = states;
    Add("OnWndState(%zu, %d, %d)", states.size(), B(bValidFullMode), B(bNewForm));
}
void RecordingReadCallback::OnSetWndStateRep(const std::vector<MeetingWndState>& states) {
    wndStates = states;
    Add("OnSetWndStateRep(%zu)", states.size());
}
void RecordingReadCallback::OnVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) {
    Add("OnVNCControlState(%u, %u, %u)", dwSrc, dwDst, bState);
}
void RecordingReadCallback::OnControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCommand, uint8_t bID) {
    Add("OnControlCamera(%u, %u, %u, %u)", dwSrc, dwDst, bCommand, bID);
}
void RecordingReadCallback::OnAudioParamReq(uint32_t dwSrc, uint32_t dwDst) {
    Add("OnAudioParamReq(%u, %u)", dwSrc, dwDst);
}
void RecordingReadCallback::OnAudioParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteAudioParam& param) {
    remoteAudio = param;
    Add("OnAudioParamRep(%u, %u, %zu play, %zu capture)", dwSrc, dwDst, param.lsPlayDevice.size(),
        param.lsCapDevice.size());
}
void RecordingReadCallback::OnSetAudioParam(uint32_t dwSrc, uint32_t dwDst, AudioParam& param) {
    audioParam = param;
    Add("OnSetAudioParam(%u, %u)", dwSrc, dwDst);
}
void RecordingReadCallback::OnSetVVDev(uint32_t dwSrc, uint32_t dwDst, int nVVDev) {
    Add("OnSetVVDev(%u, %u, %d)", dwSrc, dwDst, nVVDev);
}
void RecordingReadCallback::OnVideoParamReq(uint32_t dwSrc, uint32_t dwDst) {
    Add("OnVideoParamReq(%u, %u)", dwSrc, dwDst);
}
void RecordingReadCallback::OnVideoParamRep(uint32_t dwSrc, uint32_t dwDst, RemoteVideoParam& param) {
    remoteVideo = param;
    Add("OnVideoParamRep(%u, %u, %zu cameras)", dwSrc, dwDst, param.lsVideoParam.size());
}
void RecordingReadCallback::OnSetVideoParam(uint32_t dwSrc, uint32_t dwDst, bool bEnableQos, VideoParam& param) {
    videoParam = param;
    Add("OnSetVideoParam(%u, %u, %d)", dwSrc, dwDst, B(bEnableQos));
}
void RecordingReadCallback::OnCameraParamReq(uint32_t dwSrc, uint32_t dwDst) {
    Add("OnCameraParamReq(%u, %u)", dwSrc, dwDst);
}
void RecordingReadCallback::OnCameraParamRep(uint32_t dwSrc, uint32_t dwDst, std::list<RemoteCameraParam>& params) {
    cameras = params;
    std::string names;
    for (const RemoteCameraParam& p : params) {
        if (!names.empty())
            names += ' ';
        names += Narrow(p.strName);
    }
    Add("OnCameraParamRep(%u, %u, [%s])", dwSrc, dwDst, names.c_str());
}
void RecordingReadCallback::OnSetCameraParam(uint32_t dwSrc, uint32_t dwDst, RemoteCameraParam& param) {
    camera = param;
    Add("OnSetCameraParam(%u, %u, %s, %d, %d:%d:%d:%d:%d)", dwSrc, dwDst, Narrow(param.strName).c_str(),
        param.nMediaID, param.param.nDevIndex, param.param.nCameraType, param.param.nControlPort,
        param.param.nBaudRate, param.param.nAddrCode);
}
void RecordingReadCallback::OnTransDataFileStatus(uint32_t dwSrc, uint32_t dwDst, _GUID& guid, uint8_t bRecvState) {
    Add("OnTransDataFileStatus(%u, %u, %s, %u)", dwSrc, dwDst, GuidText(guid).c_str(), bRecvState);
}
void RecordingReadCallback::OnStartQuickRollCall(uint32_t dwSrc, const _GUID& guid, uint32_t dwDuration) {
    Add("OnStartQuickRollCall(%u, %s, %u)", dwSrc, GuidText(guid).c_str(), dwDuration);
}
void RecordingReadCallback::OnStopQuickRollCall(uint32_t dwSrc, const _GUID& guid) {
    Add("OnStopQuickRollCall(%u, %s)", dwSrc, GuidText(guid).c_str());
}
void RecordingReadCallback::OnAckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) {
    Add("OnAckQuickRollCall(%u, %u, %s)", dwSrc, dwDst, GuidText(guid).c_str());
}
void RecordingReadCallback::OnVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID,
                                                 uint32_t dwRemainTime) {
    Add("OnVideoPollPreNotify(%u, %u, %u, %u)", dwSrc, dwUserID, bMediaID, dwRemainTime);
}
void RecordingReadCallback::OnStartVote(uint32_t dwSrc, const CVoteInfo& v) {
    vote = v;
    Add("OnStartVote(%u, %u, %zu items)", dwSrc, v.dwVoteID, v.lsVoteItem.size());
}
void RecordingReadCallback::OnStopVote(uint32_t dwSrc, uint32_t dwVoteID) {
    Add("OnStopVote(%u, %u)", dwSrc, dwVoteID);
}
void RecordingReadCallback::OnCloseVote(uint32_t dwSrc, uint32_t dwVoteID) {
    Add("OnCloseVote(%u, %u)", dwSrc, dwVoteID);
}
void RecordingReadCallback::OnBrdVoteResult(uint32_t dwSrc, const CVoteInfo& v) {
    vote = v;
    Add("OnBrdVoteResult(%u, %u, %zu items)", dwSrc, v.dwVoteID, v.lsVoteItem.size());
}
void RecordingReadCallback::OnVoteResult(uint32_t dwSrc, uint32_t dwVoteID, bool bGiveup,
                                         const std::list<VoteItemResult>& lsResult) {
    voteResults = lsResult;
    std::string text;
    for (const VoteItemResult& r : lsResult) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(r.nItem) + ":";
        for (int32_t sel : r.lsSel)
            text += std::to_string(sel) + ",";
    }
    Add("OnVoteResult(%u, %u, %d, [%s])", dwSrc, dwVoteID, B(bGiveup), text.c_str());
}
void RecordingReadCallback::OnSendWaterMark(uint32_t dwSrc) {
    Add("OnSendWaterMark(%u)", dwSrc);
}
void RecordingReadCallback::OnRetWaterMark(uint32_t dwSrc) {
    Add("OnRetWaterMark(%u)", dwSrc);
}
void RecordingReadCallback::OnGetWndStateReq(uint32_t dwSrc, uint32_t dwDst) {
    Add("OnGetWndStateReq(%u, %u)", dwSrc, dwDst);
}
void RecordingReadCallback::OnGetVideoPollingReq(uint32_t dwSrc, uint32_t dwDst) {
    Add("OnGetVideoPollingReq(%u, %u)", dwSrc, dwDst);
}
void RecordingReadCallback::OnSetVideoPollingRep(const std::list<VideoPollingParam>& lsParam) {
    pollingParams = lsParam;
    std::string text;
    for (const VideoPollingParam& p : lsParam) {
        char item[96];
        std::snprintf(item, sizeof(item), "%s%u:%d:%u:%u:%u:%u:", text.empty() ? "" : " ", p.bPollingID, p.nType,
                      p.bScreen, p.bWindow, p.dwInterval, p.bStatus);
        text += item;
        for (uint32_t user : p.lsUserID)
            text += std::to_string(user) + ",";
    }
    Add("OnSetVideoPollingRep([%s])", text.c_str());
}
void RecordingReadCallback::OnAllowKnockUserNotify(uint32_t dwUserID, bool bAllow) {
    Add("OnAllowKnockUserNotify(%u, %d)", dwUserID, B(bAllow));
}
void RecordingReadCallback::OnKnockUserNotify(uint32_t dwUserID, const char* szDisplayName, const char* szNickName,
                                              bool bOnline) {
    Add("OnKnockUserNotify(%u, %s, %s, %d)", dwUserID, szDisplayName, szNickName, B(bOnline));
}
void RecordingReadCallback::OnChatMsg(const ChatMsgInfo& msg) {
    chat = msg;
    Add("OnChatMsg(%d, %s, %u, %d, %d->%d, src %d:%d:%s, dst %d:%d, font %s)", msg.msg_number, msg.msg.c_str(),
        msg.color, msg.need_check, msg.src_user_id, msg.dst_user_id, msg.src_real_user.user_type,
        msg.src_real_user.user_id, msg.src_real_user.display_name.c_str(), msg.dst_real_user.user_type,
        msg.dst_real_user.user_id, msg.font ? msg.font->lfFaceName : "none");
}
void RecordingReadCallback::OnSilentNotify() {
    Add("OnSilentNotify()");
}
void RecordingReadCallback::OnMeetingCharNotify(int nType, int nAlign, std::string strContent, int nRollTime,
                                                uint32_t dwFontColor, int nFontSize) {
    Add("OnMeetingCharNotify(%d, %d, %s, %d, %d, %d)", nType, nAlign, strContent.c_str(), nRollTime,
        static_cast<int>(dwFontColor), nFontSize);
}
void RecordingReadCallback::OnMeetingCharClose() {
    Add("OnMeetingCharClose()");
}
void RecordingReadCallback::OnSendFileNotify(uint32_t dwSrcUserID, _GUID& guid, std::string& strName, uint32_t dwSize,
                                             uint32_t dwCheckCode, uint16_t wSrvAppID, std::string& strSrvAddrLink) {
    Add("OnSendFileNotify(%d, %s, %s, %u, %d, %u, %s)", static_cast<int>(dwSrcUserID), GuidText(guid).c_str(),
        strName.c_str(), dwSize, static_cast<int>(dwCheckCode), wSrvAppID, strSrvAddrLink.c_str());
}
void RecordingReadCallback::OnRoomLockedWaiting() {
    Add("OnRoomLockedWaiting()");
}
void RecordingReadCallback::OnSysMsg(int nType, const char* szText) {
    Add("OnSysMsg(%d, %s)", nType, szText);
}
void RecordingReadCallback::OnSetWaterMark(bool bState, int nTimer) {
    Add("OnSetWaterMark(%d, %d)", B(bState), nTimer);
}
void RecordingReadCallback::OnAVMixParamRep(const AudioMixParam& a, const VideoMixParam& v) {
    mixAudio = a;
    mixVideo = v;
    Add("OnAVMixParamRep(%d %d, %d %d %d %d %d %d %d %d)", a.nEncoderID, a.nFecType, v.nWidth, v.nHeight,
        v.nFrameRate, v.nEncoderID, v.nEncoderMode, v.nBitrate, v.nVBRQuality, v.nKeyFrameInterval);
}
void RecordingReadCallback::OnOSDParamNoitfy(const VideoOSDParam& p) {
    osd = p;
    Add("OnOSDParamNoitfy(%d %d %d, %d %d %d)", p.DateTime.nPos, p.DateTime.nSize,
        static_cast<int>(p.DateTime.dwColor), p.UserName.nPos, p.UserName.nSize,
        static_cast<int>(p.UserName.dwColor));
}
void RecordingReadCallback::OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& lsRoom) {
    groupRooms = lsRoom;
    std::string text;
    for (const GroupRoomInfo& r : lsRoom) {
        char item[256];
        std::snprintf(item, sizeof(item), "%s%u:%s:%u:%u:%u:%u:%d", text.empty() ? "" : " ", r.dwRoomID,
                      r.strTheme.c_str(), r.dwCreator, r.dwDuration, r.bEnableJoin, r.bEnableLeave,
                      static_cast<int>(r.dwMaxUserCount));
        text += item;
    }
    Add("OnCreateGroupRoomMsg([%s])", text.c_str());
}
void RecordingReadCallback::OnUserEnterGroupRoomRep(uint32_t dwSrcUserID, const GroupRoomInfo& r, uint8_t bRight) {
    groupRoom = r;
    Add("OnUserEnterGroupRoomRep(%u, %u:%s:%u:%s:%s, %u)", dwSrcUserID, r.dwRoomID, r.strTheme.c_str(), r.dwCreator,
        r.strRoomSrvNodeID.c_str(), r.strSrvAddr.c_str(), bRight);
}
void RecordingReadCallback::OnCloseGroupRoomMsg(std::list<uint32_t>& lsRoomID) {
    closedRooms = lsRoomID;
    std::string text;
    for (uint32_t id : lsRoomID) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(id);
    }
    Add("OnCloseGroupRoomMsg([%s])", text.c_str());
}
void RecordingReadCallback::OnUserEnterMainRoomRep(uint32_t dwSrcUserID) {
    Add("OnUserEnterMainRoomRep(%u)", dwSrcUserID);
}
void RecordingReadCallback::OnMeetingRenameReq(const char* szName) {
    Add("OnMeetingRenameReq(%s)", szName);
}
void RecordingReadCallback::OnInvitationCodeReq(const char* szCode) {
    Add("OnInvitationCodeReq(%s)", szCode);
}
void RecordingReadCallback::OnCallInvitationReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {
    callUsers = lsUser;
    Add("OnCallInvitationReq(%d, [%s])", static_cast<int>(dwResult), CallUsers(lsUser).c_str());
}
void RecordingReadCallback::OnHangupReq(uint32_t dwResult, CallUserInfo& user) {
    callUser = user;
    Add("OnHangupReq(%d, %s)", static_cast<int>(dwResult), CallUsers({user}).c_str());
}
void RecordingReadCallback::OnCallStateNotify(uint32_t dwCallState, const std::string& strNumber) {
    Add("OnCallStateNotify(%d, %s)", static_cast<int>(dwCallState), strNumber.c_str());
}
void RecordingReadCallback::OnCallListReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {
    callUsers = lsUser;
    Add("OnCallListReq(%d, [%s])", static_cast<int>(dwResult), CallUsers(lsUser).c_str());
}
void RecordingReadCallback::OnH323CallReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {
    callUsers = lsUser;
    Add("OnH323CallReq(%d, [%s])", static_cast<int>(dwResult), CallUsers(lsUser).c_str());
}
void RecordingReadCallback::OnH323HangupReq(uint32_t dwResult, CallUserInfo& user) {
    callUser = user;
    Add("OnH323HangupReq(%d, %s)", static_cast<int>(dwResult), CallUsers({user}).c_str());
}
void RecordingReadCallback::OnH323CallStateNotify(uint32_t dwCallState, int nReleaseCause,
                                                  const std::string& strNumber) {
    Add("OnH323CallStateNotify(%d, %d, %s)", static_cast<int>(dwCallState), nReleaseCause, strNumber.c_str());
}
void RecordingReadCallback::OnH323CallListReq(uint32_t dwResult, std::list<CallUserInfo>& lsUser) {
    callUsers = lsUser;
    Add("OnH323CallListReq(%d, [%s])", static_cast<int>(dwResult), CallUsers(lsUser).c_str());
}

}  // namespace zmtest
