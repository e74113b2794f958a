#include "ZODudu/wmultiavmp/zbp_port/OnlineBusinessImpl.h"

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpJsonWrite.h"

namespace zbp_port {

using avcore::IZbpOnlineListener;

namespace {

constexpr int kIdChannel = 0;

enum : int {
    kRefreshUsers = 12002,
    kRefreshAppId = 12004,
    kSetCustomState = 12006,
    kRefreshCompany = 12119,
    kUsersAnswer = 12001,
    kAppIdAnswer = 12003,
    kCustomStateAnswer = 12005,
    kCompanyAnswer = 12120,
    kTerminalState = 12123,
    kInvite = 14000,
    kInviteAnswer = 14001,
    kInviteIncome = 14002,
    kInviteReply = 14003,
    kInviteWithdrawn = 14004,
    kInviteCancel = 14006,
    kInviteCancelRep = 14007,
    kInviteClosed = 14008,
    kInviteClosedRep = 14009,
};

// "callee_info": one {"user_id"} per invitee, then one {"alias_name", "alias_value"} per alias.
// Each invitee is also handed to onUser.
template <typename OnUser>
void AddCallees(rapidjson::Document& doc, const avcore::ZbpStringList& userIds, const avcore::ZbpAliasList& aliases,
                OnUser&& onUser) {
    auto& alloc = doc.GetAllocator();
    rapidjson::Value callees(rapidjson::kArrayType);
    for (const WBASELIB::TStringBase<char>& user : userIds) {
        rapidjson::Value callee(rapidjson::kObjectType);
        ZbpAddString(callee, "user_id", user, alloc);
        callees.PushBack(callee, alloc);
        onUser(user);
    }
    for (const auto& alias : aliases) {
        rapidjson::Value callee(rapidjson::kObjectType);
        ZbpAddString(callee, "alias_name", alias.first, alloc);
        ZbpAddString(callee, "alias_value", alias.second, alloc);
        callees.PushBack(callee, alloc);
    }
    doc.AddMember("callee_info", callees, alloc);
}

}  // namespace

OnlineBusinessImpl::~OnlineBusinessImpl() {
    WBASELIB::WAutoLock lock(&m_lock);
    m_inInvites.clear();
    m_outInvites.clear();
    m_listeners.Clear();
}

HRESULT OnlineBusinessImpl::AddListener(IZbpOnlineListener* listener) {
    if (listener == nullptr) return E_INVALIDARG;
    WBASELIB::WAutoLock lock(&m_lock);
    m_listeners.Add(listener);
    return S_OK;
}

HRESULT OnlineBusinessImpl::RemoveListener(IZbpOnlineListener* listener) {
    if (listener == nullptr) return E_INVALIDARG;
    WBASELIB::WAutoLock lock(&m_lock);
    m_listeners.Remove(listener);
    return S_OK;
}

unsigned int OnlineBusinessImpl::TakeId() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_ids.BeginRequest(kIdChannel);
}

HRESULT OnlineBusinessImpl::SendWithId(const rapidjson::Document& doc, unsigned int seq, unsigned int* out) {
    const HRESULT hr = m_connection != nullptr ? m_connection->SendBusinessCmd(doc) : E_FAIL;
    if (FAILED(hr)) {
        WBASELIB::WAutoLock lock(&m_lock);
        m_ids.FinishRequest(kIdChannel, seq);
        return hr;
    }
    if (out != nullptr) *out = seq;
    return hr;
}

HRESULT OnlineBusinessImpl::RefreshUsersStatus(const avcore::ZbpStringList& userIds, unsigned int* seq) {
    if (userIds.IsEmpty()) return 1;
    const unsigned int id = TakeId();
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "PS", kRefreshUsers);
    ZbpAddStringArray(doc, "user_ids", userIds, doc.GetAllocator());
    ZbpAddUint(doc, "seq_id", id, doc.GetAllocator());
    return SendWithId(doc, id, seq);
}

HRESULT OnlineBusinessImpl::SendRefresh(const char* business, int cmd, unsigned int* seq) {
    const unsigned int id = TakeId();
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, business, cmd);
    ZbpAddUint(doc, "seq_id", id, doc.GetAllocator());
    return SendWithId(doc, id, seq);
}

