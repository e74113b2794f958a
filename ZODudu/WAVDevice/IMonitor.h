// The media-statistics monitor of the signalling port as the AV environment sees it: the
// service (IZbpMds, ZODudu/wmultiavmp/zbp_port/IZbpMds.h) hands out its IMonitor, which takes
// the data sinks of the monitor's reports and knows the network card's type. The AV environment
// answers IMonitor itself and forwards to the service's once one is attached.
#pragma once

#include <cstdint>

#include "framecore/framework/FrameUnknown.h"

// {8400C289-6A95-4CF5-94AE-415DE324AEB6}
inline constexpr _GUID IID_IMonitor = {0x8400C289, 0x6A95, 0x4CF5, {0x94, 0xAE, 0x41, 0x5D, 0xE3, 0x24, 0xAE, 0xB6}};

// A receiver of the monitor's data; the AV environment only keeps and hands on the pointer,
// which stays its caller's. The monitor service calls OnMonitorData once a second per report:
// a JSON text, its category ("wbr" bit rates, "qos" stream quality, "info" encoder figures)
// and the user value given at registration. It must not add or remove sinks from the call.
class IMonitorDataSink {
public:
    virtual void OnMonitorData(const char* data, const char* category, uint64_t user) = 0;

protected:
    virtual ~IMonitorDataSink() = default;
};

struct IMonitor : public IUnknown {
    virtual HRESULT AddMonitorDataSink(IMonitorDataSink* sink, uint64_t user) = 0;
    virtual HRESULT RemoveMonitorDataSink(IMonitorDataSink* sink) = 0;
    virtual int32_t GetNetCardtype() = 0;

protected:
    virtual ~IMonitor() = default;
};
