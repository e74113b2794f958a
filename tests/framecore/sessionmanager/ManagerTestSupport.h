// Test helpers of the session manager suites: a scripted session object (what the manager
// routes to, without the transport logic of a real session), its factory, the real socket
// layer and buffer pool, and a counting notify.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/framework/MemoryAllocator.h"
#include "framecore/sessionmanager/ManagedSession.h"
#include "framecore/sessionmanager/SessionGlobalConfig.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/FWNetwork.h"

namespace zmtest {

// Records what the manager asks of it. Accepted TCP sessions bind their socket to the
// session id as a real one does, so later bytes come to it.
class FakeSession : public IManagedSession {
public:
    struct Accepted {
        uint16_t peerId = 0;
        uint8_t version = 0, type = 0, security = 0;
        bool tcp = false;
        uint32_t sock = 0;
        uint16_t appId = 0;
    };

    std::atomic<bool> createResult{true};
    std::atomic<bool> preCloseResult{true};
    std::atomic<int> udpPackets{0};
    std::atomic<int> tcpPackets{0};
    std::atomic<int> closes{0};
    std::atomic<int> sends{0};
    Accepted accepted;
    // Bytes of every routed datagram or segment.
    std::vector<std::string> FirstBytes() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_firstBytes;
    }

    void SetSessionID(uint16_t id) override { m_id = id; }
    uint16_t GetSessionID() const override { return m_id; }
    void KcpSetNotify(const WBASE_NOTIFY&) override {}
    bool Init(CGlobalConfig* config, CSessionEventQueue* queue, const WBASE_NOTIFY&, const WBASE_NOTIFY&,
              const WBASE_NOTIFY&) override {
        m_config = config;
        m_queue = queue;
        return config && queue;
    }
    bool Create(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY* notify, uint32_t, bool) override {
        if (notify) m_notify = *notify;
        m_appClosed = false;
        return createResult.load();
    }
    bool Accept(uint16_t peerId, uint8_t version, uint8_t type, uint8_t security, WBASE_NOTIFY* notify, bool tcp,
                uint32_t sock, uint32_t, uint16_t, uint32_t, uint16_t, uint16_t appId) override {
        accepted = Accepted{peerId, version, type, security, tcp, sock, appId};
        if (notify) m_notify = *notify;
        m_appClosed = false;
        if (tcp) {
            m_tcpSock = sock;
            m_config->GetNetwork()->TCP_SetUserData(sock, m_id);
        }
        return true;
    }
    void OnTcpRecvComplete(uint32_t, WNET_EVENT* e, bool* free) override {
        *free = true;
        Record(e);
        ++tcpPackets;
    }
    void OnTcpClosed(uint32_t) override {}
    void OnTcpSendComplete() override {}
    void OnUdpRecvComplete(uint32_t, WNET_EVENT* e, bool* free) override {
        *free = true;
        // Recorded before counted: a test that waits for the count then reads the bytes.
        Record(e);
        ++udpPackets;
    }
    void OnUdpSockClosed(uint32_t) override {}
    bool OnTimer(uint32_t) override { return !m_appClosed; }
    bool PreClose() override {
        m_appClosed = true;
        return preCloseResult.load();
    }
    void ForceClose() override {}
    // Closes the connection it was given, as a real session does.
    void Close() override {
        ++closes;
        if (m_tcpSock && m_config && m_config->GetNetwork()) m_config->GetNetwork()->TCP_Close(m_tcpSock);
        m_tcpSock = 0;
        m_id = 0;  // a reset object has no id
    }
    bool IsApplicationClosed() const override { return m_appClosed; }
    uint32_t GetTcpSocket() const override { return m_tcpSock; }
    HRESULT Send(const uint8_t*, uint32_t) override {
        ++sends;
        return S_OK;
    }
    void KcpUpdate() override {}
    HRESULT SetSessionTimeout(uint32_t) override { return S_OK; }
    HRESULT SetSessionParam(int32_t, const char*, int32_t) override { return S_OK; }
    HRESULT GetSessionParam(int32_t, char*, int32_t*) override { return S_OK; }
    HRESULT GetSessionInfo(SESSIONINFO* info) override {
        info->dwState = SESSION_STATE_CREATED;
        return S_OK;
    }
    HRESULT SetSessionNotify(WBASE_NOTIFY* notify) override {
        if (notify) m_notify = *notify;
        return S_OK;
    }
    HRESULT SetUserData(uint64_t a, uint64_t b) override {
        m_user1 = a;
        m_user2 = b;
        return S_OK;
    }
    HRESULT GetUserData(uint64_t* a, uint64_t* b) override {
        *a = m_user1;
        *b = m_user2;
        return S_OK;
    }
    bool NotifyExternal(int32_t event) override { return Post(static_cast<uint32_t>(event)); }

