#include "tests/peers/filetransfer/SessionFileServer.h"

#include <chrono>

namespace zmpeer {

SessionFileServer::SessionFileServer(SessionStack& stack)
    : m_endpoint(stack, [this](const SessionEvent& e) { OnEvent(e); }) {
    m_server.SetTransport(
        [this](uint16_t s, const std::string& bytes) { return m_endpoint.Send(s, bytes) != E_PENDING; },
        [this](uint16_t s) { m_endpoint.Close(s); });
}

SessionFileServer::~SessionFileServer() { Stop(); }

bool SessionFileServer::Start() {
    if (!m_endpoint.Start(kAppId, 0)) return false;
    m_pump = std::thread([this] { Run(); });
    return true;
}

void SessionFileServer::Stop() {
    if (m_pump.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        m_pump.join();
    }
    m_endpoint.Stop();
}

std::string SessionFileServer::AddrLink(uint16_t port) const {
    return "TCP:127.0.0.1:" + std::to_string(port ? port : TcpPort());
}

void SessionFileServer::OnEvent(const SessionEvent& e) {
    m_server.Handle(e.code, e.session, e.data);
    if (e.code == SESSION_EVENT_CLOSED) m_endpoint.Close(e.session);
    Kick();
}

void SessionFileServer::Kick() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_kicked = true;
    }
    m_cond.notify_all();
}

void SessionFileServer::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stop) return;
        }
        if (m_server.Pump()) continue;
        // Nothing to send, or no room: an event (a request, a seek, send-ready) kicks the
        // pump; the bound only covers changes made by the test (Unstall).
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop || m_kicked; });
        m_kicked = false;
    }
}

}  // namespace zmpeer
