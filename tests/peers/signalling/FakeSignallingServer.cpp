#include "peers/signalling/FakeSignallingServer.h"

#include <algorithm>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "support/TestSupport.h"

namespace zmpeer {

namespace {

std::string Envelope(const char* business, int id, int result, const std::vector<std::pair<const char*, std::string>>& texts = {}) {
    rapidjson::Document d;
    d.SetObject();
    auto& a = d.GetAllocator();
    d.AddMember("business", rapidjson::StringRef(business), a);
    d.AddMember("id", id, a);
    d.AddMember("result", result, a);
    for (const auto& [name, value] : texts) {
        if (value.empty()) continue;
        d.AddMember(rapidjson::StringRef(name), rapidjson::Value(value.c_str(), a), a);
    }
    rapidjson::StringBuffer b;
    rapidjson::Writer<rapidjson::StringBuffer> w(b);
    d.Accept(w);
    return std::string(b.GetString(), b.GetSize());
}

std::string ToText(const rapidjson::Document& d) {
    rapidjson::StringBuffer b;
    rapidjson::Writer<rapidjson::StringBuffer> w(b);
    d.Accept(w);
    return std::string(b.GetString(), b.GetSize());
}

std::string StringField(const rapidjson::Value& v, const char* name) {
    auto it = v.FindMember(name);
    return it != v.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                       : std::string();
}

// seq_id as the clients send it: an unsigned 32-bit number; false when missing or out of range.
bool SeqField(const rapidjson::Value& v, uint32_t* seq) {
    auto it = v.FindMember("seq_id");
    if (it == v.MemberEnd() || !it->value.IsUint()) return false;
    *seq = it->value.GetUint();
    return true;
}

// The invitation notices: 14002 and 14001 carry "extend_info", 14004 and 14007 do not.
std::string InviteNotice(int id, uint32_t seq, const std::string& user, const char* groupId,
                         const std::optional<int>& result, const char* extendInfo) {
    rapidjson::Document d;
    d.SetObject();
    auto& a = d.GetAllocator();
    d.AddMember("business", "GS", a);
    d.AddMember("id", id, a);
    d.AddMember("seq_id", seq, a);
    if (result) d.AddMember("result", *result, a);
    if (!user.empty()) d.AddMember("user_id", rapidjson::Value(user.c_str(), a), a);
    if (groupId != nullptr) d.AddMember("group_id", rapidjson::Value(groupId, a), a);
    if (extendInfo != nullptr) d.AddMember("extend_info", rapidjson::Value(extendInfo, a), a);
    return ToText(d);
}

// What a client's answer carries in "extend_info", as the meeting client writes it.
const char* const kScriptedAccept = R"({"version":"1.0","method":"AcceptInvite","params":{"terminal":"13"}})";
const char* const kScriptedRefuse = R"({"version":"1.0","method":"RejectInvite","params":{"terminal":"13","mode":17}})";

}  // namespace

FakeSignallingServer::FakeSignallingServer(SessionStack& stack)
    : m_server(stack, [this](const SessionEvent& e) { OnEvent(e); }) {}

FakeSignallingServer::~FakeSignallingServer() { Stop(); }

bool FakeSignallingServer::Start() { return m_server.Start(kAppId, 0); }

void FakeSignallingServer::Stop() { m_server.Stop(); }

void FakeSignallingServer::SetLoginReply(const LoginReply& reply) {
    std::lock_guard<std::mutex> g(m_lock);
    m_login = reply;
}
void FakeSignallingServer::SetLogoutReply(const Reply& reply) {
    std::lock_guard<std::mutex> g(m_lock);
    m_logout = reply;
}
void FakeSignallingServer::SetJoinReply(const Reply& reply) {
    std::lock_guard<std::mutex> g(m_lock);
    m_join = reply;
}
void FakeSignallingServer::SetLeaveReply(const Reply& reply) {
    std::lock_guard<std::mutex> g(m_lock);
    m_leave = reply;
}

void FakeSignallingServer::OnEvent(const SessionEvent& e) {
    if (e.code == SESSION_EVENT_CREATED || e.code == SESSION_EVENT_ACCEPTED) {
        std::lock_guard<std::mutex> g(m_lock);
        if (std::find(m_open.begin(), m_open.end(), e.session) == m_open.end()) m_open.push_back(e.session);
        m_last = e.session;
        return;
    }
    if (e.code == SESSION_EVENT_CLOSED || e.code == SESSION_EVENT_CREATEFAIL) {
        std::lock_guard<std::mutex> g(m_lock);
        m_open.erase(std::remove(m_open.begin(), m_open.end(), e.session), m_open.end());
        SignOut(e.session);
        return;
    }
    if (e.code != SESSION_EVENT_DATA) return;
    Message m;
    m.session = e.session;
    m.text = e.data;
    rapidjson::Document d;
    d.Parse(e.data.data(), e.data.size());
    if (!d.HasParseError() && d.IsObject()) {
        auto b = d.FindMember("business");
        auto i = d.FindMember("id");
        if (b != d.MemberEnd() && b->value.IsString()) m.business = b->value.GetString();
        if (i != d.MemberEnd() && i->value.IsInt64()) m.id = i->value.GetInt64();
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_messages.push_back(m);
        m_last = e.session;
        if (std::find(m_open.begin(), m_open.end(), e.session) == m_open.end()) m_open.push_back(e.session);
    }
    Answer(e.session, m, e.data);
}

void FakeSignallingServer::Answer(uint16_t session, const Message& m, const std::string& text) {
    std::string reply;
    std::vector<std::string> pages;
    std::vector<Outgoing> routed;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m.business == "GS" && m.id == 14000) RouteInvite(session, text, &routed);
        if (m.business == "GS" && m.id == 14003) RouteAnswer(session, text, &routed);
        if (m.business == "GS" && m.id == 14006) RouteCancel(session, text, &routed);
        if (m.business == "BASE" && m.id == 10002) SignOut(session);
        LoginReply login = m_login;
        if (m.business == "BASE" && m.id == 10000) {
            rapidjson::Document d;
            d.Parse(text.data(), text.size());
            const bool object = !d.HasParseError() && d.IsObject();
            if (object && login.result != 0 && login.forcedTakesOver) {
                auto force = d.FindMember("force_login");
                if (force != d.MemberEnd() && force->value.IsInt() && force->value.GetInt() == 1) {
                    login = LoginReply();
                    login.silent = m_login.silent;
                }
            }
            const std::string user = object ? StringField(d, "user_id") : std::string();
            if (!login.silent && login.result == 0 && !user.empty()) m_users[session] = user;
        }
        if (m.business == "BASE" && m.id == 10000 && !login.silent) {
            reply = Envelope("BASE", 10001, login.result,
                             {{"logined_client_guid", login.clientGuid},
                              {"logined_custom_state", login.customState},
                              {"logined_extend_info", login.extendInfo}});
        } else if (m.business == "BASE" && m.id == 10002 && !m_logout.silent) {
            reply = Envelope("BASE", 10003, m_logout.result);
        } else if (m.business == "GS" && m.id == 14100 && !m_join.silent) {
            reply = Envelope("GS", 14101, m_join.result);
        } else if (m.business == "GS" && m.id == 14102 && !m_leave.silent) {
            reply = Envelope("GS", 14103, m_leave.result);
        } else if (m.business == "PS" && m.id == 12119 && m_answerCompany) {
            pages = CompanyPresence(text);
        }
    }
    if (!reply.empty()) m_server.Send(session, reply);
    for (const std::string& page : pages) m_server.Send(session, page);
    for (const Outgoing& o : routed) m_server.Send(o.session, o.text);
}

