// IMonitorAgent: one TCP connection to a monitoring service that forwards short text reports.
#pragma once

#include "framecore/framework/FrameUnknown.h"

// {404AC002-448B-44A0-95C3-56C259F0BD99}
inline constexpr _GUID IID_IMonitorAgent = {0x404AC002, 0x448B, 0x44A0, {0x95, 0xC3, 0x56, 0xC2, 0x59, 0xF0, 0xBD, 0x99}};

struct IMonitorAgent : public IUnknown {
    // Asks the load balancer at host:port for a node, then connects and authenticates there.
    // False for a null text, without a factory, when already running or when a service is
    // missing.
    virtual bool Start(const char* host, int port, const char* appId, const char* token, const char* userId) = 0;
    // Logs out when online, closes and stops; always true.
    virtual bool Stop() = 0;
    // Sends payload to "/service/analysis/" + destination; false unless online, for a null
    // argument, or when the message does not fit one frame.
    virtual bool Put(const char* payload, const char* destination) = 0;
};
