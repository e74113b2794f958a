#include "onlinemanager/UserOnlineImp.h"

#include <algorithm>
#include <cstring>

#include "onlinemanager/OnlineLog.h"
#include "onlinemanager/PresenceRecords.h"

namespace onlinemanager {

namespace {

std::string Text(uint32_t id) { return std::to_string(id); }

}  // namespace

uint32_t ConvertUintVectorToStrVector(const std::vector<uint32_t>& ids, avcore::ZbpStringList* out) {
    if (out == nullptr) return 0;
    for (uint32_t id : ids) out->Add(WBASELIB::TStringBase<char>(Text(id).c_str()));
    return out->GetCount();
}

UserOnlineImp::UserOnlineImp(avcore::IZbpOnline* const& business)
    : m_business(business),
      m_serializer(std::make_shared<JsonSerialization>()),
      m_statusManager(std::make_shared<UserStatusManager>(m_serializer)) {}

UserOnlineImp::~UserOnlineImp() = default;

bool UserOnlineImp::InitModel() {
    ONLINE_LOG(2, "%s()\n", "InitModel");
    if (m_business != nullptr) m_business->AddListener(this);
    return true;
}

bool UserOnlineImp::UninitModel() {
    ONLINE_LOG(2, "%s()\n", "UninitModel");
    if (m_business != nullptr) m_business->RemoveListener(this);
    return true;
}

void UserOnlineImp::SetLoginUser(uint32_t userId, zbmeeting::TerminalType terminalType) {
    m_terminalType = int32_t(terminalType);
    m_userId = userId;
}

avcore::IZbpOnline* UserOnlineImp::RequestBusiness(const char* operation) const {
    avcore::IZbpOnline* business = m_business;
    if (business == nullptr) return nullptr;
    if (m_userId == 0) {
        ONLINE_LOG(2, "%s call failed, current not logged in.\n", operation);
        return nullptr;
    }
    return business;
}

void UserOnlineImp::RefreshAfterLogin(const char* failure) {
    avcore::IZbpOnline* business = m_business;
    if (business == nullptr) return;
    unsigned int seq = 0;
    const uint64_t cuts = BeginRefreshCall();
    const HRESULT hr = business->RefreshCompanyUsrsStatus(&seq);
    std::vector<std::function<void()>> notify;
    ClaimRefresh(hr < 0 ? 0 : seq, RefreshKind::Own, {}, cuts, &notify);
    for (const auto& call : notify) call();
    if (hr < 0) ONLINE_LOG(2, "%s", failure);
}

uint64_t UserOnlineImp::BeginRefreshCall() {
    WBASELIB::WAutoLock lock(&m_stateLock);
    ++m_refreshCallsUnderWay;
    return m_cuts;
}

void UserOnlineImp::ClaimRefresh(uint32_t seq, RefreshKind kind, const std::vector<uint32_t>& userIds, uint64_t cuts,
                                 std::vector<std::function<void()>>* notify) {
    WBASELIB::WAutoLock lock(&m_stateLock);
    --m_refreshCallsUnderWay;
    if (seq != 0 && cuts != m_cuts) {
        // A logout or reconnection cut the refresh while its call was under way: it ends as
        // the refreshes under way then did, and its pages are not taken.
        ONLINE_LOG(2, "Status refresh %u was cut while it was being asked for.\n", unsigned(seq));
        m_earlyFinished.erase(seq);
        m_statusManager->DropCache(seq);
        if (kind == RefreshKind::Company) TellFinished(seq, avcore::ZBP_PORT_CONNECT_FAIL, notify);
    } else if (seq != 0) {
        switch (kind) {
        case RefreshKind::Company: m_pendingCompanyRefreshes.insert(seq); break;
        case RefreshKind::Users: m_pendingUserRefreshes[seq] = userIds; break;
        case RefreshKind::Own: m_ownRefreshes.insert(seq); break;
        }
        const auto early = m_earlyFinished.find(seq);
        if (early != m_earlyFinished.end()) {
            const avcore::ZbpPortErrCode err = early->second;
            m_earlyFinished.erase(early);
            FinishRefresh(seq, err, notify);
        }
    }
    if (m_refreshCallsUnderWay > 0) return;
    // No call can claim the pages of an unknown request any more.
    for (uint32_t cached : m_statusManager->CachedRefreshes()) {
        if (Awaited(cached)) continue;
        ONLINE_LOG(2, "Status pages of refresh %u nobody asked for, dropped.\n", unsigned(cached));
        m_statusManager->DropCache(cached);
        ++m_droppedPages;
    }
    m_droppedPages += m_earlyFinished.size();
    m_earlyFinished.clear();
}

bool UserOnlineImp::Awaited(uint32_t seq) const {
    return m_pendingCompanyRefreshes.count(seq) != 0 || m_pendingUserRefreshes.count(seq) != 0 ||
           m_ownRefreshes.count(seq) != 0;
}

void UserOnlineImp::FinishRefresh(uint32_t seq, avcore::ZbpPortErrCode err, std::vector<std::function<void()>>* notify) {
    const auto userRefresh = m_pendingUserRefreshes.find(seq);
    if (err == avcore::ZBP_PORT_OK) {
        auto changed = std::make_shared<std::vector<uint32_t>>(
            userRefresh != m_pendingUserRefreshes.end() ? m_statusManager->UpdateByCache(seq, userRefresh->second)
                                                        : m_statusManager->ResetByCache(seq));
        notify->push_back([this, changed] {
            m_listeners.Dispatch([&](IUserOnlineNotify* l) { l->OnUserStatusChanged(*changed); });
        });
    } else {
        m_statusManager->DropCache(seq);
    }
    if (userRefresh != m_pendingUserRefreshes.end()) m_pendingUserRefreshes.erase(userRefresh);
    m_ownRefreshes.erase(seq);
    if (m_pendingCompanyRefreshes.erase(seq) > 0) TellFinished(seq, err, notify);
}

void UserOnlineImp::TellFinished(uint32_t seq, avcore::ZbpPortErrCode err, std::vector<std::function<void()>>* notify) {
    notify->push_back([this, seq, err] {
        m_listeners.Dispatch([&](IUserOnlineNotify* l) { l->OnRefreshUserStatusFinished(seq, ErrCode(err)); });
    });
}

void UserOnlineImp::ForgetDropped(const std::vector<uint32_t>& dropped, std::vector<std::function<void()>>* notify) {
    for (uint32_t seq : dropped) {
        ONLINE_LOG(2, "Status refresh %u dropped, the cache is full.\n", unsigned(seq));
        // Whoever asked for it hears it failed, rather than waiting for an end that never comes.
        if (m_pendingCompanyRefreshes.erase(seq) > 0) TellFinished(seq, avcore::ZBP_PORT_REFRESH_FAIL, notify);
        m_pendingUserRefreshes.erase(seq);
        m_ownRefreshes.erase(seq);
        m_earlyFinished.erase(seq);
    }
}

void UserOnlineImp::CutRefreshes(const char* why) {
    std::vector<std::function<void()>> notify;
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        ++m_cuts;
        if (!m_pendingCompanyRefreshes.empty() || !m_pendingUserRefreshes.empty() || !m_ownRefreshes.empty())
            ONLINE_LOG(2, "%s: the status refreshes under way are dropped.\n", why);
        // The company refreshes asked for end here: their pages will not come.
        for (uint32_t seq : m_pendingCompanyRefreshes) TellFinished(seq, avcore::ZBP_PORT_CONNECT_FAIL, &notify);
        m_pendingCompanyRefreshes.clear();
        m_pendingUserRefreshes.clear();
        m_ownRefreshes.clear();
        m_earlyFinished.clear();
        m_statusManager->DropAllCaches();
    }
    for (const auto& call : notify) call();
}