HRESULT OnlineBusinessImpl::RefreshCompanyUsrsStatus(unsigned int* seq) { return SendRefresh("PS", kRefreshCompany, seq); }

HRESULT OnlineBusinessImpl::RefreshAppIdUsrsStatus(unsigned int* seq) { return SendRefresh("PS", kRefreshAppId, seq); }

HRESULT OnlineBusinessImpl::SetCustomState(const char* state) {
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "PS", kSetCustomState);
    ZbpAddString(doc, "custom_state", state, doc.GetAllocator());
    return m_connection != nullptr ? m_connection->SendBusinessCmd(doc) : E_FAIL;
}

HRESULT OnlineBusinessImpl::InviteUsers(const avcore::ZbpStringList& userIds, const avcore::ZbpAliasList& aliases,
                                        const char* groupId, const char* extendInfo, unsigned int* inviteId) {
    const unsigned int id = TakeId();
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "GS", kInvite);
    auto& alloc = doc.GetAllocator();
    ZbpAddUint(doc, "seq_id", id, alloc);
    ZbpAddString(doc, "group_id", groupId, alloc);
    {
        WBASELIB::WAutoLock lock(&m_lock);
        OutInvite& invite = m_outInvites[id];
        invite = OutInvite{};
        invite.groupId = groupId != nullptr ? groupId : "";
        AddCallees(doc, userIds, aliases,
                   [&](const WBASELIB::TStringBase<char>& user) { invite.waiting.emplace(user.View()); });
    }
    ZbpAddString(doc, "extend_info", extendInfo, alloc);
    const HRESULT hr = SendWithId(doc, id, inviteId);
    if (FAILED(hr)) {
        WBASELIB::WAutoLock lock(&m_lock);
        m_outInvites.erase(id);
    }
    return hr;
}

HRESULT OnlineBusinessImpl::CancelInvite(const avcore::ZbpStringList& userIds, const avcore::ZbpAliasList& aliases,
                                         unsigned int inviteId) {
    std::string groupId;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        const auto it = m_outInvites.find(inviteId);
        if (it != m_outInvites.end()) groupId = it->second.groupId;
    }
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "GS", kInviteCancel);
    auto& alloc = doc.GetAllocator();
    ZbpAddUint(doc, "seq_id", inviteId, alloc);
    ZbpAddString(doc, "group_id", groupId.c_str(), alloc);
    AddCallees(doc, userIds, aliases, [](const WBASELIB::TStringBase<char>&) {});
    return m_connection != nullptr ? m_connection->SendBusinessCmd(doc) : E_FAIL;
}

HRESULT OnlineBusinessImpl::AcceptInvite(const char* inviterUserId, unsigned int inviteId, const char* extendInfo) {
    return AnswerInvite(inviterUserId, inviteId, extendInfo, 0);
}

HRESULT OnlineBusinessImpl::RejectInvite(const char* inviterUserId, unsigned int inviteId, const char* extendInfo) {
    return AnswerInvite(inviterUserId, inviteId, extendInfo, 1);
}

HRESULT OnlineBusinessImpl::AnswerInvite(const char* inviterUserId, unsigned int inviteId, const char* extendInfo,
                                         int operate) {
    const std::string groupId = EraseInInvite(inviteId);
    if (groupId.empty()) {
        const char* inviter = inviterUserId != nullptr ? inviterUserId : "";
        if (operate == 0)
            AVMP_LOG(2, "acceptinvite not found gropuid  userid:%s, inviteid:%d", inviter, int(inviteId));
        else
            AVMP_LOG(2, "rejecttinvite not found gropuid  userid:%s, inviteid:%d", inviter, int(inviteId));
    }
    rapidjson::Document doc;
    ZbpCpProtocol::CpCmdInit(&doc, "GS", kInviteReply);
    auto& alloc = doc.GetAllocator();
    ZbpAddUint(doc, "seq_id", inviteId, alloc);
    ZbpAddString(doc, "user_id", inviterUserId, alloc);
    ZbpAddString(doc, "group_id", groupId.c_str(), alloc);
    ZbpAddInt(doc, "operate", operate, alloc);
    ZbpAddString(doc, "extend_info", extendInfo, alloc);
    return m_connection != nullptr ? m_connection->SendBusinessCmd(doc) : E_FAIL;
}

