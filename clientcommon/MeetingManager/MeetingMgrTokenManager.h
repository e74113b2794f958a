// The OAuth token state and the refresh bookkeeping: which refresh task is out, how many
// refreshes failed in a row and when the next one is due (back-off measured on the drivable
// clock), and the token generation.
//
// Every login and refresh belongs to the generation current when it was made; Logout starts
// a new generation, so a login or refresh still out when the user logged out can never store
// its token or change the state afterwards.
//
// Lock: m_lock guards everything here. While it is held the data container's lock may be
// taken (to store or clear the token record together with the state), nothing else.
#pragma once

#include <cstdint>
#include <mutex>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

class CMeetingMgrTokenManager {
public:
    enum TokenState {
        TOKEN_STATE_NONE = 0,
        TOKEN_STATE_QUERYING = 1,
        TOKEN_STATE_VALID = 2,
    };
    // What a failed refresh leads to.
    enum class RefreshFailure {
        Stale,   // the refresh belonged to a generation that has ended: nothing changes
        Retry,   // another refresh is due after its back-off
        GiveUp,  // the retries are used up: the token was cleared and the state is NONE
    };

    static CMeetingMgrTokenManager* GetInstance();
    virtual ~CMeetingMgrTokenManager() = default;

    // NONE and VALID also forget the refresh task id; VALID and NONE reset the failure count.
    void SetState(TokenState state);
    TokenState GetState();
    void SetRefreshTaskID(uint32_t id);
    uint32_t GetRefreshTaskID();

    // The current generation (never 0).
    uint64_t Generation();
    // A login or refresh of `generation` has been sent: the state becomes QUERYING. False
    // (nothing changed) when that generation has ended meanwhile.
    bool MarkQuerying(uint64_t generation);
    // Logout: a new generation, the token record emptied, state NONE, no refresh scheduled.
    void Logout();
    // Stores a complete token from a login or refresh of `generation` and makes the state
    // VALID. False (nothing changed) when the generation has ended; *before gets the state
    // the token manager was in.
    bool StoreToken(const RespondTokenInfo& token, uint64_t generation, TokenState* before);

    // Refresh retry policy: at most maxRetries further refreshes after a failed one, the n-th
    // after backoffMs * 2^(n-1) milliseconds.
    void SetRefreshPolicy(uint32_t maxRetries, uint32_t backoffMs);
    // Notes a failed refresh of `generation`.
    RefreshFailure NoteRefreshFailure(uint64_t generation);
    // True once when a scheduled refresh is due; clears the schedule.
    bool TakeDueRefresh();
    bool RefreshScheduled();
    // Milliseconds until the scheduled refresh is due (0 when due), or UINT32_MAX when none.
    uint32_t MsUntilDueRefresh();

private:
    std::mutex m_lock;
    TokenState m_state = TOKEN_STATE_NONE;
    uint32_t m_refreshTaskId = 0;
    uint64_t m_generation = 1;
    uint32_t m_failures = 0;
    uint32_t m_maxRetries = 3;
    uint32_t m_backoffMs = 1000;
    bool m_scheduled = false;
    uint64_t m_dueAt = 0;
};

}  // namespace meetingmanager
