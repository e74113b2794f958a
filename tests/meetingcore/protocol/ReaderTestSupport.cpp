#include "ReaderTestSupport.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "meetingcore/protocol/ConfProtocolLog.h"

namespace zmtest {

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_log;

void CaptureLine(const char* line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.emplace_back(line);
}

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

LogCapture::LogCapture() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.clear();
    SetConfProtocolLogSink(CaptureLine);
}

LogCapture::~LogCapture() {
    SetConfProtocolLogSink(nullptr);
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_log;
}

std::string LogCapture::All() const {
    std::string all;
    for (const std::string& line : Lines())
        all += line;
    return all;
}

PermissionCapture::PermissionCapture() {
    CConfDataContainer::getInstance().SetUserPermissionSink(this);
}

PermissionCapture::~PermissionCapture() {
    CConfDataContainer::getInstance().SetUserPermissionSink(nullptr);
}

void PermissionCapture::OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) {
    calls.push_back(std::to_string(dwUserID) + " " + strPermission + " " + std::to_string(nValue));
}

int ReaderFixture::Feed(const std::string& xml, uint16_t wSessionID) {
    std::vector<unsigned char> frame = PlainFrame(xml);
    return parser.ProcessMsg(wSessionID, frame.data(), static_cast<uint32_t>(frame.size()), &callback);
}

}  // namespace zmtest