std::string OnlineBusinessImpl::EraseInInvite(uint32_t inviteId) {
    WBASELIB::WAutoLock lock(&m_lock);
    for (auto it = m_inInvites.begin(); it != m_inInvites.end(); ++it) {
        if (it->inviteId != inviteId) continue;
        std::string groupId = std::move(it->groupId);
        m_inInvites.erase(it);
        return groupId;
    }
    return std::string();
}

bool OnlineBusinessImpl::ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) {
    if (business == nullptr) return false;
    switch (id) {
    case kUsersAnswer:
    case kAppIdAnswer:
    case kCustomStateAnswer:
    case kCompanyAnswer:
        OnStatusAnswer(id, doc);
        return true;
    case kTerminalState:
        OnTerminalState(doc);
        return true;
    case kInviteAnswer:
        OnInviteAnswer(doc);
        return true;
    case kInviteIncome:
        OnInviteIncome(doc);
        return true;
    case kInviteWithdrawn:
    case kInviteClosed: {
        const unsigned int seq = ZbpCpProtocol::CpCmdGetSeqId(doc);
        const char* inviter = ZbpCpProtocol::CpCmdGetString(doc, "user_id");
        EraseInInvite(seq);
        const auto reason = id == kInviteWithdrawn ? avcore::ZBP_INVITE_CANCEL_WITHDRAWN : avcore::ZBP_INVITE_CANCEL_CLOSED;
        WBASELIB::WAutoLock lock(&m_lock);
        m_listeners.ForEach([&](IZbpOnlineListener* l) { l->OnInviteCanceled(inviter, seq, reason); });
        return true;
    }
    case kInviteCancelRep:
    case kInviteClosedRep:
        return true;
    default:
        return false;
    }
}

void OnlineBusinessImpl::OnStatusAnswer(int id, const rapidjson::Document& doc) {
    const unsigned int seq = ZbpCpProtocol::CpCmdGetSeqId(doc);
    WBASELIB::Vector<avcore::ZbpUserInfo> users;
    if (id == kCompanyAnswer)
        ZbpCpProtocol::CpCmdParseFriendListStatus(doc, &users);
    else
        ZbpCpProtocol::CpCmdParseUserStatus(doc, &users);
    const int result = ZbpCpProtocol::CpCmdGetResultCode(doc);
    avcore::ZbpPortErrCode err = avcore::ZBP_PORT_OK;
    if (result != 0) {
        err = avcore::ZBP_PORT_REFRESH_FAIL;
        if (id == kCompanyAnswer)
            AVMP_LOG(2, "refresh company online fail result code:%d", result);
        else
            AVMP_LOG(2, "refresh online fail result code:%d", result);
    }
    int totalPages = 1;
    int curPage = 0;
    const rapidjson::Value* page = ZbpCpProtocol::CpCmdFind(doc, "page_info");
    if (page != nullptr && page->IsObject()) {
        totalPages = ZbpCpProtocol::CpCmdGetInt(*page, "total_pages", 1);
        curPage = ZbpCpProtocol::CpCmdGetInt(*page, "cur_page", 1);
    }
    WBASELIB::WAutoLock lock(&m_lock);
    m_listeners.ForEach(
        [&](IZbpOnlineListener* l) { l->OnRefreshUserStatusFinished(err, seq, users, totalPages, curPage); });
}

void OnlineBusinessImpl::OnTerminalState(const rapidjson::Document& doc) {
    const char* userId = ZbpCpProtocol::CpCmdGetString(doc, "user_id");
    const int operation = ZbpCpProtocol::CpCmdGetInt(doc, "operation", -1);
    const char* mutexType = ZbpCpProtocol::CpCmdGetString(doc, "mutex_type");
    if (userId == nullptr || mutexType == nullptr || operation < 0 || operation > 2) return;
    avcore::ZbpUserTerminalInfo info;
    info.mutex_type = mutexType;
    info.status = operation == 0 ? 0 : 1;
    info.custom_state = ZbpCpProtocol::CpCmdGetString(doc, "custom_state");
    info.extend_info = ZbpCpProtocol::CpCmdGetString(doc, "extend_info");
    WBASELIB::WAutoLock lock(&m_lock);
    m_listeners.ForEach([&](IZbpOnlineListener* l) { l->OnUserTerminalStateChanged(userId, info); });
}