    // Queues an event as a real session does.
    bool Post(uint32_t code) {
        if (m_appClosed) return true;
        SESSION_EVENT2* e = m_config->AllocEvent();
        if (!e) return false;
        e->nEvent = code;
        e->wSessionID = m_id;
        uint32_t n = 0;
        if (!m_queue->Push(e, &n)) {
            m_config->FreeEvent(e);
            return false;
        }
        return zmsession::SessionNotify(m_notify, m_id, static_cast<int32_t>(code));
    }

private:
    void Record(const WNET_EVENT* e) {
        std::lock_guard<std::mutex> g(m_lock);
        m_firstBytes.emplace_back(reinterpret_cast<const char*>(e->pData), e->nDataLen);
    }

    std::mutex m_lock;
    std::vector<std::string> m_firstBytes;

    std::atomic<uint16_t> m_id{0};  // read by the test while the manager's threads reset it
    CGlobalConfig* m_config = nullptr;
    CSessionEventQueue* m_queue = nullptr;
    WBASE_NOTIFY m_notify{};
    std::atomic<bool> m_appClosed{false};
    uint32_t m_tcpSock = 0;
    uint64_t m_user1 = 0, m_user2 = 0;
};

class FakeSessionFactory : public ISessionFactory {
public:
    IManagedSession* NewSession() override {
        auto* s = new FakeSession;
        std::lock_guard<std::mutex> g(m_lock);
        m_made.push_back(s);
        return s;
    }
    // The object that carries the id now (null when none).
    FakeSession* ById(uint16_t id) {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto* s : m_made)
            if (s->GetSessionID() == id) return s;
        return nullptr;
    }
    size_t Made() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_made.size();
    }

private:
    std::mutex m_lock;
    std::vector<FakeSession*> m_made;  // owned by the manager
};

// Counts deliveries of a notify: (event, source) of the last one.
struct NotifyCounter {
    std::atomic<int> count{0};
    std::atomic<uint64_t> lastEvent{0};
    std::atomic<int64_t> lastSource{0};

    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &NotifyCounter::Callback;
        n.nMsgID = 1;
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        return n;
    }
    static int Callback(uint32_t, uint64_t event, int64_t source, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<NotifyCounter*>(user);
        self->lastEvent = event;
        self->lastSource = source;
        ++self->count;
        return 1;
    }
};

// The real socket layer and buffer pool, started once per fixture.
class NetworkAndPool {
public:
    NetworkAndPool() {
        net = new CFWNetwork;
        net->NonDelegatingAddRef();
        ok = net->InitNetwork(true, true, 200, 200, nullptr);
        pool = new CMemoryAllocator;
        pool->NonDelegatingAddRef();
        pool->Init2(128, 0x20000, 2);
        pool->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&alloc));
    }
    ~NetworkAndPool() {
        alloc->Release();
        pool->NonDelegatingRelease();
        net->ReleaseNetwork();
        net->NonDelegatingRelease();
    }
    IWNetwork* Net() { return static_cast<IWNetwork*>(net); }

    bool ok = false;
    CFWNetwork* net = nullptr;
    CMemoryAllocator* pool = nullptr;
    IMemoryAllocator* alloc = nullptr;
};

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network byte order

inline std::string Be16(uint16_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; }

// A session request as a peer sends it: size, dst 0, type 1 version 3, offered types.
inline std::string SessionRequest(uint16_t appId, uint16_t srcId, uint8_t type, const std::string& offered,
                                  int sizeOverride = -1) {
    std::string p = Be16(uint16_t(sizeOverride >= 0 ? sizeOverride : 10 + offered.size())) + Be16(0);
    p += char(0x13);
    p += char((offered.size() << 4) | type);
    p += Be16(appId) + Be16(srcId) + offered;
    return p;
}

inline std::string Header(uint16_t size, uint16_t dst, uint8_t type, uint8_t version = 3) {
    return Be16(size) + Be16(dst) + char((type << 4) | version);
}

}  // namespace zmtest
