#include "meetingcore/core/CallUserManager.h"

namespace {

// Keeps, in order, the calls whose id is in ids.
void KeepCallsIn(std::list<CallUserInfo>& calls, const std::set<uint32_t>& ids) {
    calls.remove_if([&ids](const CallUserInfo& call) { return ids.count(call.dwID) == 0; });
}

bool PopFirstCallID(std::list<uint32_t>& queue, uint32_t& callID) {
    if (queue.empty())
        return false;
    callID = queue.front();
    queue.pop_front();
    return true;
}

}  // namespace

void CCallUserManager::Init() {
    Clear();
    m_lsCall.clear();
    m_lsHangup.clear();
}

void CCallUserManager::Clear() {
    m_mapCall.clear();
    m_setNotInMeeting.clear();
    m_setHistory.clear();
    m_setCalling.clear();
    m_mapPhone.clear();
}

void CCallUserManager::SetLocalUserID(uint32_t userID) {
    m_dwLocalUserID = userID;
}

CallUserInfo* CCallUserManager::Find(uint32_t callID) {
    auto it = m_mapCall.find(callID);
    return it != m_mapCall.end() ? &it->second : nullptr;
}

int CCallUserManager::AddCallUser(const CallUserInfo& call) {
    m_mapCall[call.dwID] = call;
    m_mapPhone.emplace(call.strPhoneNumber, call.dwID);
    return 1;
}

int CCallUserManager::DelCallUser(const CallUserInfo& call) {
    m_mapCall.erase(call.dwID);
    m_setCalling.erase(call.dwID);
    m_setHistory.erase(call.dwID);
    auto [first, last] = m_mapPhone.equal_range(call.strPhoneNumber);
    for (auto it = first; it != last; ++it) {
        if (it->second == call.dwID) {
            m_mapPhone.erase(it);
            break;
        }
    }
    return 1;
}

bool CCallUserManager::CoverCallUser(const CallUserInfo& call) {
    DelCallUser(call);
    return AddCallUser(call) != 0;
}

bool CCallUserManager::IsHaveCallPhone() {
    return !m_mapCall.empty();
}

const CallUserInfo* CCallUserManager::FindByPhone(const std::string& phone, bool activeOnly) const {
    auto [first, last] = m_mapPhone.equal_range(phone);
    for (auto it = first; it != last; ++it) {
        auto call = m_mapCall.find(it->second);
        if (call != m_mapCall.end() && call->second.strPhoneNumber == phone &&
            (!activeOnly || CallUserInfo::IsActiveStatus(call->second.callStatus)))
            return &call->second;
    }
    return nullptr;
}

bool CCallUserManager::CheckIsCalling(const std::string& phone) {
    return FindByPhone(phone, true) != nullptr;
}

bool CCallUserManager::ModifyCallUserStatus(uint32_t callID, uint32_t status) {
    CallUserInfo* stored = Find(callID);
    if (stored == nullptr)
        return false;
    stored->callStatus = static_cast<CallUserInfo::CallUserStatus>(status);
    return true;
}

bool CCallUserManager::ModifyCallUserStatus(CallUserInfo& call, uint32_t status) {
    if (!ModifyCallUserStatus(call.dwID, status))
        return false;
    call = m_mapCall[call.dwID];
    return true;
}

bool CCallUserManager::ModifyCallUserOperateStatus(CallUserInfo& call, uint8_t op) {
    CallUserInfo* stored = Find(call.dwID);
    if (stored == nullptr)
        return false;
    stored->bOp = op;
    call = *stored;
    return true;
}

int CCallUserManager::ModifyCallUserInfo(uint32_t callID, const std::string& name, uint8_t sex) {
    CallUserInfo* stored = Find(callID);
    if (stored != nullptr && CallUserInfo::IsActiveStatus(stored->callStatus)) {
        stored->strNickName = name;
        stored->bSex = sex;
    }
    return 0;
}

