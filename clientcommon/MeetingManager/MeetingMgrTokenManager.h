// The OAuth token state and the refresh bookkeeping: which refresh task is out, how many
// refreshes failed in a row and when the next one is due (back-off measured on the drivable
// clock).
#pragma once

#include <cstdint>
#include <mutex>

namespace meetingmanager {

class CMeetingMgrTokenManager {
public:
    enum TokenState {
        TOKEN_STATE_NONE = 0,
        TOKEN_STATE_QUERYING = 1,
        TOKEN_STATE_VALID = 2,
    };

    static CMeetingMgrTokenManager* GetInstance();
    virtual ~CMeetingMgrTokenManager() = default;

    // NONE and VALID also forget the refresh task id; VALID and NONE reset the failure count.
    void SetState(TokenState state);
    TokenState GetState();
    void SetRefreshTaskID(uint32_t id);
    uint32_t GetRefreshTaskID();

    // Refresh retry policy: at most maxRetries further refreshes after a failed one, the n-th
    // after backoffMs * 2^(n-1) milliseconds.
    void SetRefreshPolicy(uint32_t maxRetries, uint32_t backoffMs);
    // Notes a failed refresh. True when another refresh is to be made (its due time is then
    // set); false when the retries are used up (the failure count starts again).
    bool NoteRefreshFailure();
    // True once when a scheduled refresh is due; clears the schedule.
    bool TakeDueRefresh();
    bool RefreshScheduled();

private:
    std::mutex m_lock;
    TokenState m_state = TOKEN_STATE_NONE;
    uint32_t m_refreshTaskId = 0;
    uint32_t m_failures = 0;
    uint32_t m_maxRetries = 3;
    uint32_t m_backoffMs = 1000;
    bool m_scheduled = false;
    uint64_t m_dueAt = 0;
};

}  // namespace meetingmanager