size_t UserOnlineImp::CachedStatusRecords() const {
    WBASELIB::WAutoLock lock(&m_stateLock);
    return m_statusManager->CachedUsers();
}

uint64_t UserOnlineImp::DroppedStatusPages() const {
    WBASELIB::WAutoLock lock(&m_stateLock);
    return m_droppedPages;
}

void UserOnlineImp::LoginResultNotify(avcore::ZbpPortErrCode err) {
    if (err == avcore::ZBP_PORT_OK) RefreshAfterLogin("First refresh company user status failed.\n");
}

void UserOnlineImp::ReconnectSucessNotify() {
    // The refreshes the connection's loss cut never end: their pages go before the new one.
    CutRefreshes("Reconnection");
    RefreshAfterLogin("Reconnected refresh company user status failed.\n");
}

void UserOnlineImp::LogoutedNotify() {
    CutRefreshes("Logout");
    WBASELIB::WAutoLock lock(&m_stateLock);
    m_statusManager->Clear();
}

void UserOnlineImp::ReconnectStartNotify() { CutRefreshes("Reconnection"); }

// ---- status ----

bool UserOnlineImp::QueryUserStatus(const std::vector<uint32_t>& userIds,
                                    std::function<void(const UserOnlineInfo&)> callback) {
    if (!callback) return false;
    // The records are copied under the lock and handed out without it.
    std::vector<UserOnlineInfo> records;
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        m_statusManager->Query(userIds, [&](const UserOnlineInfo& info) { records.push_back(info); });
    }
    for (const UserOnlineInfo& info : records) callback(info);
    return true;
}

