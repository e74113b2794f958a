#include "framecore/sessionmanager/NetTypeUpdate.h"

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionEvent.h"

namespace {
constexpr uint32_t kNetTypeMsg = 204;  // the manager thread's network-type message
constexpr uint32_t kPause = 500;
}  // namespace

bool NetTypeUpdate::Start(const WBASE_NOTIFY& notify, const char* addrlink) {
    Stop();
    m_notify = notify;
    m_addrlink = addrlink ? addrlink : "";
    m_lastCheck = 0;
    m_running.store(true);
    if (!StartThread()) {
        m_running.store(false);
        return false;
    }
    return true;
}

void NetTypeUpdate::Stop() {
    if (IsStarted()) StopThread();
    m_running.store(false);
}

bool NetTypeUpdate::GetLocalIpNettype(uint32_t ip, uint16_t port) {
    if (!ip || !port || !m_lookups.localAddress || !m_lookups.classify) return false;
    uint32_t local = 0;
    if (!m_lookups.localAddress(ip, port, &local)) return false;
    const int type = m_lookups.classify(local);
    zmsession::SessionNotify(m_notify, static_cast<uint16_t>(type), static_cast<int32_t>(kNetTypeMsg));
    return true;
}

uint32_t NetTypeUpdate::ThreadProcEx() {
    if (!m_lookups.firstServer || !m_lookups.firstServer(m_addrlink, &m_serverIp, &m_serverPort)) {
        SetStop();
        m_running.store(false);
        return 0;
    }
    bool first = true;
    while (!IsStopRequested()) {
        const uint64_t now = WBASELIB::GetTickCount64();
        if (first || now - m_lastCheck > m_period) {
            first = false;
            m_lastCheck = now;
            GetLocalIpNettype(m_serverIp, m_serverPort);
        }
        if (WaitForThreadExit(kPause) == WBASELIB::WTHREAD_WAIT_STOP) break;
    }
    SetStop();
    m_running.store(false);
    return 0;
}
