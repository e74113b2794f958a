// What the signalling connection takes from its component factory, for tests and fuzz targets:
// a factory that hands out a given session manager and timer allocator (either may be null),
// and a timer allocator whose one periodic timer the caller fires by hand.
#pragma once

#include <cstdint>
#include <mutex>

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace zbptest {

// Hands out one periodic timer at a time; Tick fires it as the timer thread would.
class ManualTimerAllocator : public ITimerAllocator {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t AddTimer(uint32_t intervalMs, const WBASE_NOTIFY* notify) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_target = ZbTimerNotify::From(*notify).pTimerObject;
        m_interval = intervalMs;
        m_id = ++m_next;
        return m_id;
    }
    HRESULT RemoveTimer(uint32_t id) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (id == 0 || id != m_id) return E_UNEXPECTED;
        m_id = 0;
        return S_OK;
    }
    // False when no timer runs.
    bool Tick() {
        IWTimer* target = nullptr;
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> g(m_lock);
            target = m_target;
            id = m_id;
        }
        if (id == 0) return false;
        target->OnTimer(id);
        return true;
    }
    bool Running() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_id != 0;
    }
    uint32_t Interval() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_interval;
    }

private:
    std::mutex m_lock;
    IWTimer* m_target = nullptr;
    uint32_t m_id = 0, m_next = 0, m_interval = 0;
};

class TestFactory : public IComponentFactory {
public:
    TestFactory(ISessionManager2* manager, ITimerAllocator* timers) : m_manager(manager), m_timers(timers) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (iid == IID_ISessionManager2 && m_manager != nullptr) {
            m_manager->AddRef();
            *ppv = m_manager;
            return S_OK;
        }
        if (iid == IID_ITimerAllocator && m_timers != nullptr) {
            m_timers->AddRef();
            *ppv = m_timers;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }

private:
    ISessionManager2* m_manager;
    ITimerAllocator* m_timers;
};

}  // namespace zbptest
