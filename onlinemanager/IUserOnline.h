// The presence of the platform's other users and meeting invitations, as the bridge sees them
// (reached through the platform login object; listened to through IUserOnlineNotify).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "onlinemanager/IOnlineManager.h"
#include "onlinemanager/JsonSerialization.h"

namespace onlinemanager {

// One logged-in terminal of a user.
struct UserTerminalInfo {
    std::string mutexTerminal;  // one login per account and mutex type
    int32_t terminalType = 0;   // from the terminal's login extend info; 0 when absent
    uint32_t status = 0;        // 1 online, 0 not
    std::string customInfo;
};

// The status of one user: 1 when any terminal is online, else the last terminal's status (0
// without terminals). terminalHash marks changes of the terminal list.
struct UserOnlineInfo {
    uint32_t userId = 0;
    uint32_t status = 0;
    uint64_t terminalHash = 0;
    std::vector<UserTerminalInfo> terminalInfos;
};

// Why this user turns an invitation down; carried unchanged as "mode" in the reject message.
enum RejectInvitationReason : int32_t {
    kRejectDeclined = 17,  // one invitation declined with AcceptInvite(..., false)
};

// Listeners get an invitation that went away through RejectAllInvite with its reason plus this.
inline constexpr int32_t kRejectAllReasonBase = 256;

// Implemented by the bridge; called on the thread that raised the event (the presence
// business's, or InviteUsers' caller's for an invitation to oneself and for answers that came in
// before their batch was registered).
class IUserOnlineNotify {
public:
    // These users' records changed; read them with QueryUserStatus.
    virtual void OnUserStatusChanged(const std::vector<uint32_t>& userIds) = 0;
    // A company refresh asked for with RefreshCompanyUserStatus has ended.
    virtual void OnRefreshUserStatusFinished(uint32_t requestId, ErrCode code) = 0;
    virtual void OnInviteIncome(uint32_t inviterUserId, uint32_t inviteId, const InviteData& data) = 0;
    // inviteId is the invitation's id as InviteUsers returned it (0xFFFFFFFF when unknown).
    virtual void OnInviteAccepted(uint32_t userId, uint32_t inviteId) = 0;
    virtual void OnInviteRejected(uint32_t userId, uint32_t inviteId, int32_t reason) = 0;
    // An invitation to this user went away: the inviter's cancel reason, or this user's
    // RejectAllInvite reason plus kRejectAllReasonBase.
    virtual void OnAbandonInvite(uint32_t userId, uint32_t inviteId, int32_t reason) = 0;
    // The form of the QueryUserStatus callback; never dispatched.
    virtual void OnQueryUserStatus(const UserOnlineInfo& info) = 0;

protected:
    ~IUserOnlineNotify() = default;
};

class IUserOnline {
public:
    virtual void AddNotify(IUserOnlineNotify* notify) = 0;
    virtual void RmvNotify(IUserOnlineNotify* notify) = 0;
    virtual void ClearNotify() = 0;
    // The callback gets each user's record (an empty one for unknown users) before this returns.
    virtual bool QueryUserStatus(const std::vector<uint32_t>& userIds,
                                 std::function<void(const UserOnlineInfo&)> callback) = 0;
    virtual bool RefreshCompanyUserStatus(uint32_t* requestId) = 0;
    virtual bool RefreshUserStatus(const std::vector<uint32_t>& userIds, uint32_t* requestId) = 0;
    virtual bool SetSelfCustomInfo(const std::string& info) = 0;
    // Copies the last custom info set, cut to fit size bytes with its terminating zero.
    virtual bool GetSelfCustomInfo(char* buffer, uint32_t size) = 0;
    // Sends the invitation in batches of 20; *inviteId becomes the first batch's id.
    virtual bool InviteUsers(const std::vector<uint32_t>& userIds, const InviteData& data, uint32_t* inviteId) = 0;
    virtual bool AcceptInvite(uint32_t inviterUserId, uint32_t inviteId, bool accept) = 0;
    // Rejects every received invitation except the kept ones; all leave the table.
    virtual bool RejectAllInvite(RejectInvitationReason reason, const std::vector<uint32_t>& keepInviteIds) = 0;
    // Withdraws the invitation from these users, or from everyone when the list is empty.
    virtual bool AbandonInvite(uint32_t inviteId, const std::vector<uint32_t>& userIds) = 0;

protected:
    ~IUserOnline() = default;
};

}  // namespace onlinemanager