bool UserOnlineImp::RefreshCompanyUserStatus(uint32_t* requestId) {
    if (requestId == nullptr) return false;
    avcore::IZbpOnline* business = RequestBusiness("RefreshCompanyUserStatus");
    if (business == nullptr) return false;
    unsigned int seq = 0;
    const uint64_t cuts = BeginRefreshCall();
    const HRESULT hr = business->RefreshCompanyUsrsStatus(&seq);
    if (seq != 0) *requestId = seq;
    std::vector<std::function<void()>> notify;
    ClaimRefresh(seq, RefreshKind::Company, {}, cuts, &notify);
    for (const auto& call : notify) call();
    if (hr < 0) {
        ONLINE_LOG(2, "RefreshCompanyUsrsStatus failed, ret(0x%x).\n", unsigned(hr));
        return false;
    }
    return true;
}

bool UserOnlineImp::RefreshUserStatus(const std::vector<uint32_t>& userIds, uint32_t* requestId) {
    if (requestId == nullptr) return false;
    avcore::IZbpOnline* business = RequestBusiness("RefreshUserStatus");
    if (business == nullptr) return false;
    if (userIds.empty()) {
        ONLINE_LOG(2, "RefreshUserStatus failed, user list is empty.\n");
        return false;
    }
    avcore::ZbpStringList ids;
    ConvertUintVectorToStrVector(userIds, &ids);
    unsigned int seq = *requestId;
    const uint64_t cuts = BeginRefreshCall();
    const HRESULT hr = business->RefreshUsersStatus(ids, &seq);
    *requestId = seq;
    // Its answer updates these users only.
    std::vector<std::function<void()>> notify;
    ClaimRefresh(hr < 0 ? 0 : seq, RefreshKind::Users, userIds, cuts, &notify);
    for (const auto& call : notify) call();
    if (hr < 0) {
        ONLINE_LOG(2, "RefreshUserStatus failed, ret(0x%x).\n", unsigned(hr));
        return false;
    }
    return true;
}