void FakeSignallingServer::SignOut(uint16_t session) { m_users.erase(session); }

std::vector<uint16_t> FakeSignallingServer::SessionsOf(const std::string& user) const {
    std::vector<uint16_t> out;
    for (const auto& entry : m_users)
        if (entry.second == user) out.push_back(entry.first);
    return out;
}

void FakeSignallingServer::RouteInvite(uint16_t session, const std::string& text, std::vector<Outgoing>* out) {
    auto inviter = m_users.find(session);
    if (inviter == m_users.end()) return;  // not signed in: the service drops it
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    uint32_t seq = 0;
    if (d.HasParseError() || !d.IsObject() || !SeqField(d, &seq)) return;
    auto callees = d.FindMember("callee_info");
    if (callees == d.MemberEnd() || !callees->value.IsArray()) return;
    const std::string groupId = StringField(d, "group_id");
    const std::string extendInfo = StringField(d, "extend_info");
    Invitation& invitation = m_invites[{inviter->second, seq}];
    invitation.groupId = groupId;
    for (const auto& callee : callees->value.GetArray()) {
        if (!callee.IsObject()) continue;
        const std::string user = StringField(callee, "user_id");
        if (user.empty()) continue;
        auto scripted = m_scripted.find(user);
        if (scripted != m_scripted.end()) {
            if (scripted->second == CalleeAnswer::Silent) {
                invitation.waiting.insert(user);
                continue;
            }
            const bool accept = scripted->second == CalleeAnswer::Accept;
            m_answers.push_back({inviter->second, user, seq, accept ? 0 : 1, true});
            out->push_back({session, InviteNotice(14001, seq, user, nullptr, accept ? 0 : 1,
                                                  accept ? kScriptedAccept : kScriptedRefuse)});
            continue;
        }
        const std::vector<uint16_t> sessions = SessionsOf(user);
        if (sessions.empty()) continue;
        invitation.waiting.insert(user);
        for (uint16_t s : sessions)
            out->push_back({s, InviteNotice(14002, seq, inviter->second, groupId.c_str(), std::nullopt,
                                            extendInfo.c_str())});
    }
}

