#include "peers/sessionserver/SessionServer.h"

#include <vector>

#include "framecore/framework/MemoryAllocator.h"
#include "framecore/framework/TimerManager.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "framecore/wnetwork/FWNetwork.h"
#include "support/TestSupport.h"

namespace zmpeer {

namespace {
constexpr uint32_t kLoopback = 0x0100007F;
constexpr uint32_t kEventMsg = 300;
}  // namespace

SessionStack::SessionStack() {
    m_net = new CFWNetwork;
    m_net->NonDelegatingAddRef();
    m_ok = m_net->InitNetwork(true, true, 1000, 1000, nullptr);
    m_pool = new CMemoryAllocator;
    m_pool->NonDelegatingAddRef();
    m_ok = m_pool->Init2(128, 0x20000, 16) && m_ok;
    m_pool->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc));
    m_timers = new TimerManager;
    m_timers->NonDelegatingAddRef();
    m_ok = m_timers->StartTimerService() && m_ok;
}

SessionStack::~SessionStack() {
    m_timers->StopThread();
    m_net->ReleaseNetwork();
    m_timers->NonDelegatingRelease();
    m_alloc->Release();
    m_pool->NonDelegatingRelease();
    m_net->NonDelegatingRelease();
}

IWNetwork* SessionStack::Net() const { return static_cast<IWNetwork*>(m_net); }
IZbTimerManager* SessionStack::Timers() const { return static_cast<IZbTimerManager*>(m_timers); }

SessionEndpoint::SessionEndpoint(SessionStack& stack, Handler handler, Delivery delivery)
    : m_stack(stack),
      m_handler(std::move(handler)),
      m_delivery(delivery),
      m_factory(new CWSessionFactory),
      m_manager(new CWSessionManager(m_factory.get())) {}

SessionEndpoint::~SessionEndpoint() { Stop(); }

bool SessionEndpoint::Start(bool server) {
    if (m_started) return true;
    if (!m_stack.Ok()) return false;
    m_stopping.store(false);
    StartThread();
    GetThreadMsgNotify(m_notify, kEventMsg);
    if (m_delivery == Delivery::NotifyingThread) {
        m_notify.pCallback = &SessionEndpoint::NotifiedOnLayerThread;
        m_notify.dwUserData = reinterpret_cast<uint64_t>(this);
    }
    if (FAILED(m_manager->StartWithParts(m_stack.Net(), m_stack.Alloc(), m_stack.Timers(), server))) {
        StopThread();
        return false;
    }
    m_started = true;
    return true;
}

void SessionEndpoint::Stop() {
    if (!m_started) return;
    // The event thread ends first: the manager's Stop frees the event records that thread
    // takes and frees. Notifications after this point find the thread gone and are dropped
    // (handed out on the layer's threads: dropped from here on; drains already running end
    // with the manager's threads).
    m_stopping.store(true);
    StopThread();
    m_manager->Stop();
    m_started = false;
}

uint16_t SessionEndpoint::Connect(const std::string& addrlink, SESSIONTYPE type, uint16_t appId) {
    const uint16_t id = m_manager->CreateSession(addrlink.c_str(), type, appId, &m_notify);
    if (id) {
        std::lock_guard<std::mutex> g(m_sessionsLock);
        m_sessions.emplace(id, DrainMark{});
    }
    return id;
}

HRESULT SessionEndpoint::Send(uint16_t session, const std::string& bytes) {
    return m_manager->Send(session, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                           static_cast<uint32_t>(bytes.size()));
}

void SessionEndpoint::Close(uint16_t session) { m_manager->CloseSession(session); }

int SessionEndpoint::NotifiedOnLayerThread(uint32_t, uint64_t, int64_t source, uint32_t, uint64_t userData) {
    auto* self = reinterpret_cast<SessionEndpoint*>(userData);
    if (!self->m_stopping.load()) self->Drain(static_cast<uint16_t>(source));
    return 1;
}

void SessionEndpoint::Drain(uint16_t id) {
    {
        std::lock_guard<std::mutex> g(m_sessionsLock);
        DrainMark& mark = m_sessions[id];
        if (mark.running) {
            // Also the handler's own call coming back here (its Send announced send-ready).
            mark.again = true;
            return;
        }
        mark.running = true;
    }
    for (;;) {
        while (SESSION_EVENT2* e = m_manager->GetEvent(id)) {
            SessionEvent ev;
            ev.code = e->nEvent;
            ev.session = e->wSessionID;
            if (e->pData && e->dwDataLen) ev.data.assign(reinterpret_cast<const char*>(e->pData), e->dwDataLen);
            m_manager->FreeEvent(id, e);
            if (m_handler) m_handler(ev);
        }
        // Events announced while this drain ran may have been queued after its last look.
        std::lock_guard<std::mutex> g(m_sessionsLock);
        DrainMark& mark = m_sessions[id];
        if (!mark.again) {
            mark.running = false;
            return;
        }
        mark.again = false;
    }
}

void SessionEndpoint::DrainAll() {
    std::vector<uint16_t> ids;
    {
        std::lock_guard<std::mutex> g(m_sessionsLock);
        for (const auto& entry : m_sessions) ids.push_back(entry.first);
    }
    for (uint16_t id : ids) Drain(id);
}

uint32_t SessionEndpoint::ThreadProcEx() {
    // A notification this thread's full queue could not take is lost while its events stay
    // queued, and a session whose queue stays full reads nothing more from its peer, not even
    // a heartbeat: every session is drained on idle passes and, while notifications keep
    // coming, after every kFullPassEvery of them.
    constexpr int kFullPassEvery = 256;
    int sinceFullPass = 0;
    for (;;) {
        WBASE_MSG msg{};
        uint32_t r = WaitForThreadMsg(100, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) return 0;
        if (r == WBASELIB::WTHREAD_WAIT_MSG && msg.nMsgID == kEventMsg) {
            // One notification may stand for several events: drain the queue.
            Drain(static_cast<uint16_t>(msg.lParam));
            if (++sinceFullPass < kFullPassEvery) continue;
        } else if (r != WBASELIB::WTHREAD_WAIT_TIMEOUT) {
            continue;
        }
        sinceFullPass = 0;
        DrainAll();
    }
}

bool SessionServer::Start(uint16_t appId, uint8_t securityType) {
    if (!SessionEndpoint::Start(true)) return false;
    if (FAILED(Manager().RegisterApplication(appId, EventNotify(), securityType))) return false;
    for (int attempt = 0; attempt < 20 && (m_tcpPort == 0 || m_udpPort == 0); ++attempt) {
        if (m_tcpPort == 0) {
            uint16_t p = zmtest::FreeTcpPort();
            if (Manager().AddTcpListen2(kLoopback, p, false) != 0) m_tcpPort = p;
        }
        if (m_udpPort == 0) {
            uint16_t p = zmtest::FreeUdpPort();
            if (Manager().AddUdpListen2(kLoopback, p, false) != 0) m_udpPort = p;
        }
    }
    return m_tcpPort != 0 && m_udpPort != 0;
}

std::string SessionServer::AddrLink(const std::string& proto) const {
    return proto + ":127.0.0.1:" + std::to_string(proto == "TCP" ? m_tcpPort : m_udpPort);
}

}  // namespace zmpeer