bool UserOnlineImp::SetSelfCustomInfo(const std::string& info) {
    ONLINE_LOG(2, "SetSelfCustomInfo, info=%s.\n", info.c_str());
    avcore::IZbpOnline* business = RequestBusiness("SetSelfCustomInfo");
    if (business == nullptr) return false;
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        m_selfCustomInfo = info;
    }
    const HRESULT hr = business->SetCustomState(info.c_str());
    if (hr < 0) {
        ONLINE_LOG(2, "SetSelfCustomInfo failed, ret(0x%x).\n", unsigned(hr));
        return false;
    }
    return true;
}

bool UserOnlineImp::GetSelfCustomInfo(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return false;
    WBASELIB::WAutoLock lock(&m_stateLock);
    size_t length = std::min<size_t>(m_selfCustomInfo.size(), size - 1);
    // A cut text ends before a UTF-8 character that would not fit whole.
    if (length < m_selfCustomInfo.size())
        while (length > 0 && (static_cast<unsigned char>(m_selfCustomInfo[length]) & 0xC0) == 0x80) --length;
    std::memcpy(buffer, m_selfCustomInfo.data(), length);
    buffer[length] = '\0';
    return true;
}

void UserOnlineImp::OnRefreshUserStatusFinished(avcore::ZbpPortErrCode err, unsigned int seq,
                                                const WBASELIB::Vector<avcore::ZbpUserInfo>& users, int totalPages,
                                                int curPage) {
    // A page number past the last page ends the refresh as well.
    const bool lastPage = int64_t(curPage) + 1 >= int64_t(totalPages);
    std::vector<std::function<void()>> notify;
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        const bool awaited = Awaited(seq);
        if (!awaited && m_refreshCallsUnderWay == 0) {
            ++m_droppedPages;
            ONLINE_LOG(2, "A status page of refresh %u nobody asked for, dropped (%llu so far).\n", seq,
                       static_cast<unsigned long long>(m_droppedPages));
            return;
        }
        if (err == avcore::ZBP_PORT_OK) ForgetDropped(m_statusManager->Cache(seq, users), &notify);
        if (!awaited) {
            // Perhaps the answer of a call still under way: kept until it is claimed.
            if (lastPage) m_earlyFinished[seq] = err;
        } else if (lastPage && Awaited(seq)) {
            FinishRefresh(seq, err, &notify);
        }
    }
    for (const auto& call : notify) call();
}

void UserOnlineImp::OnUserTerminalStateChanged(const char* userId, const avcore::ZbpUserTerminalInfo& info) {
    if (userId == nullptr || *userId < '0' || *userId > '9') return;
    ONLINE_LOG(2, "%s(), userid=%s, status=%d, terminal=%s, custom=%s.\n", "OnUserTerminalStateChanged", userId,
               info.status, info.mutex_type.c_str(), info.custom_state.c_str());
    const uint32_t id = ParseDecimalU32(userId);
    bool changed = false;
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        changed = m_statusManager->Add(id, info);
    }
    if (changed) m_listeners.Dispatch([&](IUserOnlineNotify* l) { l->OnUserStatusChanged({id}); });
}

// ---- sent invitations ----

