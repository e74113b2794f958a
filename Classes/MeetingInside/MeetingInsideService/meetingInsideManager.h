// The in-meeting event hub: the one receiver of the room's events while the user is in a room.
// The room service hands it to the meeting-room state adaptor as the delegate; for each event
// it first brings the in-meeting services up to date (participant list, role permissions, the
// room service's shared users, the watermark) and then sends the event on one of its fifty
// subjects, to which the in-meeting screens and view models subscribe.
//
// One hub per process, made on first use and never destroyed; its subjects are made with it
// and never replaced, so they serve every meeting. Each is a plain multicast subject: a
// subscriber sees only what is sent after it subscribed.
//
// Threads: every delegate call arrives on the main thread and the hub sends there,
// synchronously: a subscriber runs before the delegate call returns, in the order of the
// events. Other code may send on the subjects too (the room service and the data area replay
// media-share and screen-share states). No locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingInsideRecords.h"
#include "Classes/records/CallUserRecords.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/RoomRecords.h"
#include "platform/reactive/Subject.h"

namespace zmplatform {
class UserDefaults;
}

class meetingInsideManager : public MeetingRoomStateDelegate {
public:
    static constexpr const char* kNotificationGiveUpHost = "kNotificationGiveUpHost";
    // Run information kept for the diagnostic report.
    static constexpr const char* kConfigDataState = "configDataState";
    static constexpr const char* kConfigUserRight = "configUserRight";
    static constexpr const char* kConfigRoomID = "configRoomID";
    static constexpr const char* kConfigRoomName = "configRoomName";
    static constexpr const char* kConfigRoomSrvAddr = "configRoomSrvAddr";

    // The hub (made on first use, never destroyed).
    static meetingInsideManager& instance();
    // The same hub as a shared object, for the adaptor's weak delegate reference.
    static std::shared_ptr<meetingInsideManager> shared();

    template <class T>
    using Subject = zmplatform::rx::Subject<T>;
    template <class T>
    using Ptr = std::shared_ptr<T>;

