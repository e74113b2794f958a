#include "clientcommon/MeetingManager/MeetingMgrTokenManager.h"

#include <cstdint>

#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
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

uint64_t CMeetingMgrTokenManager::Generation() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_generation;
}

bool CMeetingMgrTokenManager::MarkQuerying(uint64_t generation) {
    std::lock_guard<std::mutex> g(m_lock);
    if (generation != m_generation) return false;
    m_state = TOKEN_STATE_QUERYING;
    return true;
}

void CMeetingMgrTokenManager::Logout() {
    std::lock_guard<std::mutex> g(m_lock);
    ++m_generation;
    CMeetingMgrDataContainer::GetInstance()->ResetRespondToken();
    m_state = TOKEN_STATE_NONE;
    m_refreshTaskId = 0;
    m_failures = 0;
    m_scheduled = false;
}

bool CMeetingMgrTokenManager::StoreToken(const RespondTokenInfo& token, uint64_t generation, TokenState* before) {
    std::lock_guard<std::mutex> g(m_lock);
    if (before) *before = m_state;
    if (generation != m_generation) return false;
    CMeetingMgrDataContainer::GetInstance()->SetRespondTokenInfo(token);
    m_state = TOKEN_STATE_VALID;
    m_refreshTaskId = 0;
    m_failures = 0;
    m_scheduled = false;
    return true;
}

void CMeetingMgrTokenManager::SetRefreshPolicy(uint32_t maxRetries, uint32_t backoffMs) {
    std::lock_guard<std::mutex> g(m_lock);
    m_maxRetries = maxRetries;
    m_backoffMs = backoffMs;
}

CMeetingMgrTokenManager::RefreshFailure CMeetingMgrTokenManager::NoteRefreshFailure(uint64_t generation) {
    std::lock_guard<std::mutex> g(m_lock);
    if (generation != m_generation) return RefreshFailure::Stale;
    m_refreshTaskId = 0;
    if (m_failures >= m_maxRetries) {
        // Out of retries: the token is useless; later requests wait for the next login.
        CMeetingMgrDataContainer::GetInstance()->ResetRespondToken();
        m_state = TOKEN_STATE_NONE;
        m_failures = 0;
        m_scheduled = false;
        return RefreshFailure::GiveUp;
    }
    ++m_failures;
    uint64_t delay = (uint64_t)m_backoffMs << (m_failures - 1 < 16 ? m_failures - 1 : 16);
    m_dueAt = WBASELIB::GetTickCount64() + delay;
    m_scheduled = true;
    return RefreshFailure::Retry;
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

uint32_t CMeetingMgrTokenManager::MsUntilDueRefresh() {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_scheduled) return UINT32_MAX;
    const uint64_t now = WBASELIB::GetTickCount64();
    if (now >= m_dueAt) return 0;
    const uint64_t left = m_dueAt - now;
    return left >= UINT32_MAX ? UINT32_MAX - 1 : (uint32_t)left;
}

}  // namespace meetingmanager