bool UserOnlineImp::InviteUsers(const std::vector<uint32_t>& userIds, const InviteData& data, uint32_t* inviteId) {
    if (inviteId == nullptr) return false;
    avcore::IZbpOnline* business = RequestBusiness("InviteUsers");
    if (business == nullptr) return false;
    std::vector<uint32_t> invitees = userIds;
    if (invitees.empty()) {
        ONLINE_LOG(2, "InviteUsers failed, user list is empty.\n");
        return false;
    }
    const uint32_t self = m_userId;
    const auto selfEnd = std::remove(invitees.begin(), invitees.end(), self);
    const bool selfInvited = selfEnd != invitees.end();
    invitees.erase(selfEnd, invitees.end());
    {
        WBASELIB::WAutoLock lock(&m_tableLock);
        m_invite_id_map.clear();
        m_invite_user_table.clear();
    }
    HRESULT result = 0;
    if (!invitees.empty()) {
        {
            // Answers may come in on the business's thread before a batch is registered below.
            WBASELIB::WAutoLock lock(&m_tableLock);
            ++m_invitesUnderWay;
        }
        const std::string groupId = Text(data.inviteCode);
        const std::string extendInfo = m_serializer->FormatInviteUserMsg(data);
        const avcore::ZbpAliasList noAliases;
        uint32_t invitationId = 0;
        std::string batchIds;
        for (size_t first = 0; first < invitees.size(); first += kInviteBatch) {
            const std::vector<uint32_t> batch(invitees.begin() + first,
                                              invitees.begin() + std::min(invitees.size(), first + kInviteBatch));
            avcore::ZbpStringList texts;
            ConvertUintVectorToStrVector(batch, &texts);
            unsigned int batchId = 0;
            result = business->InviteUsers(texts, noAliases, groupId.c_str(), extendInfo.c_str(), &batchId);
            if (result < 0) {
                ONLINE_LOG(2, "InviteUsers failed, ret(0x%x), inviterId=%u.\n", unsigned(result), self);
                ReportKeptAnswers(0, true);
                return false;
            }
            if (first == 0) invitationId = batchId;
            batchIds += Text(batchId) + ",";
            {
                WBASELIB::WAutoLock lock(&m_tableLock);
                m_invite_id_map.emplace(batchId, invitationId);
                m_invite_user_table.emplace(batchId, batch);
            }
            ReportKeptAnswers(batchId, false);
        }
        ReportKeptAnswers(0, true);
        *inviteId = invitationId;
        ONLINE_LOG(2, "UserOnlineImp::InviteUsers(), totalUser=%u, code=%u, inviteId=%s\n", unsigned(invitees.size()),
                   data.inviteCode, batchIds.c_str());
    }
    if (selfInvited) {
        const uint32_t id = *inviteId;
        m_listeners.Dispatch([&](IUserOnlineNotify* l) { l->OnInviteIncome(self, id, data); });
    }
    return true;
}

uint32_t UserOnlineImp::UpdateMappingTable(uint32_t batchId, uint32_t userId) {
    WBASELIB::WAutoLock lock(&m_tableLock);
    bool batchDone = false;
    const auto users = m_invite_user_table.find(batchId);
    if (users != m_invite_user_table.end()) {
        std::vector<uint32_t>& waiting = users->second;
        const auto it = std::find(waiting.begin(), waiting.end(), userId);
        if (it != waiting.end()) waiting.erase(it);
        if (waiting.empty()) {
            m_invite_user_table.erase(users);
            batchDone = true;
            ONLINE_LOG(2, "UserOnlineImp::UpdateMappingTable,remove invite list from m_invite_user_table.\n");
        }
    }
    const auto mapped = m_invite_id_map.find(batchId);
    if (mapped == m_invite_id_map.end()) return kUnknownInvite;
    const uint32_t invitationId = mapped->second;
    if (batchDone) {
        m_invite_id_map.erase(mapped);
        ONLINE_LOG(2, "UserOnlineImp::UpdateMappingTable,remove id from m_invite_id_map.\n");
    }
    return invitationId;
}

void UserOnlineImp::MapAndReport(const InviteAnswer& answer) {
    const uint32_t invitation = UpdateMappingTable(answer.batchId, answer.userId);
    if (invitation == 0) return;
    if (answer.accepted)
        m_listeners.Dispatch([&](IUserOnlineNotify* l) { l->OnInviteAccepted(answer.userId, invitation); });
    else
        m_listeners.Dispatch(
            [&](IUserOnlineNotify* l) { l->OnInviteRejected(answer.userId, invitation, answer.reason); });
}

