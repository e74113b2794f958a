// Traffic counters of one socket manager (TCP or UDP), read by its GetNetworkStat.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/wnetwork/WNetworkDef.h"

namespace WNET_NETWORK {

// Messages and bytes sent and received. The counts only grow (wrapping at 2^32); they are
// statistics, so each is updated on its own without ordering against the others.
class WTrafficCounters {
public:
    void CountSend(uint32_t bytes) {
        m_sends.fetch_add(1, std::memory_order_relaxed);
        m_bytesSent.fetch_add(bytes, std::memory_order_relaxed);
    }
    void CountReceive(uint32_t bytes) {
        m_receives.fetch_add(1, std::memory_order_relaxed);
        m_bytesReceived.fetch_add(bytes, std::memory_order_relaxed);
    }
    // All four counts; WNET_ERR_FAILED when any pointer is null.
    uint32_t Read(uint32_t* sends, uint32_t* receives, uint32_t* bytesSent, uint32_t* bytesReceived) const {
        if (!sends || !receives || !bytesSent || !bytesReceived) return WNET_ERR_FAILED;
        *sends = m_sends.load(std::memory_order_relaxed);
        *receives = m_receives.load(std::memory_order_relaxed);
        *bytesSent = m_bytesSent.load(std::memory_order_relaxed);
        *bytesReceived = m_bytesReceived.load(std::memory_order_relaxed);
        return WNET_OK;
    }

private:
    std::atomic<uint32_t> m_sends{0};
    std::atomic<uint32_t> m_receives{0};
    std::atomic<uint32_t> m_bytesSent{0};
    std::atomic<uint32_t> m_bytesReceived{0};
};

}  // namespace WNET_NETWORK
