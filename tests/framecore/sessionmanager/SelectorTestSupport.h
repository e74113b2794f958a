// Helpers of the server-selection suites: the session packet writer over an IWNetwork.
#pragma once

#include "framecore/sessionmanager/SessionNetworkClient.h"
#include "framecore/wnetwork/IWNetwork.h"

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

}  // namespace sesstest
