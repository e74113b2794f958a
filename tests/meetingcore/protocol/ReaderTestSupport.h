// Test support for the conference message reader: frames built from XML text, a callback that
// records every call in order (as text, plus copies of the records passed), and a capture of
// the protocol's log lines and of the user permissions handed to the core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/IConfEventCallback.h"

namespace zmtest {

// The frame of a conference message: flag 0 and the text, or flag 1 and the zlib-compressed text.
std::vector<unsigned char> PlainFrame(const std::string& xml);
std::vector<unsigned char> ZlibFrame(const std::string& xml);

// Every call as one line "Name(arg, arg, ...)"; the records of the calls are kept as well.
class RecordingReadCallback : public IConfEventCallback {
public:
    std::vector<std::string> calls;

    LocalDoMainInfo localDomain;
    std::list<RoomInfo> roomList;
    RoomInfo room;
    HostResolve resolve;
    std::list<DeptNodeInfo> nodes;
    std::list<DeptNodeInfo> depts;
    RoomConfig roomConfig;
    RoomUserInfo localUser;
    VideoParam videoParam;
    RoomSrvInfo servers;
    std::vector<RoomUserInfo> users;
    AudioChannel audio;
    VideoChannelMap videos;
    RoomUserInfo updatedUser;
    RoleInfoListPtr roles;
    RolePermissionMapPtr permissionTree;
    TranslateInfoMapPtr translators;
    VideoPollingState polling;
    OperateRightsData rights;

    void Clear();

    void OnFrontUserLoginRep(int nResult, LocalDoMainInfo& info) override;
    void OnFrontRoomListRep(int nResult, std::list<RoomInfo>& lsRoom, bool bTopNode) override;
    void OnFrontRoomLoginRep(int nResult, RoomInfo& room) override;
    void OnFrontRoomLoginOutRep() override;
    void OnFrontUserLogoutRep() override;
    void OnEntranceConfigRep(const char* szPlatformType, const char* szVersion, const char* szConfigCenterAddr,
                             const HostResolve& resolve) override;
    void OnLoginRep(int nResult, std::list<DeptNodeInfo>& lsNode, std::list<DeptNodeInfo>& lsDept, RoomInfo& room,
                    RoomConfig& config, RoomUserInfo& localUser, VideoParam& videoParam,
                    RoomSrvInfo& servers) override;
    void OnRolePermissionRep(const RoleInfoListPtr& roles, const RolePermissionMapPtr& permissions) override;
    void OnUpdateRolePermission(const std::string& strRoleCode, const std::string& strPermission,
                                bool bGranted) override;
    void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) override;
    void OnReceiveLanguage(uint32_t dwSrcUserID, uint32_t dwUserID, const std::string& strLanguage) override;
    void OnTranslateRep(const TranslateInfoMapPtr& translators, bool bEnd) override;
    void OnQueryDeptListRep(std::list<DeptNodeInfo>& lsDept, bool bEnd) override;
    void OnUserEnter(std::vector<RoomUserInfo>& users) override;
    void OnUserLeave(uint32_t dwUserID) override;
    void OnUserKicked(uint32_t dwKickUserID, uint32_t dwUserID) override;
    void OnCloseRoom(int nReason) override;
    void OnUserAVInfoState(uint32_t dwUserID, bool bAudio, bool bVideo, bool bDefVideoDev, AudioChannel& audio,
                           int nDefVideoDev, VideoChannelMap& videos) override;
    void OnUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) override;
    void OnUserDataState(uint32_t dwUserID, uint8_t bState) override;
    void OnSharerState(uint32_t dwUserID, uint8_t bState) override;
    void OnManagerState(uint32_t dwUserID, uint8_t bState) override;
    void OnOperateRights(int nResult, const OperateRightsData& data) override;
    void OnUserVideoState(uint32_t dwUserID, VideoChannelMap& videos) override;
    void OnUserVNCState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserVNCAudioState(uint32_t dwUserID, uint8_t bState) override;
    void OnUserMediaShare(uint32_t dwSrcUserID, uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                          uint8_t bState) override;
    void OnUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) override;
    void OnUserPrivateTalkState(uint32_t dwOptUserID, uint32_t dwUserID, uint32_t dwDstUserID,
                                uint8_t bState) override;
    void OnUserUpdateInfo(const RoomUserInfo& user) override;
    void OnUserWBMarkState(uint32_t dwUserID, uint8_t bState) override;
    void OnSetRoomMode(uint8_t bMode) override;
    void OnSetRoomLock(uint8_t bLock) override;
    void OnSetRoomRecord(uint8_t bRecord) override;
    void OnChatCheckeResult(uint32_t dwSerialNumber, uint32_t dwCheckUserID, bool bResult) override;
    void OnUserRight(uint32_t dwUserID, uint8_t bRight) override;
    void OnReqChairRightRet(uint8_t bChairRight, int nResult) override;
    void OnRoomEnableChatCheck(bool bEnable) override;
    void OnRoomEnableChat(bool bEnable) override;
    void OnRoomEnableP2PChat(bool bEnable) override;
    void OnRoomEnablePubChat(bool bEnable) override;
    void OnRoomEnableSendFile(bool bEnable) override;
    void OnRoomEnableSaveWB(bool bEnable) override;
    void OnRoomReservePresenterVideo(bool bEnable) override;
    void OnRoomEnableVoiceMotivation(bool bEnable) override;
    void OnUserEnableChat(uint32_t dwUserID, bool bEnable) override;
    void OnRoomEnableMultiDataSharer(bool bEnable) override;
    void OnUserGroupStateMsg(uint32_t dwUserID, uint8_t bState) override;
    void OnH323ModeNotify(int nMode, int nNumber) override;
    void OnServerRecordNotify(uint32_t dwSrcUserID, uint32_t dwStatus, uint32_t dwType,
                              uint32_t dwStartTime) override;
    void OnServerRecordErrorNotify(uint32_t dwError) override;
    void OnVideoPollingStateNotify(const VideoPollingState& state) override;
    void OnOperateRightsRep(int nResult, const OperateRightsData& data) override;
    void OnEnableOnlineInvitation(uint32_t dwUserID, bool bEnable) override;

protected:
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Captures the protocol's log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines() const;
    std::string All() const;
};

// Records the user permissions the reader hands to the core's facade while alive.
class PermissionCapture : public IUserPermissionSink {
public:
    PermissionCapture();
    ~PermissionCapture();
    void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) override;
    std::vector<std::string> calls;
};

// A parser and a recording callback; Feed sends one plain frame of the text.
struct ReaderFixture {
    ConfMsgParser parser;
    RecordingReadCallback callback;
    int Feed(const std::string& xml, uint16_t wSessionID = 1);
};

}  // namespace zmtest
