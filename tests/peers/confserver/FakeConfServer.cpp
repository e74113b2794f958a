#include "tests/peers/confserver/FakeConfServer.h"

#include <tinyxml.h>

#include <cstdlib>

namespace zmpeer {

FakeConfServer::FakeConfServer(ISessionManager2* manager, uint16_t appId) : m_pManager(manager), m_wAppId(appId) {
    m_script[1000] = {
        "<cmd id=\"1100\" ver=\"1.0\"><PlatformType val=\"zmeeting\"/><Version val=\"5.2\"/>"
        "<ConfigCenterAddr val=\"http://127.0.0.1:8000\"/></cmd>"};
    m_script[30000] = {"<cmd id=\"30001\" ver=\"1.0\"><Result val=\"0\"/><LocalNodeID val=\"node-1\"/>"
                       "<LocalUserID val=\"1001\"/></cmd>"};
    m_script[6501] = {
        "<cmd id=\"6601\" ver=\"1.0\"><Result val=\"0\"/></cmd>",
        "<cmd id=\"6602\" ver=\"1.0\"><User><UserID val=\"2002\"/><Right val=\"3\"/><UserLevel val=\"1\"/>"
        "<Name val=\"bob\"/><DisplayName val=\"Bob\"/><Role val=\"attendee\"/><DataState val=\"0\"/>"
        "<VNCState val=\"0\"/></User></cmd>",
        "<cmd id=\"6700\" ver=\"1.0\"><SrcUserID val=\"2002\"/><DstUserID val=\"1001\"/>"
        "<msg id=\"6701\"><state val=\"1\"/></msg></cmd>"};
}

FakeConfServer::~FakeConfServer() { Stop(); }

bool FakeConfServer::Start() {
    if (m_bStarted) return true;
    if (!m_pManager || !m_codec.Init(m_pManager, 1)) return false;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &FakeConfServer::OnNotify;
    notify.nMsgID = 1;
    notify.dwUserData = reinterpret_cast<uintptr_t>(this);
    if (FAILED(m_pManager->RegisterApplication(m_wAppId, &notify, 0))) return false;
    m_bStop = false;
    m_thread = std::thread([this] { ThreadMain(); });
    m_bStarted = true;
    return true;
}

void FakeConfServer::Stop() {
    if (!m_bStarted) return;
    m_pManager->UnRegisterApplication(m_wAppId);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_bStarted = false;
}

void FakeConfServer::SetReplies(uint16_t request, std::vector<std::string> replies) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script[request] = std::move(replies);
}

void FakeConfServer::SetReplyFunction(ReplyFn reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = std::move(reply);
}

std::vector<FakeConfServer::Request> FakeConfServer::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<uint16_t> FakeConfServer::Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint16_t> ids;
    for (const Request& r : m_requests) ids.push_back(r.id);
    return ids;
}

std::vector<uint16_t> FakeConfServer::Sessions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions;
}

std::vector<uint16_t> FakeConfServer::Closed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

int FakeConfServer::OnNotify(uint32_t, uint64_t, int64_t source, uint32_t, uint64_t userData) {
    auto* self = reinterpret_cast<FakeConfServer*>(static_cast<uintptr_t>(userData));
    // Signalled under the lock: once Stop has taken the lock no call is still inside, so the
    // server may be destroyed as soon as Stop returns and its session manager stopped.
    std::lock_guard<std::mutex> lock(self->m_mutex);
    if (self->m_bStop) return 0;
    self->m_pending.push_back(static_cast<uint16_t>(source));
    self->m_wake.notify_one();
    return 1;
}

void FakeConfServer::ThreadMain() {
    for (;;) {
        uint16_t session = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStop || !m_pending.empty(); });
            if (m_bStop) return;
            session = m_pending.front();
            m_pending.pop_front();
        }
        Drain(session);
    }
}

void FakeConfServer::Drain(uint16_t session) {
    while (SESSION_EVENT2* e = m_pManager->GetEvent(session)) {
        if (e->nEvent == SESSION_EVENT_ACCEPTED) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sessions.push_back(e->wSessionID);
        } else if (e->nEvent == SESSION_EVENT_DATA) {
            Answer(e->wSessionID, e->pData, e->dwDataLen);
        } else if (e->nEvent == SESSION_EVENT_CLOSED) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed.push_back(e->wSessionID);
        }
        m_pManager->FreeEvent(session, e);
    }
}

void FakeConfServer::Answer(uint16_t session, const unsigned char* data, uint32_t length) {
    TiXmlElement request("cmd");
    Request got;
    got.session = session;
    if (m_codec.DecodeCmd(data, length, request)) {
        if (const char* text = request.Attribute("id")) got.id = static_cast<uint16_t>(std::atoi(text));
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        request.Accept(&printer);
        got.text = printer.CStr();
    }
    const uint16_t id = got.id;
    std::vector<std::string> replies;
    ReplyFn reply;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(got);
        reply = m_reply;
        auto it = m_script.find(id);
        if (!reply && it != m_script.end()) replies = it->second;
    }
    if (reply) replies = reply(got);
    for (const std::string& text : replies) {
        if (text == kCloseSession) {
            m_pManager->CloseSession(session);
            return;
        }
        Push(session, text);
    }
}

bool FakeConfServer::Push(uint16_t session, const std::string& text) {
    if (text == kCloseSession) return SUCCEEDED(m_pManager->CloseSession(session));
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    TiXmlElement* message = doc.RootElement();
    return message != nullptr && SUCCEEDED(m_codec.SendCmd(*message, session));
}

}  // namespace zmpeer