void OnlineBusinessImpl::OnInviteAnswer(const rapidjson::Document& doc) {
    const unsigned int seq = ZbpCpProtocol::CpCmdGetSeqId(doc);
    const char* userId = ZbpCpProtocol::CpCmdGetString(doc, "user_id");
    const int result = ZbpCpProtocol::CpCmdGetResultCode(doc);
    const char* extendInfo = ZbpCpProtocol::CpCmdGetString(doc, "extend_info");
    WBASELIB::WAutoLock lock(&m_lock);
    const auto it = m_outInvites.find(seq);
    if (it != m_outInvites.end() && userId != nullptr) it->second.waiting.erase(userId);
    if (result == 0) {
        m_listeners.ForEach([&](IZbpOnlineListener* l) { l->OnInviteAccepted(userId, seq, extendInfo); });
    } else {
        const auto reason = result == 1 ? avcore::ZBP_INVITE_REJECT_REFUSED : avcore::ZBP_INVITE_REJECT_FAILED;
        m_listeners.ForEach([&](IZbpOnlineListener* l) { l->OnInviteRejected(userId, seq, reason, extendInfo); });
    }
}

void OnlineBusinessImpl::OnInviteIncome(const rapidjson::Document& doc) {
    const unsigned int seq = ZbpCpProtocol::CpCmdGetSeqId(doc);
    const char* inviter = ZbpCpProtocol::CpCmdGetString(doc, "user_id");
    const char* groupId = ZbpCpProtocol::CpCmdGetString(doc, "group_id");
    const char* extendInfo = ZbpCpProtocol::CpCmdGetString(doc, "extend_info");
    const std::string inviterText = inviter != nullptr ? inviter : "";
    const std::string groupText = groupId != nullptr ? groupId : "";
    WBASELIB::WAutoLock lock(&m_lock);
    bool known = false;
    for (InInvite& invite : m_inInvites) {
        if (invite.inviteId == seq && invite.inviter == inviterText) {
            invite.groupId = groupText;
            known = true;
            break;
        }
    }
    if (!known) m_inInvites.push_back(InInvite{inviterText, seq, groupText, 0});
    m_listeners.ForEach([&](IZbpOnlineListener* l) { l->OnInviteIncome(inviter, seq, groupId, extendInfo); });
}

void OnlineBusinessImpl::On1SecondTimer() {
    WBASELIB::WAutoLock lock(&m_lock);
    for (auto it = m_inInvites.begin(); it != m_inInvites.end(); ++it) {
        if (++it->ticks <= kInviteTicks) continue;
        const InInvite expired = *it;
        m_inInvites.erase(it);
        m_listeners.ForEach([&](IZbpOnlineListener* l) {
            l->OnInviteCanceled(expired.inviter.c_str(), expired.inviteId, avcore::ZBP_INVITE_CANCEL_TIMEOUT);
        });
        break;
    }
    for (auto it = m_outInvites.begin(); it != m_outInvites.end(); ++it) {
        if (++it->second.ticks <= kInviteTicks) continue;
        const uint32_t inviteId = it->first;
        const std::set<std::string> waiting = std::move(it->second.waiting);
        m_outInvites.erase(it);
        for (const std::string& user : waiting) {
            m_listeners.ForEach([&](IZbpOnlineListener* l) {
                l->OnInviteRejected(user.c_str(), inviteId, avcore::ZBP_INVITE_REJECT_TIMEOUT, "");
            });
        }
        break;
    }
}

void OnlineBusinessImpl::OnLogouted() {
    WBASELIB::WAutoLock lock(&m_lock);
    m_inInvites.clear();
    m_outInvites.clear();
}

}  // namespace zbp_port
