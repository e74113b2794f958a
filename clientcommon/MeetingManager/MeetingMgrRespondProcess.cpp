#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"

#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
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

bool CMeetingMgrRespondProcess::StoreToken(const RespondTokenInfo& token) {
    if (token.refreshToken.empty()) return false;
    CMeetingMgrDataContainer::GetInstance()->SetRespondTokenInfo(token);
    CMeetingMgrTokenManager* tm = CMeetingMgrTokenManager::GetInstance();
    const auto before = tm->GetState();
    tm->SetState(CMeetingMgrTokenManager::TOKEN_STATE_VALID);
    if (before == CMeetingMgrTokenManager::TOKEN_STATE_QUERYING)
        CMeetingMgrRequestProcess::GetInstance()->StartTaskProcessNotify();
    return true;
}

bool CMeetingMgrRespondProcess::OnAccessUser(const std::string& reply, bool* ok, RespondErrorInfo* error) {
    RespondTokenInfo token;
    ZBMMJsonToParam::Format(reply, &token);
    if (StoreToken(token)) {
        if (ok) *ok = true;
        return true;
    }
    if (error) ZBMMJsonToParam::Format(reply, error);
    if (ok) *ok = false;
    return false;
}

bool CMeetingMgrRespondProcess::OnRefreshToken(const std::string& reply, RespondTokenInfo* token, RespondErrorInfo*) {
    if (!token) return false;
    ZBMMJsonToParam::Format(reply, token);
    return StoreToken(*token);
}

}  // namespace meetingmanager