void UserOnlineImp::ReportKeptAnswers(uint32_t batchId, bool finished) {
    std::vector<InviteAnswer> due;
    {
        WBASELIB::WAutoLock lock(&m_tableLock);
        if (finished) --m_invitesUnderWay;
        const bool all = m_invitesUnderWay == 0;
        for (auto it = m_keptAnswers.begin(); it != m_keptAnswers.end();) {
            if (all || it->batchId == batchId) {
                due.push_back(*it);
                it = m_keptAnswers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const InviteAnswer& answer : due) MapAndReport(answer);
}

void UserOnlineImp::TakeAnswer(const InviteAnswer& answer) {
    {
        WBASELIB::WAutoLock lock(&m_tableLock);
        if (m_invitesUnderWay > 0 && m_invite_id_map.count(answer.batchId) == 0) {
            m_keptAnswers.push_back(answer);
            return;
        }
    }
    MapAndReport(answer);
}

void UserOnlineImp::OnInviteAccepted(const char* userId, unsigned int inviteId, const char*) {
    TakeAnswer(InviteAnswer{inviteId, ParseDecimalU32(userId), true, 0});
}

void UserOnlineImp::OnInviteRejected(const char* userId, unsigned int inviteId, avcore::ZbpInviteRejectReason reason,
                                     const char*) {
    TakeAnswer(InviteAnswer{inviteId, ParseDecimalU32(userId), false, int32_t(reason)});
}

void UserOnlineImp::UpdateAndGetMappingTable(uint32_t inviteId, const std::vector<uint32_t>& userIds,
                                             std::unordered_map<uint32_t, avcore::ZbpStringList>* collected) {
    WBASELIB::WAutoLock lock(&m_tableLock);
    std::vector<uint32_t> wanted = userIds;
    for (auto it = m_invite_id_map.begin(); it != m_invite_id_map.end();) {
        if (it->second != inviteId) {
            ++it;
            continue;
        }
        const uint32_t batchId = it->first;
        avcore::ZbpStringList& out = (*collected)[batchId];
        const auto users = m_invite_user_table.find(batchId);
        bool emptied = users == m_invite_user_table.end();
        if (!emptied) {
            std::vector<uint32_t>& waiting = users->second;
            if (userIds.empty()) {
                ConvertUintVectorToStrVector(waiting, &out);
                waiting.clear();
            } else {
                std::vector<uint32_t> kept;
                for (uint32_t id : waiting) {
                    const auto w = std::find(wanted.begin(), wanted.end(), id);
                    if (w == wanted.end()) {
                        kept.push_back(id);
                        continue;
                    }
                    wanted.erase(w);
                    out.Add(WBASELIB::TStringBase<char>(Text(id).c_str()));
                }
                waiting.swap(kept);
            }
            emptied = waiting.empty();
            if (emptied) m_invite_user_table.erase(users);
        }
        it = emptied ? m_invite_id_map.erase(it) : std::next(it);
    }
}

bool UserOnlineImp::AbandonInvite(uint32_t inviteId, const std::vector<uint32_t>& userIds) {
    avcore::IZbpOnline* business = RequestBusiness("AbandonInvite");
    if (business == nullptr) return false;
    std::unordered_map<uint32_t, avcore::ZbpStringList> batches;
    UpdateAndGetMappingTable(inviteId, userIds, &batches);
    ONLINE_LOG(2, "UserOnlineImp::AbandonInvite,temp_map size = %d.\n", int(batches.size()));
    const avcore::ZbpAliasList noAliases;
    HRESULT result = -1;
    for (const auto& [batchId, users] : batches) {
        const HRESULT hr = business->CancelInvite(users, noAliases, batchId);
        if (hr >= 0) result = hr;
    }
    if (result < 0) {
        ONLINE_LOG(2, "AbandonInvite failed, ret(%d).\n", int(result));
        return false;
    }
    return true;
}

// ---- received invitations ----

void UserOnlineImp::OnInviteIncome(const char* inviterUserId, unsigned int inviteId, const char*,
                                   const char* extendInfo) {
    const uint32_t inviter = ParseDecimalU32(inviterUserId);
    const char* extend = extendInfo != nullptr ? extendInfo : "";
    ONLINE_LOG(2, "UserOnlineImp::OnInviteIncome, userId=%u, inviteId=%u.\n", inviter, inviteId);
    ONLINE_LOG(2, "msg=%s\n", extend);
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        m_incomingInvites.emplace(inviteId, inviter);
    }
    InviteData data;
    m_serializer->ParseInviteUserMsg(extend, &data);
    m_listeners.Dispatch([&](IUserOnlineNotify* l) { l->OnInviteIncome(inviter, inviteId, data); });
}

void UserOnlineImp::OnInviteCanceled(const char* inviterUserId, unsigned int inviteId,
                                     avcore::ZbpInviteCancelReason reason) {
    const uint32_t inviter = ParseDecimalU32(inviterUserId);
    ONLINE_LOG(2, "UserOnlineImp::OnInviteCanceled, userId=%u, inviteId=%u, reason=%d.\n", inviter, inviteId,
               int(reason));
    bool known = false;
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        known = m_incomingInvites.erase({inviteId, inviter}) > 0;
    }
    if (known) m_listeners.Dispatch([&](IUserOnlineNotify* l) { l->OnAbandonInvite(inviter, inviteId, reason); });
}

