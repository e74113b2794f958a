// The user-online service of the presence client, as the app sees it: other users' presence,
// the own presence text ("1" in a meeting, "" otherwise), and meeting invitations sent,
// answered and withdrawn.
//
// The adaptor is its own UserOnlineDelegate: its sink (UserOnlineNotify) passes each service
// event to it, and the adaptor fires the event's stream (OnQueryUserStatusEvents ...) on the
// thread that raised it; the answers of queryUserStatusWithUserList come on the caller's thread
// before the call returns.
//
// Every call answers the service's own result; without a service (null) they answer NO, 0 or -1
// and send nothing. The service is borrowed and must outlive the adaptor (or be let go with
// releaseUserOnline first); a destroyed adaptor
// takes its sink back from the service first (see RetiredSinks.h).
//
// Locks: none of its own; its two fields are set once when it is made.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/PaasOnlineAdaptor/UserOnlineNotify.h"
#include "onlinemanager/IUserOnline.h"
#include "platform/foundation/Object.h"
#include "platform/reactive/Lifetime.h"

class UserOnlineAdaptor : public zmplatform::Object, public UserOnlineDelegate {
public:
    // The own presence text while in a meeting.
    static constexpr uint64_t kInMeetingStatus = 1;

    static std::shared_ptr<UserOnlineAdaptor> initWithUserOnline(onlinemanager::IUserOnline* userOnline);
    ~UserOnlineAdaptor() override;

    // One OnQueryUserStatus per id, in list order, before it returns (an empty record for an
    // unknown user); 1 when the service took the query, else 0.
    int64_t queryUserStatusWithUserList(const UserIdList& userIds);
    // The answers come as OnUserStatusChanged, then OnRefreshUserStatusFinished with the id
    // written to *requestId.
    bool refreshCompanyUserStatusWithRequestId(uint32_t* requestId);
    bool refreshUserStatusWithUserList(const UserIdList& userIds, uint32_t* requestId);
    // Publishes the own presence text.
    bool setSelfCustomInfoWithCustomInfo(const std::string& customInfo);
    bool getSelfCustomInfoWith(char* buffer, uint32_t bufferSize);
    void setInMeeting();   // publishes "1"
    void setOutMeeting();  // publishes ""
    // The invitation's id (0 ... 4294967295), or -1 when the service refused it or the record is
    // missing.
    int64_t inviteUsersWithUserIds(const UserIdList& userIds, const std::shared_ptr<InviteDataObj>& inviteData);
    // NO answers the invitation with a refusal. Ids are cut to their low 32 bits.
    bool acceptInviteWithInviterUserId(uint64_t inviterUserId, uint64_t inviteId, bool isAccept);
    bool abandonInviteWithInviteId(uint64_t inviteId, const UserIdList& userIds);

    onlinemanager::IUserOnline* userOnline() const { return m_userOnline.load(); }
    // Takes the sink back and lets go of the service before the component frees it: every call
    // then answers as over nothing.
    void releaseUserOnline();
    // After releaseUserOnline, once the service has been freed: its sinks are freed, not kept.
    void userOnlineFreed();
    UserOnlineNotify* p_Notify() const { return m_notify.get(); }

    // UserOnlineDelegate: nothing of its own, only the event's stream.
    void OnUserStatusChanged(const UserIdList& userIds) override;
    void OnQueryUserStatus(const std::shared_ptr<UserOnlineInfoObj>& info) override;
    void OnRefreshUserStatusFinished(uint64_t requestId, uint64_t errCode) override;
    void OnInviteIncome(uint64_t inviterUserId, int64_t inviteId,
                        const std::shared_ptr<InviteDataObj>& inviteData) override;
    void OnInviteAccepted(int64_t userId, int64_t inviteId) override;
    void OnInviteRejected(int64_t userId, int64_t inviteId, uint64_t reason) override;
    void OnAbandonInvite(int64_t userId, int64_t inviteId, uint64_t reason) override;

    zmplatform::rx::EventStream<UserIdList> OnUserStatusChangedEvents;
    zmplatform::rx::EventStream<std::shared_ptr<UserOnlineInfoObj>> OnQueryUserStatusEvents;
    zmplatform::rx::EventStream<uint64_t, uint64_t> OnRefreshUserStatusFinishedEvents;
    zmplatform::rx::EventStream<uint64_t, int64_t, std::shared_ptr<InviteDataObj>> OnInviteIncomeEvents;
    zmplatform::rx::EventStream<int64_t, int64_t> OnInviteAcceptedEvents;
    zmplatform::rx::EventStream<int64_t, int64_t, uint64_t> OnInviteRejectedEvents;
    zmplatform::rx::EventStream<int64_t, int64_t, uint64_t> OnAbandonInviteEvents;

protected:
    template <class T, class... Args>
    friend std::shared_ptr<T> zmplatform::make(Args&&... args);
    explicit UserOnlineAdaptor(onlinemanager::IUserOnline* userOnline);

private:
    std::atomic<onlinemanager::IUserOnline*> m_userOnline;  // null once released
    std::atomic<const void*> m_sinkKey;  // the service the sink was made for; null once it is freed
    std::shared_ptr<UserOnlineNotify> m_notify;
};
