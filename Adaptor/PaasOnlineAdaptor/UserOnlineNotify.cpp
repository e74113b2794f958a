#include "Adaptor/PaasOnlineAdaptor/UserOnlineNotify.h"

#include "Classes/records/OnlineUserRecords.h"
#include "Classes/records/RecordConverters.h"

namespace {

uint64_t Widen32(uint32_t value) { return value; }
uint64_t Widen32(int32_t value) { return static_cast<uint32_t>(value); }

}  // namespace

void UserOnlineNotify::setDelegate(std::weak_ptr<UserOnlineDelegate> delegate) {
    std::lock_guard<std::mutex> g(m_delegateLock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<UserOnlineDelegate> UserOnlineNotify::delegate() const {
    std::weak_ptr<UserOnlineDelegate> weak;
    {
        std::lock_guard<std::mutex> g(m_delegateLock);
        weak = m_delegate;
    }
    return weak.lock();
}

void UserOnlineNotify::OnUserStatusChanged(const std::vector<uint32_t>& userIds) {
    UserIdList ids;
    ids.reserve(userIds.size());
    for (uint32_t id : userIds) ids.push_back(static_cast<int64_t>(Widen32(id)));
    if (auto d = delegate()) d->OnUserStatusChanged(ids);
}

void UserOnlineNotify::OnRefreshUserStatusFinished(uint32_t requestId, onlinemanager::ErrCode code) {
    if (auto d = delegate()) d->OnRefreshUserStatusFinished(Widen32(requestId), Widen32(static_cast<int32_t>(code)));
}

void UserOnlineNotify::OnInviteIncome(uint32_t inviterUserId, uint32_t inviteId,
                                      const onlinemanager::InviteData& data) {
    auto record = std::make_shared<InviteDataObj>();
    ConvertInviteDataToObj(data, record.get());
    if (auto d = delegate()) d->OnInviteIncome(Widen32(inviterUserId), static_cast<int64_t>(Widen32(inviteId)), record);
}

void UserOnlineNotify::OnInviteAccepted(uint32_t userId, uint32_t inviteId) {
    if (auto d = delegate())
        d->OnInviteAccepted(static_cast<int64_t>(Widen32(userId)), static_cast<int64_t>(Widen32(inviteId)));
}

void UserOnlineNotify::OnInviteRejected(uint32_t userId, uint32_t inviteId, int32_t reason) {
    if (auto d = delegate())
        d->OnInviteRejected(static_cast<int64_t>(Widen32(userId)), static_cast<int64_t>(Widen32(inviteId)),
                            Widen32(reason));
}

void UserOnlineNotify::OnAbandonInvite(uint32_t userId, uint32_t inviteId, int32_t reason) {
    if (auto d = delegate())
        d->OnAbandonInvite(static_cast<int64_t>(Widen32(userId)), static_cast<int64_t>(Widen32(inviteId)),
                           Widen32(reason));
}

void UserOnlineNotify::OnQueryUserStatus(const onlinemanager::UserOnlineInfo& info) {
    auto record = std::make_shared<UserOnlineInfoObj>();
    ConvertUserOnlineInfoToObj(info, record.get());
    if (auto d = delegate()) d->OnQueryUserStatus(record);
}