bool CCallUserManager::MergeCallUser(CallUserInfo& call) {
    CallUserInfo* stored = Find(call.dwID);
    if (stored == nullptr)
        return false;
    call.dwUserID = stored->dwUserID;
    *stored = call;
    return true;
}

int CCallUserManager::AddNotInMeetingUser(uint32_t callID) {
    m_setNotInMeeting.insert(callID);
    return 1;
}

int CCallUserManager::TestInNotInMeetingUserList(std::list<CallUserInfo>& calls) {
    KeepCallsIn(calls, m_setNotInMeeting);
    return 1;
}

void CCallUserManager::SetMaxHistoryUser(uint32_t count) {
    m_dwMaxHistoryUser = count;
}

uint32_t CCallUserManager::GetMaxHistoryUser() {
    return m_dwMaxHistoryUser;
}

int CCallUserManager::AddCallHistoryUser(uint32_t callID) {
    m_setHistory.insert(callID);
    return 1;
}

int CCallUserManager::TestInHistoryUserList(std::list<CallUserInfo>& calls) {
    KeepCallsIn(calls, m_setHistory);
    return 1;
}

int CCallUserManager::AddCallingUser(uint32_t callID) {
    m_setCalling.insert(callID);
    return 1;
}

int CCallUserManager::TestInCallingUserList(std::list<CallUserInfo>& calls) {
    KeepCallsIn(calls, m_setCalling);
    return 1;
}

bool CCallUserManager::GetAllCallPhone(std::map<uint32_t, CallUserInfo>& calls) {
    calls = m_mapCall;
    return !calls.empty();
}

bool CCallUserManager::GetCallUserByCallID(uint32_t callID, CallUserInfo& call) {
    const CallUserInfo* stored = callID != 0 ? Find(callID) : nullptr;
    if (stored == nullptr)
        return false;
    call = *stored;
    return true;
}

bool CCallUserManager::GetCallUserByVirtualUserID(uint32_t virtualUserID, CallUserInfo& call) {
    if (virtualUserID == 0)
        return false;
    for (const auto& [id, stored] : m_mapCall) {
        if (stored.dwVirtualUserID == virtualUserID) {
            call = stored;
            return call.dwID != 0;
        }
    }
    return false;
}

bool CCallUserManager::GetCallUserByPhone(const std::string& phone, CallUserInfo& call) {
    const CallUserInfo* stored = FindByPhone(phone, false);
    if (stored == nullptr)
        return false;
    call = *stored;
    return true;
}

int CCallUserManager::WriteCallList(const std::list<uint32_t>& callIDs) {
    m_lsCall.insert(m_lsCall.end(), callIDs.begin(), callIDs.end());
    return 1;
}

bool CCallUserManager::ReadCallList(uint32_t& callID) {
    return PopFirstCallID(m_lsCall, callID);
}

int CCallUserManager::WriteHangupList(const std::list<uint32_t>& callIDs) {
    m_lsHangup.insert(m_lsHangup.end(), callIDs.begin(), callIDs.end());
    return 1;
}

bool CCallUserManager::ReadHangupList(uint32_t& callID) {
    return PopFirstCallID(m_lsHangup, callID);
}

bool CCallUserManager::TestCallUserSatus(const CallUserInfo& call, uint32_t status) {
    return call.callStatus == status;
}

bool CCallUserManager::TestCallUserSatus(std::list<CallUserInfo>& calls, uint32_t status) {
    calls.remove_if([status](const CallUserInfo& call) { return call.callStatus != status; });
    return !calls.empty();
}

bool CCallUserManager::AddRestoreCallList(const std::list<CallUserInfo>& calls) {
    m_lsRestore.insert(m_lsRestore.end(), calls.begin(), calls.end());
    return !m_lsRestore.empty();
}

int CCallUserManager::GetRestoreCallList(std::list<CallUserInfo>& calls) {
    calls = m_lsRestore;
    return 1;
}

void CCallUserManager::ClearRestoreCallList() {
    m_lsRestore.clear();
}
