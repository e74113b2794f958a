// Helpers of the server-selection suites: the session packet writer over an IWNetwork, and a
// capture of the session layer's log lines.
#pragma once

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionNetworkClient.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "tests/support/CaptureLogMgr.h"

namespace sesstest {

// Sends of the packet writer go to an IWNetwork.
class NetworkSendAdapter : public zmsession::ISessionNetwork {
public:
    explicit NetworkSendAdapter(IWNetwork* net) : m_net(net) {}
    uint32_t TCP_Send(uint32_t id, const char* d, int32_t n) override {
        return m_net->TCP_Send(id, const_cast<char*>(d), n);
    }
    uint32_t TCP_SendOOB(uint32_t id, const char* d, int32_t n) override {
        return m_net->TCP_SendOOB(id, const_cast<char*>(d), n);
    }
    uint32_t UDP_Send(uint32_t id, const char* d, int32_t n, uint32_t ip, uint16_t port) override {
        return m_net->UDP_Send(id, const_cast<char*>(d), n, ip, port);
    }

private:
    IWNetwork* m_net;
};

// Binds the session layer's log to memory while it lives (one at a time: the binding is
// process-wide). Lines come from the layer's threads.
class CaptureSessionLog : public zmtest::CaptureLogMgr {
public:
    CaptureSessionLog() { zmsession::BindSessionLog(this, kLoggerId); }
    ~CaptureSessionLog() { zmsession::UnbindSessionLog(); }
};

}  // namespace sesstest
