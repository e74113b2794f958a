// The user-online service's listener: turns its events into UserOnlineDelegate calls on a
// delegate it holds weakly (the UserOnlineAdaptor that made it), with the ids widened to 64 bits
// without sign extension and the presence and invitation records converted to the app's.
//
// Threads: events arrive on the presence client's thread (or the caller's, for the answers of a
// status query and for invitations to oneself) and are passed on synchronously on it.
//
// Lock: m_delegateLock guards the weak reference only; never held while the delegate is called.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Classes/records/OnlineUserRecords.h"
#include "onlinemanager/IUserOnline.h"

// User id lists as the app carries them: each element's integer value, in order.
using UserIdList = std::vector<int64_t>;

class UserOnlineDelegate {
public:
    virtual ~UserOnlineDelegate() = default;
    virtual void OnUserStatusChanged(const UserIdList& userIds) = 0;
    virtual void OnQueryUserStatus(const std::shared_ptr<UserOnlineInfoObj>& info) = 0;
    virtual void OnRefreshUserStatusFinished(uint64_t requestId, uint64_t errCode) = 0;
    virtual void OnInviteIncome(uint64_t inviterUserId, int64_t inviteId,
                                const std::shared_ptr<InviteDataObj>& inviteData) = 0;
    virtual void OnInviteAccepted(int64_t userId, int64_t inviteId) = 0;
    virtual void OnInviteRejected(int64_t userId, int64_t inviteId, uint64_t reason) = 0;
    virtual void OnAbandonInvite(int64_t userId, int64_t inviteId, uint64_t reason) = 0;
};

class UserOnlineNotify : public onlinemanager::IUserOnlineNotify {
public:
    UserOnlineNotify() = default;
    virtual ~UserOnlineNotify() = default;

    void setDelegate(std::weak_ptr<UserOnlineDelegate> delegate);
    std::shared_ptr<UserOnlineDelegate> delegate() const;

    void OnUserStatusChanged(const std::vector<uint32_t>& userIds) override;
    void OnRefreshUserStatusFinished(uint32_t requestId, onlinemanager::ErrCode code) override;
    void OnInviteIncome(uint32_t inviterUserId, uint32_t inviteId, const onlinemanager::InviteData& data) override;
    void OnInviteAccepted(uint32_t userId, uint32_t inviteId) override;
    void OnInviteRejected(uint32_t userId, uint32_t inviteId, int32_t reason) override;
    void OnAbandonInvite(uint32_t userId, uint32_t inviteId, int32_t reason) override;
    // Also the callback of UserOnlineAdaptor's status queries.
    void OnQueryUserStatus(const onlinemanager::UserOnlineInfo& info) override;

private:
    mutable std::mutex m_delegateLock;
    std::weak_ptr<UserOnlineDelegate> m_delegate;
};
