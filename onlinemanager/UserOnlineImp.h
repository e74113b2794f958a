// User status and invitations over the signalling connection's presence business: the status
// table rebuilt from refreshes and terminal changes, invitations sent in batches of 20 and mapped
// back to one invitation, and the received invitations with their answers.
//
// Status refreshes: only the pages of a refresh this object asked for (the bridge's company or
// user refresh, or its own after login and reconnection) are kept, in the status manager's
// bounded cache; a page of any other request id is dropped and counted. A page may come before
// the call that asked for it has its id back: while such a call is under way pages of unknown
// ids are kept, and once no call is under way those nobody claimed are dropped and counted. A
// logout, or a reconnection (when it starts or, at the latest, once it succeeded) ends the
// refreshes under way and drops their pages. A company refresh asked for with
// RefreshCompanyUserStatus is told finished exactly once: with its last page's result, with 30
// when a logout or reconnection cut it (also while it was being asked for), with 302 when the
// cache's bound pushed it out.
//
// Locks (both recursive), in this order when both are held (never both today):
// - m_stateLock guards the status manager (table and refresh cache), the pending company,
//   user and own refreshes, the refresh calls under way, the cuts and the pages dropped, the
//   received invitations and the self custom info;
// - m_tableLock guards m_invite_id_map, m_invite_user_table, the count of InviteUsers calls under
//   way and the answers they have yet to map.
// Neither is held while the presence business is called or a listener runs. The business calls
// this object's IZbpOnlineListener operations with its own lock held, so business lock before
// either of ours.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZODudu/wmultiavmp/zbp_port/IZbpOnline.h"
#include "framecore/base/WLock.h"
#include "onlinemanager/IUserOnline.h"
#include "onlinemanager/NotifyRegistry.h"
#include "onlinemanager/UserStatusManager.h"

namespace onlinemanager {

// Appends each id's decimal text to *out; the number of entries in *out (0 when out is null).
uint32_t ConvertUintVectorToStrVector(const std::vector<uint32_t>& ids, avcore::ZbpStringList* out);

class UserOnlineImp : public IUserOnline, public avcore::IZbpOnlineListener {
public:
    // Invitees per InviteUsers request to the business.
    static constexpr size_t kInviteBatch = 20;
    static constexpr uint32_t kUnknownInvite = 0xFFFFFFFF;

    // business is the login object's field holding the presence business (null while there is
    // none); it is read at every call.
    explicit UserOnlineImp(avcore::IZbpOnline* const& business);

    void AddNotify(IUserOnlineNotify* notify) override { m_listeners.AddNotify(notify); }
    void RmvNotify(IUserOnlineNotify* notify) override { m_listeners.RmvNotify(notify); }
    void ClearNotify() override { m_listeners.ClearNotify(); }
    bool QueryUserStatus(const std::vector<uint32_t>& userIds,
                         std::function<void(const UserOnlineInfo&)> callback) override;
    bool RefreshCompanyUserStatus(uint32_t* requestId) override;
    bool RefreshUserStatus(const std::vector<uint32_t>& userIds, uint32_t* requestId) override;
    bool SetSelfCustomInfo(const std::string& info) override;
    bool GetSelfCustomInfo(char* buffer, uint32_t size) override;
    bool InviteUsers(const std::vector<uint32_t>& userIds, const InviteData& data, uint32_t* inviteId) override;
    bool AcceptInvite(uint32_t inviterUserId, uint32_t inviteId, bool accept) override;
    bool RejectAllInvite(RejectInvitationReason reason, const std::vector<uint32_t>& keepInviteIds) override;
    bool AbandonInvite(uint32_t inviteId, const std::vector<uint32_t>& userIds) override;
    virtual ~UserOnlineImp();

    // Used by the platform login object.
    bool InitModel();
    bool UninitModel();
    // Who is logged in (user id 0: nobody).
    void SetLoginUser(uint32_t userId, zbmeeting::TerminalType terminalType);
    virtual void LoginResultNotify(avcore::ZbpPortErrCode err);
    virtual void LogoutedNotify();
    virtual void ReconnectStartNotify();
    virtual void ReconnectSucessNotify();

    // The status records held by the refresh cache, and the pages dropped because no request
    // of this object waited for them (or the cache's bound pushed them out).
    size_t CachedStatusRecords() const;
    uint64_t DroppedStatusPages() const;

