#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"

#include <vector>

#include "Adaptor/PaasOnlineAdaptor/PaasStatusUtilAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/RetiredSinks.h"
#include "Classes/records/OnlineUserRecords.h"
#include "Classes/records/RecordConverters.h"

namespace {

std::vector<uint32_t> CoreIds(const UserIdList& userIds) {
    std::vector<uint32_t> ids;
    ids.reserve(userIds.size());
    for (int64_t id : userIds) ids.push_back(static_cast<uint32_t>(id));
    return ids;
}

}  // namespace

std::shared_ptr<UserOnlineAdaptor> UserOnlineAdaptor::initWithUserOnline(onlinemanager::IUserOnline* userOnline) {
    std::shared_ptr<UserOnlineAdaptor> adaptor = zmplatform::make<UserOnlineAdaptor>(userOnline);
    adaptor->m_notify->setDelegate(std::weak_ptr<UserOnlineDelegate>(adaptor));
    if (userOnline != nullptr) userOnline->AddNotify(adaptor->m_notify.get());
    return adaptor;
}

UserOnlineAdaptor::UserOnlineAdaptor(onlinemanager::IUserOnline* userOnline)
    : m_userOnline(userOnline), m_sinkKey(userOnline), m_notify(RetiredSinks<UserOnlineNotify>::take(userOnline)) {}

UserOnlineAdaptor::~UserOnlineAdaptor() {
    releaseUserOnline();
    m_notify->setDelegate({});
    RetiredSinks<UserOnlineNotify>::retire(m_sinkKey.load(), std::move(m_notify));
}

void UserOnlineAdaptor::releaseUserOnline() {
    if (onlinemanager::IUserOnline* userOnline = m_userOnline.exchange(nullptr)) userOnline->RmvNotify(m_notify.get());
}

void UserOnlineAdaptor::userOnlineFreed() { RetiredSinks<UserOnlineNotify>::forget(m_sinkKey.exchange(nullptr)); }

int64_t UserOnlineAdaptor::queryUserStatusWithUserList(const UserIdList& userIds) {
    onlinemanager::IUserOnline* const service = userOnline();
    if (service == nullptr) return 0;
    // The answers take the sink's road; the sink lives as long as this adaptor, and the service
    // uses the callback only during the call.
    UserOnlineNotify* notify = m_notify.get();
    const bool taken = service->QueryUserStatus(
        CoreIds(userIds), [notify](const onlinemanager::UserOnlineInfo& info) { notify->OnQueryUserStatus(info); });
    return taken ? 1 : 0;
}

bool UserOnlineAdaptor::refreshCompanyUserStatusWithRequestId(uint32_t* requestId) {
    onlinemanager::IUserOnline* const service = userOnline();
    return service != nullptr && service->RefreshCompanyUserStatus(requestId);
}

bool UserOnlineAdaptor::refreshUserStatusWithUserList(const UserIdList& userIds, uint32_t* requestId) {
    onlinemanager::IUserOnline* const service = userOnline();
    return service != nullptr && service->RefreshUserStatus(CoreIds(userIds), requestId);
}

bool UserOnlineAdaptor::setSelfCustomInfoWithCustomInfo(const std::string& customInfo) {
    onlinemanager::IUserOnline* const service = userOnline();
    return service != nullptr && service->SetSelfCustomInfo(customInfo);
}

bool UserOnlineAdaptor::getSelfCustomInfoWith(char* buffer, uint32_t bufferSize) {
    onlinemanager::IUserOnline* const service = userOnline();
    return service != nullptr && buffer != nullptr && service->GetSelfCustomInfo(buffer, bufferSize);
}

void UserOnlineAdaptor::setInMeeting() {
    std::string customInfo;
    PaasStatusUtilAdaptor::makeWithStatus(kInMeetingStatus, &customInfo);
    setSelfCustomInfoWithCustomInfo(customInfo);
}

void UserOnlineAdaptor::setOutMeeting() { setSelfCustomInfoWithCustomInfo(""); }

int64_t UserOnlineAdaptor::inviteUsersWithUserIds(const UserIdList& userIds,
                                                 const std::shared_ptr<InviteDataObj>& inviteData) {
    onlinemanager::IUserOnline* const service = userOnline();
    if (service == nullptr || inviteData == nullptr) return -1;
    onlinemanager::InviteData data;
    if (!ConvertObjToInviteData(inviteData.get(), data)) return -1;
    uint32_t inviteId = 0;
    if (!service->InviteUsers(CoreIds(userIds), data, &inviteId)) return -1;
    return static_cast<int64_t>(inviteId);
}

bool UserOnlineAdaptor::acceptInviteWithInviterUserId(uint64_t inviterUserId, uint64_t inviteId, bool isAccept) {
    onlinemanager::IUserOnline* const service = userOnline();
    return service != nullptr &&
           service->AcceptInvite(static_cast<uint32_t>(inviterUserId), static_cast<uint32_t>(inviteId), isAccept);
}

bool UserOnlineAdaptor::abandonInviteWithInviteId(uint64_t inviteId, const UserIdList& userIds) {
    onlinemanager::IUserOnline* const service = userOnline();
    return service != nullptr && service->AbandonInvite(static_cast<uint32_t>(inviteId), CoreIds(userIds));
}

void UserOnlineAdaptor::OnUserStatusChanged(const UserIdList& userIds) { OnUserStatusChangedEvents.fire(userIds); }
void UserOnlineAdaptor::OnQueryUserStatus(const std::shared_ptr<UserOnlineInfoObj>& info) {
    OnQueryUserStatusEvents.fire(info);
}
void UserOnlineAdaptor::OnRefreshUserStatusFinished(uint64_t requestId, uint64_t errCode) {
    OnRefreshUserStatusFinishedEvents.fire(requestId, errCode);
}
void UserOnlineAdaptor::OnInviteIncome(uint64_t inviterUserId, int64_t inviteId,
                                       const std::shared_ptr<InviteDataObj>& inviteData) {
    OnInviteIncomeEvents.fire(inviterUserId, inviteId, inviteData);
}
void UserOnlineAdaptor::OnInviteAccepted(int64_t userId, int64_t inviteId) {
    OnInviteAcceptedEvents.fire(userId, inviteId);
}
void UserOnlineAdaptor::OnInviteRejected(int64_t userId, int64_t inviteId, uint64_t reason) {
    OnInviteRejectedEvents.fire(userId, inviteId, reason);
}
void UserOnlineAdaptor::OnAbandonInvite(int64_t userId, int64_t inviteId, uint64_t reason) {
    OnAbandonInviteEvents.fire(userId, inviteId, reason);
}
