// What every part of the socket layer shares, and its log binding: the pool of payload buffers, the pool of event
// records, the timer manager of the managers' housekeeping timers, the stored proxy
// settings, whether the system supports IPv6. Static members only;
// WNET_Init calls Init first and WNET_Release calls Release last.
#pragma once

#include <cstdint>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WMemoryAllocator.h"
#include "framecore/base/WTimerManager.h"
#include "framecore/framework/log/ZbLog.h"
#include "framecore/wnetwork/WNetworkDef.h"

namespace WNET_NETWORK {

class CGlobalConfig {
public:
    // 0 on success (also when already initialised), 1 on failure. Both arguments are unused.
    static uint32_t Init(bool, const wchar_t* logPath);
    // Releases everything Init made; nothing when not initialised. Always 0.
    static uint32_t Release();

    // Null keeps host, port, user and password but makes the type none; otherwise copies.
    static void SetProxy(const WNET_PROXY* proxy);
    // 5 for null; otherwise the stored record, 0.
    static uint32_t GetProxy(WNET_PROXY* out);
    // Builds one tunnel through proxy to host:port and closes it again: 5 null proxy;
    // 0 type none (nothing is touched) or tunnel built; 1 tunnel failed or unknown type.
    static uint32_t TestProxy(const WNET_PROXY* proxy, const char* host, uint16_t port);

    static bool SupportIPv6() { return m_bSupportIPv6 != 0; }
    // Whether this host can create IPv6 sockets; sets what SupportIPv6 answers. Init runs it.
    static bool ProbeIPv6();

    // Stores the level (nothing reads it: the logger's own level filters the lines).
    static void SetLogLevel(ZbMeeting::LogLevel level);
    // Every line of the layer goes to this manager and logger id from now on.
    static void SetLogInfo(ZbMeeting::ILogMgr* mgr, int64_t loggerID);

    // An event record from the pool with every field zero; null when the pool is missing.
    static WNET_EVENT* AllocEvent();
    // Releases the event's buffer and returns the record to the pool; null is ignored.
    static void FreeEvent(WNET_EVENT* event);

    static WBASELIB::WMemoryAllocator* m_pMemoryAllocator;
    // The TCP and UDP managers add their 30-second timers here (resolution and maximum 10 s).
    static WBASELIB::WTimerManager* m_pTimerManager;
    static WBASELIB::WElementAllocator<WNET_EVENT2>* m_pEventAllocator;
    static uint8_t m_bInitialized;
    static uint8_t m_bWSAIntialized;  // stays 0: the broken-pipe signal is never changed
    static uint8_t m_bSupportIPv6;
    static WNET_PROXY m_Proxy;
};

}  // namespace WNET_NETWORK
