// Feeds arbitrary bytes to the monitor agent as what the monitoring service sends. The agent
// runs on its own thread against stand-in services: a socket layer whose connections succeed at
// once and deliver the script, an address parser and timers that never fire. Input: the bytes
// of the load balancer's connection, then "||NODE||" and those of the node's connection; each
// part is delivered in reads cut at "||READ||".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/startup/MonitorAgent.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ServerAddr.h"
#include "fuzz/support/FuzzText.h"
#include "tests/framecore/sessionmanager/FakeNetwork.h"
#include "tests/support/StandaloneSessionManager.h"

namespace {


// Each connection succeeds at once and delivers the next part of the script.
class ScriptedNetwork : public sesstest::FakeNetwork {
public:
    void SetScript(const std::string& script) {
        m_parts = zmfuzz::Split(script, "||NODE||");
        m_connections = 0;
    }
    size_t queued() const { return m_queued.load(); }

    uint32_t TCP_Connect(uint32_t, uint16_t, uint32_t, WBASE_NOTIFY* notify, uint64_t) override {
        // The same ids in every run: the layer's per-socket records do not pile up.
        const size_t index = m_connections++;
        const uint32_t id = uint32_t(101 + index);
        QueueEvent(id, WNET_EVENT_TCP_CONNECTED);
        size_t count = 1;
        if (index < m_parts.size()) {
            for (const std::string& read : zmfuzz::Split(m_parts[index], "||READ||")) {
                if (read.empty()) continue;
                QueueEvent(id, WNET_EVENT_TCP_RECV_COMPLETE, read);
                ++count;
            }
        }
        m_queued += count;
        if (notify) {
            WBASE_NOTIFY n = *notify;
            WBASELIB::DeliverNotify(&n, WNET_EVENT_TCP_RECV_COMPLETE, id);
        }
        return id;
    }

private:
    std::vector<std::string> m_parts;
    size_t m_connections = 0;
    std::atomic<size_t> m_queued{0};
};

class OneAddress : public zmtest::StandaloneSessionManager {
public:
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return E_FAIL; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    uint32_t ParseAndSortAddrLink(const char*, uint32_t, uint32_t, void*, SESSIONSRVADDRITEM** out) override {
        *out = new SESSIONSRVADDRITEM[1]{{0x0100007F, 9000, SESSION_ADDR_TCP}};
        return 1;
    }
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) override {
        delete[] items;
        return S_OK;
    }
};

class SilentTimers : public IZbTimerManager {
public:
    struct Timer : IZbTimer {
        bool Start(uint32_t, uint32_t, const ZbTimerNotify*) override { return true; }
        bool Stop() override { return true; }
        bool IsRunning() override { return false; }
        bool IsTimer(uint32_t) override { return false; }
    };
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    std::shared_ptr<IZbTimer> CreateTimer() override { return std::make_shared<Timer>(); }
    std::shared_ptr<IZbGroupTimer> CreateGroupTimer(uint32_t, uint32_t) override { return nullptr; }
    void PrintFreeTimerCount() override {}
    void PrintTimerTable() override {}
    void ReleaseTimer(std::shared_ptr<IZbTimer>& timer) override { timer.reset(); }
};

class Services : public IComponentFactory {
public:
    ScriptedNetwork network;
    OneAddress sessions;
    SilentTimers timers;

    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (iid == IID_IWNetwork) *ppv = static_cast<IWNetwork*>(&network);
        else if (iid == IID_ISessionManager2) *ppv = static_cast<ISessionManager2*>(&sessions);
        else if (iid == IID_IZbTimerManager) *ppv = static_cast<IZbTimerManager*>(&timers);
        else return E_NOINTERFACE;
        return S_OK;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Services* services = new Services;
    static MonitorAgent* agent = [] {
        auto* a = new MonitorAgent(nullptr, services);
        a->NonDelegatingAddRef();
        a->SetConfig(services);
        return a;
    }();
    services->network.SetScript(std::string(reinterpret_cast<const char*>(data), size));
    const size_t freed = services->network.Freed();
    const size_t queued = services->network.queued();
    if (!agent->Start("127.0.0.1", 9000, "app", "token", "user")) std::abort();
    // Every event delivered, whatever the agent made of it.
    while (services->network.Freed() - freed < services->network.queued() - queued) std::this_thread::yield();
    agent->Stop();
    return 0;
}
