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
    Answer(e.session, m);
}

void FakeSignallingServer::Answer(uint16_t session, const Message& m) {
    std::string reply;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m.business == "BASE" && m.id == 10000 && !m_login.silent) {
            reply = Envelope("BASE", 10001, m_login.result,
                             {{"logined_client_guid", m_login.clientGuid},
                              {"logined_custom_state", m_login.customState},
                              {"logined_extend_info", m_login.extendInfo}});
        } else if (m.business == "BASE" && m.id == 10002 && !m_logout.silent) {
            reply = Envelope("BASE", 10003, m_logout.result);
        } else if (m.business == "GS" && m.id == 14100 && !m_join.silent) {
            reply = Envelope("GS", 14101, m_join.result);
        } else if (m.business == "GS" && m.id == 14102 && !m_leave.silent) {
            reply = Envelope("GS", 14103, m_leave.result);
        }
    }
    if (!reply.empty()) m_server.Send(session, reply);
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