    // 0 reconnecting, 1 reconnected, -1 closed.
    const Subject<int32_t> signalSession;
    // Always true.
    const Subject<bool> signalUserGroupState;
    const Subject<Ptr<FileListItemObj>> signalAddFile;
    // The identifier, "" when there was none.
    const Subject<std::string> signalDelFile;
    const Subject<Ptr<FileListItemObj>> signalAddDir;
    const Subject<std::string> signalDelDir;
    const Subject<Ptr<insideFileOnRenameRep>> signalRename;
    const Subject<Ptr<insideFileOnMoveFileRep>> signalMoveFile;
    // The close reason.
    const Subject<int64_t> signalCloseRoom;
    const Subject<Ptr<insideOnUserDataState>> signalUserDataState;
    const Subject<Ptr<insideOnWndState>> signalWndState;
    const Subject<Ptr<insideOnVNCState>> signalUserVNCState;
    const Subject<Ptr<insideOnVNCAudioState>> signalUserVNCAudioState;
    // Null when the data area replays its own state with an empty value.
    const Subject<Ptr<insideOnMediaShareState>> signalMediaShare;
    const Subject<Ptr<insideOnUserVideoState>> signalUserVideoState;
    const Subject<Ptr<RoomUserInfoObj>> signalUserOnline;
    // The entering user's record, after the participant list added the user.
    const Subject<Ptr<RoomUserInfoObj>> signalUserEnter;
    // The leaving user's id, before the participant list drops the user.
    const Subject<std::optional<uint64_t>> signalUserLeave;
    const Subject<uint64_t> signalUserAVInfoState;
    const Subject<Ptr<insideUserAudioState>> signalUserAudioState;
    const Subject<Ptr<RoomUserInfoObj>> signalUserUpdateInfo;
    const Subject<Ptr<insideOnUserWBMarkState>> signalUserWBMarkState;
    const Subject<Ptr<insideOnChatMsgState>> signalChatMsg;
    const Subject<Ptr<AudioParamObj>> signalSetAudioParamByRemote;
    const Subject<Ptr<VideoParamObj>> signalSetVideoParamByRemote;
    const Subject<Ptr<insideOnStartQuickRollCall>> singleStartQuickRollCall;
    const Subject<Ptr<insideQuickRollCall>> singleStopQuickRollCall;
    const Subject<Ptr<insideOnUserRight>> signalUserRight;
    const Subject<bool> signalRoomEnableP2PChat;
    const Subject<bool> signalRoomEnablePubChat;
    const Subject<bool> signalRoomEnableSaveWB;
    const Subject<Ptr<insideOnUserEnableChat>> signalUserEnableChat;
    const Subject<bool> signalRoomEnableChatCheck;
    // The user id the kick notice carries.
    const Subject<uint64_t> signalUserKicked;
    // The vote as received (may be null).
    const Subject<Ptr<CVoteInfoObj>> signalStartVote;
    const Subject<uint64_t> signalStopVote;
    const Subject<uint64_t> signalCloseVote;
    const Subject<Ptr<CVoteInfoObj>> signalBrdVoteResult;
    // Nothing is sent on it.
    const Subject<Ptr<CVoteInfoObj>> signalVoteResult;
    const Subject<std::vector<Ptr<CallUserInfoObj>>> signalOnCallInvitationMsg;
    const Subject<Ptr<CallUserInfoObj>> signalOnHangupMsg;
    const Subject<Ptr<CallUserInfoObj>> signalOnStateMsg;
    const Subject<Ptr<CallUserInfoObj>> signalOnCallListMsg;
    const Subject<Ptr<VideoPollingStateObj>> signalVideoPollStateNotify;
    const Subject<std::string> signalInvitationCodeReq;
    const Subject<Ptr<insideOnEnableOnlineInvitationObj>> signalEnableOnlineInvitation;
    // A localised text key for a refused rights request.
    const Subject<std::string> signalOperateRightsWithResult;
    const Subject<bool> signalRoomEnableMultiDataSharer;
    const Subject<ServerRecordNotify> signalServerRecordNotify;
    const Subject<Ptr<InsideReqChairRightResultObj>> signalReqChairRightResult;

    // The localised key for an operate-rights result ("" for none).
    static std::string OperateRightsKey(int32_t result, int32_t rights, int32_t operate);

    // Run information into the application user defaults (room and local user's state).
    void saveRunInfo();
    // The login state of a meeting under way (the meeting step 2).
    void writeLoginState();
    // Back from the meeting: the meeting step 1 for an account, 0 for an anonymous join.
    void deleteLoginState();
    // The local user's room record, or null when the data container has none.
    std::shared_ptr<RoomUserInfoObj> getLocalUser();
    // Where saveRunInfo writes (null: the standard store).
    void setUserDefaults(zmplatform::UserDefaults* defaults) { m_defaults = defaults; }