void FakeSignallingServer::RouteAnswer(uint16_t session, const std::string& text, std::vector<Outgoing>* out) {
    auto invitee = m_users.find(session);
    if (invitee == m_users.end()) return;
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    uint32_t seq = 0;
    if (d.HasParseError() || !d.IsObject() || !SeqField(d, &seq)) return;
    auto operate = d.FindMember("operate");
    if (operate == d.MemberEnd() || !operate->value.IsInt()) return;
    auto invitation = m_invites.find({StringField(d, "user_id"), seq});
    if (invitation == m_invites.end() || invitation->second.waiting.erase(invitee->second) == 0) return;
    const std::string extendInfo = StringField(d, "extend_info");
    const int result = operate->value.GetInt() == 0 ? 0 : 1;
    m_answers.push_back({invitation->first.first, invitee->second, seq, result, false});
    for (uint16_t s : SessionsOf(invitation->first.first))
        out->push_back({s, InviteNotice(14001, seq, invitee->second, nullptr, result, extendInfo.c_str())});
}

void FakeSignallingServer::RouteCancel(uint16_t session, const std::string& text, std::vector<Outgoing>* out) {
    auto inviter = m_users.find(session);
    if (inviter == m_users.end()) return;
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    uint32_t seq = 0;
    if (d.HasParseError() || !d.IsObject() || !SeqField(d, &seq)) return;
    out->push_back({session, InviteNotice(14007, seq, "", nullptr, 0, nullptr)});
    auto invitation = m_invites.find({inviter->second, seq});
    auto callees = d.FindMember("callee_info");
    if (invitation == m_invites.end() || callees == d.MemberEnd() || !callees->value.IsArray()) return;
    for (const auto& callee : callees->value.GetArray()) {
        if (!callee.IsObject()) continue;
        const std::string user = StringField(callee, "user_id");
        if (invitation->second.waiting.erase(user) == 0) continue;
        for (uint16_t s : SessionsOf(user))
            out->push_back({s, InviteNotice(14004, seq, inviter->second, nullptr, std::nullopt, nullptr)});
    }
}

std::vector<std::string> FakeSignallingServer::CompanyPresence(const std::string& text) const {
    rapidjson::Document asked;
    asked.Parse(text.data(), text.size());
    uint32_t seq = 0;
    if (asked.HasParseError() || !asked.IsObject() || !SeqField(asked, &seq)) return {};
    // The users in pages that each stay well below a session packet's 65535 bytes (a larger
    // answer could not be sent at all): a page is closed once its users' texts pass the budget.
    constexpr size_t kPageBudget = 32768;
    std::vector<std::vector<std::map<std::pair<std::string, std::string>, std::string>::const_iterator>> pages(1);
    size_t used = 0;
    for (auto it = m_presence.begin(); it != m_presence.end();) {
        const std::string& user = it->first.first;
        if (used >= kPageBudget) {
            pages.emplace_back();
            used = 0;
        }
        for (; it != m_presence.end() && it->first.first == user; ++it) {
            pages.back().push_back(it);
            used += 2 * it->first.first.size() + it->first.second.size() + it->second.size() + 96;
        }
    }
    std::vector<std::string> out;
    for (size_t p = 0; p < pages.size(); ++p) {
        rapidjson::Document d;
        d.SetObject();
        auto& a = d.GetAllocator();
        d.AddMember("business", "PS", a);
        d.AddMember("id", 12120, a);
        d.AddMember("seq_id", seq, a);
        d.AddMember("result", 0, a);
        rapidjson::Value page(rapidjson::kObjectType);
        page.AddMember("total_pages", static_cast<int>(pages.size()), a);
        page.AddMember("cur_page", static_cast<int>(p), a);
        d.AddMember("page_info", page, a);
        rapidjson::Value members(rapidjson::kArrayType);
        for (size_t i = 0; i < pages[p].size();) {
            const std::string& user = pages[p][i]->first.first;
            rapidjson::Value terminals(rapidjson::kArrayType);
            for (; i < pages[p].size() && pages[p][i]->first.first == user; ++i) {
                rapidjson::Value terminal(rapidjson::kObjectType);
                terminal.AddMember("state", 1, a);
                terminal.AddMember("mutex_type", rapidjson::Value(pages[p][i]->first.second.c_str(), a), a);
                terminal.AddMember("custom_state", rapidjson::Value(pages[p][i]->second.c_str(), a), a);
                terminals.PushBack(terminal, a);
            }
            rapidjson::Value member(rapidjson::kObjectType);
            member.AddMember("uid", rapidjson::Value(user.c_str(), a), a);
            member.AddMember("online_info", terminals, a);
            members.PushBack(member, a);
        }
        d.AddMember("member_state_list", members, a);
        out.push_back(ToText(d));
    }
    return out;
}

