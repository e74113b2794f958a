// A session manager that connects nothing: CreateSession keeps a copy of every notify record it is
// handed (numbering the sessions 1, 2, ...) and every other call answers at once. A test takes a
// record and calls its callback itself, e.g. to announce an event after the owner closed its
// session. Only IID_ISessionManager is answered. Any thread may call; the records are guarded by
// one lock, which no call holds while calling out.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framecore/sessionmanager/ISessionManager2.h"

namespace zmpeer {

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

    // The notify records handed to CreateSession, in order.
    std::vector<WBASE_NOTIFY> Notifies() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_notifies;
    }

private:
    std::mutex m_mutex;
    std::vector<WBASE_NOTIFY> m_notifies;
};

}  // namespace zmpeer