bool UserOnlineImp::AcceptInvite(uint32_t inviterUserId, uint32_t inviteId, bool accept) {
    avcore::IZbpOnline* business = RequestBusiness("AcceptInvite");
    if (business == nullptr) return false;
    ONLINE_LOG(2, "AcceptInvite, userId=%u, inviteId=%u, isAccept=%d.\n", inviterUserId, inviteId, int(accept));
    const std::string inviter = Text(inviterUserId);
    const auto type = zbmeeting::TerminalType(m_terminalType.load());
    HRESULT hr = 0;
    if (accept) {
        hr = business->AcceptInvite(inviter.c_str(), inviteId, m_serializer->FormatAcceptInviteMsg(type).c_str());
    } else {
        {
            WBASELIB::WAutoLock lock(&m_stateLock);
            m_incomingInvites.erase({inviteId, inviterUserId});
        }
        hr = business->RejectInvite(inviter.c_str(), inviteId,
                                    m_serializer->FormatRejectInviteMsg(type, kRejectDeclined).c_str());
    }
    if (hr < 0) {
        ONLINE_LOG(2, "AcceptInvite failed, ret(0x%x).\n", unsigned(hr));
        return false;
    }
    return true;
}

bool UserOnlineImp::RejectAllInvite(RejectInvitationReason reason, const std::vector<uint32_t>& keepInviteIds) {
    ONLINE_LOG(2, "RejectAllInvite, reason=0x%x, exclude_size=%u.\n", unsigned(reason), unsigned(keepInviteIds.size()));
    avcore::IZbpOnline* business = RequestBusiness("RejectAllInvite");
    if (business == nullptr) return false;
    const std::string message =
        m_serializer->FormatRejectInviteMsg(zbmeeting::TerminalType(m_terminalType.load()), reason);
    std::set<std::pair<uint32_t, uint32_t>> invites;
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        invites.swap(m_incomingInvites);
    }
    // Added as 32 bits: any reason the caller passes is reported, wrapping rather than overflowing.
    const int32_t reported = int32_t(uint32_t(reason) + uint32_t(kRejectAllReasonBase));
    std::string rejected;
    for (const auto& [id, inviter] : invites) {
        if (std::find(keepInviteIds.begin(), keepInviteIds.end(), id) != keepInviteIds.end()) continue;
        business->RejectInvite(Text(inviter).c_str(), id, message.c_str());
        const uint32_t inviteId = id;
        const uint32_t from = inviter;
        m_listeners.Dispatch(
            [&](IUserOnlineNotify* l) { l->OnAbandonInvite(from, inviteId, reported); });
        rejected += Text(id) + ", ";
    }
    if (!rejected.empty()) ONLINE_LOG(2, "Reject invite IDs=%s.\n", rejected.c_str());
    return true;
}

}  // namespace onlinemanager