void FakeSignallingServer::AnswerCompanyRefresh(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    m_answerCompany = on;
}

void FakeSignallingServer::SetUserPresence(const std::string& userId, const std::string& mutexType, bool online,
                                           const std::string& customState) {
    std::lock_guard<std::mutex> g(m_lock);
    if (online)
        m_presence[{userId, mutexType}] = customState;
    else
        m_presence.erase({userId, mutexType});
}

void FakeSignallingServer::SetScriptedCallee(const std::string& userId, CalleeAnswer answer) {
    std::lock_guard<std::mutex> g(m_lock);
    m_scripted[userId] = answer;
}

void FakeSignallingServer::ForgetScriptedCallee(const std::string& userId) {
    std::lock_guard<std::mutex> g(m_lock);
    m_scripted.erase(userId);
}

std::string FakeSignallingServer::UserOf(uint16_t session) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_users.find(session);
    return it != m_users.end() ? it->second : std::string();
}

bool FakeSignallingServer::Push(const std::string& text, uint16_t session) {
    if (session == 0) session = LastSession();
    return session != 0 && m_server.Send(session, text) == S_OK;
}

void FakeSignallingServer::PushAll(const std::string& text) {
    std::vector<uint16_t> open;
    {
        std::lock_guard<std::mutex> g(m_lock);
        open = m_open;
    }
    for (uint16_t s : open) m_server.Send(s, text);
}

void FakeSignallingServer::Drop(uint16_t session) {
    if (session == 0) session = LastSession();
    if (session == 0) return;
    m_server.Close(session);
    std::lock_guard<std::mutex> g(m_lock);
    m_open.erase(std::remove(m_open.begin(), m_open.end(), session), m_open.end());
    SignOut(session);
}

void FakeSignallingServer::DropAll() {
    std::vector<uint16_t> open;
    {
        std::lock_guard<std::mutex> g(m_lock);
        open = m_open;
    }
    for (uint16_t s : open) Drop(s);
}

std::vector<FakeSignallingServer::Message> FakeSignallingServer::Messages() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_messages;
}

std::vector<FakeSignallingServer::Message> FakeSignallingServer::MessagesOf(const std::string& business,
                                                                            int64_t id) const {
    std::vector<Message> out;
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& m : m_messages)
        if (m.business == business && m.id == id) out.push_back(m);
    return out;
}

size_t FakeSignallingServer::Count(const std::string& business, int64_t id) const {
    return MessagesOf(business, id).size();
}

bool FakeSignallingServer::WaitForCount(const std::string& business, int64_t id, size_t n,
                                        std::chrono::milliseconds bound) const {
    return zmtest::WaitUntil([&] { return Count(business, id) >= n; }, bound);
}

std::vector<FakeSignallingServer::InviteAnswer> FakeSignallingServer::Answers() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_answers;
}

void FakeSignallingServer::ClearMessages() {
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.clear();
}

size_t FakeSignallingServer::OpenSessions() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_open.size();
}

bool FakeSignallingServer::WaitForOpenSessions(size_t n, std::chrono::milliseconds bound) const {
    return zmtest::WaitUntil([&] { return OpenSessions() == n; }, bound);
}

uint16_t FakeSignallingServer::LastSession() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_last;
}

}  // namespace zmpeer