    // ---- MeetingRoomStateDelegate ----
    void OnUserOnline(const User& user) override;
    void OnUserEnter(const User& user) override;
    void OnUserLeave(uint64_t userId) override;
    void OnUserAVInfoState(uint64_t userId) override;
    void OnUserAudioState(uint64_t userId, uint8_t bMediaID, uint8_t bAudioState) override;
    void OnUserDataState(uint64_t userId, uint8_t bDataState) override;
    void OnUserVideoState(uint64_t userId, uint8_t bState, uint8_t bID) override;
    void OnUserVNCState(uint64_t userId, uint8_t bVNCState) override;
    void OnUserVNCAudioState(uint64_t userId, uint8_t bAudioShareID) override;
    void OnUserMediaShare(uint64_t userId, uint8_t bAudioShareID, uint8_t bVideoShareID,
                          uint8_t bMediaShareState) override;
    void OnUserUpdateInfo(const User& user) override;
    void OnUserWBMarkState(uint64_t userId, uint8_t bWBMarkState) override;
    void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) override;
    void OnWndState(const std::shared_ptr<RoomWndStateObj>& state, bool isValidFullMode, bool isNewProtocol) override;
    void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) override;
    void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) override;
    void GetMaxVideoWidth(int32_t* width, int32_t* height) override;
    void OnStartQuickRollCall(uint64_t userId, const std::string& guid, uint64_t dwDuration) override;
    void OnStopQuickRollCall(uint64_t userId, const std::string& guid) override;
    void OnUserRight(uint64_t userId, uint8_t bUserRight) override;
    void OnReqChairRightRet(uint8_t chairRight, int64_t nResult) override;
    void OnRoomEnableP2PChat(bool enable) override;
    void OnRoomEnablePubChat(bool enable) override;
    void OnRoomEnableChatCheck(bool enable) override;
    void OnRoomEnableSaveWB(bool enable) override;
    void OnRoomEnableMultiDataSharer(bool enable) override;
    void OnUserEnableChat(uint64_t userId, bool bEnableChat) override;
    void OnUserKicked(uint64_t userId) override;
    void OnCloseRoom(int64_t reason) override;
    void OnStartVote(uint64_t userId, const std::shared_ptr<CVoteInfoObj>& info) override;
    void OnStopVote(uint64_t userId, uint64_t dwVoteID) override;
    void OnCloseVote(uint64_t userId, uint64_t dwVoteID) override;
    void OnBrdVoteResult(uint64_t userId, const std::shared_ptr<CVoteInfoObj>& info) override;
    void OnAddFile(const std::shared_ptr<FileListItemObj>& item) override;
    void OnDelFile(const std::string& guid) override;
    void OnAddDir(const std::shared_ptr<FileListItemObj>& item) override;
    void OnDelDir(const std::string& guid) override;
    void OnRenameRep(const std::string& guid, const std::string& wszFileDisaplayName, uint64_t wResult) override;
    void OnMoveFileRep(const std::string& guid, const std::string& guidParent, uint64_t wResult) override;
    void OnUserGroupStateMsg(uint64_t userId, uint8_t bState) override;
    void OnSessionReconnecting(uint64_t sessionId) override;
    void OnSessionReconnected(uint64_t sessionId) override;
    void OnSessionClosed(uint64_t sessionId) override;
    void OnSetWaterMark(bool state, int64_t nTime) override;
    void OnCallInvitationMsg(const CallUsers& users) override;
    void OnHangupMsg(const std::shared_ptr<CallUserInfoObj>& user) override;
    void OnStateMsg(const std::shared_ptr<CallUserInfoObj>& user) override;
    void OnCallListMsg(const std::shared_ptr<CallUserInfoObj>& user) override;
    void OnServerRecordNotify(uint64_t userId, uint64_t recordStatus, uint64_t recordType,
                              uint64_t dwRecordStartTime) override;
    void OnVideoPollingStateNotify(const std::shared_ptr<VideoPollingStateObj>& state) override;
    void OnInvitationCodeReq(const std::string& code) override;
    void OnEnableOnlineInvitation(uint64_t userId, bool enableOnlineInvitation) override;
    void OnRolePermissionNotifyWithRole(const std::string& role, const std::string& permission, bool state) override;
    void OnUserPermissionNotifyWithUser(int32_t userId, const std::string& permission, int32_t state) override;
    void OnUserSharerStateWithUserId(uint32_t userId, uint8_t state) override;
    void OnUserManagerStateWithUserId(uint32_t userId, uint8_t state) override;
    void OnOperateRightsWithResult(int32_t result, const std::shared_ptr<OperateRightsDataObj>& data) override;

private:
    meetingInsideManager() = default;
    friend struct HubMaker;
    zmplatform::UserDefaults* m_defaults = nullptr;
};
