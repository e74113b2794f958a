#include "clientcommon/MeetingManager/MeetingMgrTokenManager.h"

#include "framecore/base/WTime.h"

namespace meetingmanager {

CMeetingMgrTokenManager* CMeetingMgrTokenManager::GetInstance() {
    static CMeetingMgrTokenManager instance;
    return &instance;
}

void CMeetingMgrTokenManager::SetState(TokenState state) {
    std::lock_guard<std::mutex> g(m_lock);
    m_state = state;
    if (state == TOKEN_STATE_NONE || state == TOKEN_STATE_VALID) {
        m_refreshTaskId = 0;
        m_failures = 0;
        m_scheduled = false;
    }
}

CMeetingMgrTokenManager::TokenState CMeetingMgrTokenManager::GetState() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_state;
}

void CMeetingMgrTokenManager::SetRefreshTaskID(uint32_t id) {
    std::lock_guard<std::mutex> g(m_lock);
    m_refreshTaskId = id;
}

uint32_t CMeetingMgrTokenManager::GetRefreshTaskID() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_refreshTaskId;
}

void CMeetingMgrTokenManager::SetRefreshPolicy(uint32_t maxRetries, uint32_t backoffMs) {
    std::lock_guard<std::mutex> g(m_lock);
    m_maxRetries = maxRetries;
    m_backoffMs = backoffMs;
}

bool CMeetingMgrTokenManager::NoteRefreshFailure() {
    std::lock_guard<std::mutex> g(m_lock);
    m_refreshTaskId = 0;
    if (m_failures >= m_maxRetries) {
        m_failures = 0;
        m_scheduled = false;
        return false;
    }
    ++m_failures;
    uint64_t delay = (uint64_t)m_backoffMs << (m_failures - 1 < 16 ? m_failures - 1 : 16);
    m_dueAt = WBASELIB::GetTickCount64() + delay;
    m_scheduled = true;
    return true;
}

bool CMeetingMgrTokenManager::TakeDueRefresh() {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_scheduled || WBASELIB::GetTickCount64() < m_dueAt) return false;
    m_scheduled = false;
    return true;
}

bool CMeetingMgrTokenManager::RefreshScheduled() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_scheduled;
}

}  // namespace meetingmanager