    // avcore::IZbpOnlineListener
    void OnRefreshUserStatusFinished(avcore::ZbpPortErrCode err, unsigned int seq,
                                     const WBASELIB::Vector<avcore::ZbpUserInfo>& users, int totalPages,
                                     int curPage) override;
    void OnInviteIncome(const char* inviterUserId, unsigned int inviteId, const char* groupId,
                        const char* extendInfo) override;
    void OnInviteAccepted(const char* userId, unsigned int inviteId, const char* extendInfo) override;
    void OnInviteRejected(const char* userId, unsigned int inviteId, avcore::ZbpInviteRejectReason reason,
                          const char* extendInfo) override;
    void OnInviteCanceled(const char* inviterUserId, unsigned int inviteId,
                          avcore::ZbpInviteCancelReason reason) override;
    void OnUserTerminalStateChanged(const char* userId, const avcore::ZbpUserTerminalInfo& info) override;

private:
    // The business when a request may go out: logs and answers null when nobody is logged in.
    avcore::IZbpOnline* RequestBusiness(const char* operation) const;
    void RefreshAfterLogin(const char* failure);
    // What a refresh's answer is for, once its request id is known.
    enum class RefreshKind { Company, Users, Own };
    // Around a business refresh call: Begin counts it under way and answers the cuts so far;
    // Claim registers its request id (0: none) and, when its last page already came, finishes
    // it now; a refresh cut meanwhile (the cuts moved on) is not registered but ends as the
    // cut ones did. The listeners' calls it leaves in *notify are made by the caller without
    // the lock.
    uint64_t BeginRefreshCall();
    void ClaimRefresh(uint32_t seq, RefreshKind kind, const std::vector<uint32_t>& userIds, uint64_t cuts,
                      std::vector<std::function<void()>>* notify);
    // Whether a refresh with this request id is awaited.
    bool Awaited(uint32_t seq) const;
    // A refresh whose last page came: the table updated from its pages, the request forgotten,
    // the listeners' calls appended to *notify. Under m_stateLock.
    void FinishRefresh(uint32_t seq, avcore::ZbpPortErrCode err, std::vector<std::function<void()>>* notify);
    // Forgets the refreshes the cache dropped (their later pages are no longer taken); a company
    // refresh among them is told finished with 302. Under m_stateLock.
    void ForgetDropped(const std::vector<uint32_t>& dropped, std::vector<std::function<void()>>* notify);
    // Appends to *notify the listeners' call that the company refresh seq ended with err.
    void TellFinished(uint32_t seq, avcore::ZbpPortErrCode err, std::vector<std::function<void()>>* notify);
    // Ends every refresh under way and drops its pages (logout, reconnection); the company
    // refreshes asked for are told finished with 30 (their connection went). Takes m_stateLock,
    // tells the listeners after.
    void CutRefreshes(const char* why);
    // Takes userId out of the batch's waiting list; the invitation's id, or kUnknownInvite.
    uint32_t UpdateMappingTable(uint32_t batchId, uint32_t userId);
    // An invitee's answer to batch batchId; kept back while an InviteUsers call that may still
    // register that batch is under way.
    struct InviteAnswer {
        uint32_t batchId;
        uint32_t userId;
        bool accepted;
        int32_t reason;
    };
    void TakeAnswer(const InviteAnswer& answer);
    void MapAndReport(const InviteAnswer& answer);
    // Maps and reports the kept-back answers of batchId, or all of them when the last InviteUsers
    // call under way ends (finished true).
    void ReportKeptAnswers(uint32_t batchId, bool finished);
    // Moves the users to withdraw (all when userIds is empty) out of every batch of the
    // invitation into *collected (batch id → ids as text); emptied batches leave both tables.
    void UpdateAndGetMappingTable(uint32_t inviteId, const std::vector<uint32_t>& userIds,
                                  std::unordered_map<uint32_t, avcore::ZbpStringList>* collected);

    NotifyRegistry<IUserOnlineNotify> m_listeners;
    avcore::IZbpOnline* const& m_business;
    std::shared_ptr<ISerialization> m_serializer;
    std::shared_ptr<UserStatusManager> m_statusManager;
    std::string m_selfCustomInfo;
    std::atomic<int32_t> m_terminalType{0};
    std::atomic<uint32_t> m_userId{0};
    std::unordered_set<uint32_t> m_pendingCompanyRefreshes;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_pendingUserRefreshes;  // request id → users asked
    std::unordered_set<uint32_t> m_ownRefreshes;  // after login and reconnection: nobody hears they end
    int m_refreshCallsUnderWay = 0;
    uint64_t m_cuts = 0;  // logouts and reconnections so far (CutRefreshes)
    // Refreshes whose last page came while their request was not yet registered: its result.
    std::unordered_map<uint32_t, avcore::ZbpPortErrCode> m_earlyFinished;
    uint64_t m_droppedPages = 0;
    std::unordered_map<uint32_t, uint32_t> m_invite_id_map;                   // batch id → invitation id
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_invite_user_table;  // batch id → waiting users
    int m_invitesUnderWay = 0;
    std::vector<InviteAnswer> m_keptAnswers;  // answers that came before their batch was registered
    WBASELIB::WLock m_tableLock;
    // Received invitations as (invite id, inviter): invite ids are numbered by each inviter, so
    // two inviters may use the same one.
    std::set<std::pair<uint32_t, uint32_t>> m_incomingInvites;
    mutable WBASELIB::WLock m_stateLock;
};

}  // namespace onlinemanager
