// The conference data container's presence component ("OnlineManager"), as the app sees it:
// the single PaasOnlineAdaptor over its platform login object, made on first use.
//
// Threads: any; the first read of paasOnlineAdaptor makes the adaptor under m_lazyLock, which is
// held while the component is asked for its platform login object and the new adaptor registers
// its sink and strategy (so it comes before PaasOnlineAdaptor's and the component's locks).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "onlinemanager/IOnlineManager.h"
#include "platform/foundation/Object.h"

class PaasOnlineAdaptor;

class OnlineMgrAdaptor : public zmplatform::Object {
public:
    // onlineMgr is borrowed (owned by the data container) and never released here; null gives a
    // PaasOnlineAdaptor over nothing and failing results.
    static std::shared_ptr<OnlineMgrAdaptor> initWithOnlineMgr(onlinemanager::IOnlineManager* onlineMgr);

    std::shared_ptr<PaasOnlineAdaptor> paasOnlineAdaptor();
    void setPaasOnlineAdaptor(std::shared_ptr<PaasOnlineAdaptor> adaptor);

    // The component's result for that tunnel type (the tunnel itself is not kept), sign-extended;
    // E_FAIL without a component.
    int64_t getMeetingTunnel(int64_t tunnelType);
    // Tears the component down; its result sign-extended, E_FAIL without a component. The
    // platform-login adaptor made so far lets go of the component's objects first (its holders
    // get neutral answers from then on) and the next read makes a new one. Main thread.
    int64_t destroy();

    onlinemanager::IOnlineManager* onlineMgr() const { return m_onlineMgr; }

protected:
    template <class T, class... Args>
    friend std::shared_ptr<T> zmplatform::make(Args&&... args);
    explicit OnlineMgrAdaptor(onlinemanager::IOnlineManager* onlineMgr) : m_onlineMgr(onlineMgr) {}

private:
    onlinemanager::IOnlineManager* const m_onlineMgr;
    std::mutex m_lazyLock;
    std::shared_ptr<PaasOnlineAdaptor> m_paasOnlineAdaptor;
};
