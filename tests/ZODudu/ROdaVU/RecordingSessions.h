// A session manager that makes and closes sessions without a network and keeps every notify
// record handed to it, so a test can make the session layer's announcements itself (also after
// the component closed its session).
#pragma once

#include <mutex>
#include <vector>

#include "framecore/sessionmanager/ISessionManager2.h"

namespace hosttest {

class RecordingSessions : public ISessionManager {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = iid == IID_ISessionManager ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start(IComponentFactory*, bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_FAIL; }
    uint32_t AddTcpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_FAIL; }
    HRESULT GetAddrLink(char*, uint32_t*, bool, bool) override { return E_FAIL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_FAIL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_FAIL; }
    uint16_t CreateSession(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY* notify) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_notifies.push_back(*notify);
        return static_cast<uint16_t>(m_notifies.size());
    }
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return S_OK; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    HRESULT SetSessionNotify(uint16_t, WBASE_NOTIFY*) override { return S_OK; }
    HRESULT SetUserData(uint16_t, uint64_t, uint64_t) override { return S_OK; }
    SESSION_EVENT2* GetEvent(uint16_t) override { return nullptr; }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT2*) override { return S_OK; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return S_OK; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }
    std::vector<WBASE_NOTIFY> Notifies() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_notifies;
    }

private:
    std::mutex m_mutex;
    std::vector<WBASE_NOTIFY> m_notifies;
};

}  // namespace hosttest
