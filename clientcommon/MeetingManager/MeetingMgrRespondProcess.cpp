#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"

#include "clientcommon/MeetingManager/MeetingMgrLog.h"
#include "clientcommon/MeetingManager/MeetingMgrRequestProcess.h"
#include "clientcommon/MeetingManager/MeetingMgrTokenManager.h"

namespace meetingmanager {

CMeetingMgrRespondProcess* CMeetingMgrRespondProcess::GetInstance() {
    static CMeetingMgrRespondProcess instance;
    return &instance;
}

bool CMeetingMgrRespondProcess::OnRespondInfo(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error) {
    if (!rep) return false;
    ZBMMJsonToParam::Format(reply, rep);
    if (rep->resCode == 1) return true;
    if (error && ZBMMJsonToParam::HasMember(reply, "ErrorInfo")) ZBMMJsonToParam::Format(reply, error);
    return false;
}

bool CMeetingMgrRespondProcess::OnStandardRespondInfo(const std::string& reply, RespondInfo* rep,
                                                      RespondErrorInfo* error) {
    if (!rep) return false;
    OnRespondInfo(reply, rep, error);
    return true;
}

bool CMeetingMgrRespondProcess::StoreToken(const RespondTokenInfo& token, uint64_t generation) {
    if (token.refreshToken.empty()) return false;
    CMeetingMgrTokenManager::TokenState before = CMeetingMgrTokenManager::TOKEN_STATE_NONE;
    if (!CMeetingMgrTokenManager::GetInstance()->StoreToken(token, generation, &before)) {
        MM_LOG("token reply of an ended session dropped\n");
        return false;
    }
    // Tasks that waited for the token go out now.
    CMeetingMgrRequestProcess::GetInstance()->StartTaskProcessNotify();
    return true;
}

bool CMeetingMgrRespondProcess::OnAccessUser(const std::string& reply, bool* ok, RespondErrorInfo* error,
                                             uint64_t generation) {
    RespondTokenInfo token;
    ZBMMJsonToParam::Format(reply, &token);
    if (StoreToken(token, generation)) {
        if (ok) *ok = true;
        return true;
    }
    if (error) ZBMMJsonToParam::Format(reply, error);
    if (ok) *ok = false;
    return false;
}

bool CMeetingMgrRespondProcess::OnRefreshToken(const std::string& reply, RespondTokenInfo* token, RespondErrorInfo*,
                                               uint64_t generation) {
    if (!token) return false;
    ZBMMJsonToParam::Format(reply, token);
    return StoreToken(*token, generation);
}

bool CMeetingMgrRespondProcess::OnAccessUser(const std::string& reply, bool* ok, RespondErrorInfo* error) {
    return OnAccessUser(reply, ok, error, CMeetingMgrTokenManager::GetInstance()->Generation());
}

bool CMeetingMgrRespondProcess::OnRefreshToken(const std::string& reply, RespondTokenInfo* token,
                                               RespondErrorInfo* error) {
    return OnRefreshToken(reply, token, error, CMeetingMgrTokenManager::GetInstance()->Generation());
}

// Named handlers: one per request, as each request's parser.
#define MM_ENVELOPE_HANDLER(name)                                                                              \
    bool CMeetingMgrRespondProcess::name(const std::string& reply, RespondInfo* rep, RespondErrorInfo* error) { \
        return OnStandardRespondInfo(reply, rep, error);                                                       \
    }
#define MM_RECORD_HANDLER(name, Record)                                                                          \
    bool CMeetingMgrRespondProcess::name(const std::string& reply, Record* record, RespondErrorInfo* error) { \
        return OnRecord(reply, record, error);                                                                   \
    }
MM_ENVELOPE_HANDLER(OnQueryMobileCode)
MM_ENVELOPE_HANDLER(OnCheckMobileCode)
MM_ENVELOPE_HANDLER(OnEditUserInfo)
MM_ENVELOPE_HANDLER(OnRemoveMeetingRoom)
MM_ENVELOPE_HANDLER(OnAddInstantMeetingUser)
MM_ENVELOPE_HANDLER(OnCreateUserGroup)
MM_ENVELOPE_HANDLER(OnRemoveUserGroup)
MM_ENVELOPE_HANDLER(OnModifyUserGroup)
MM_ENVELOPE_HANDLER(OnAddGroupUser)
MM_ENVELOPE_HANDLER(OnRemoveGroupUser)
MM_ENVELOPE_HANDLER(OnStartMeetingLive)
MM_ENVELOPE_HANDLER(OnStopMeetingLive)
MM_ENVELOPE_HANDLER(OnShareRecordFile)
MM_RECORD_HANDLER(OnCreateMeetingRoom, RoomDetailInfo)
MM_RECORD_HANDLER(OnEditMeetingRoom, RoomDetailInfo)
MM_RECORD_HANDLER(OnQueryGroupInfo, GroupList)
MM_RECORD_HANDLER(OnQueryDeptInfo, DeptList)
MM_RECORD_HANDLER(OnQueryCompanyUser, PageUserList)
MM_RECORD_HANDLER(OnQueryLiveRoomInfo, LiveRoomInfo)
MM_RECORD_HANDLER(OnQueryLiveStatus, LiveStatus)
MM_RECORD_HANDLER(OnQueryLiveConfig, LiveConfig)
MM_RECORD_HANDLER(OnQueryLivePushUrl, LivePushUrl)
MM_RECORD_HANDLER(OnQueryLiveProductInfo, LiveProductInfo)
MM_RECORD_HANDLER(OnQueryRecordFile, PageRecordFileList)
MM_RECORD_HANDLER(OnQueryRecordShareFile, PageRecordFileList)
#undef MM_ENVELOPE_HANDLER
#undef MM_RECORD_HANDLER

}  // namespace meetingmanager
