// The QoS state of one stream, as a state report carries it. Header only: the bandwidth
// estimation (congestionController) reads it without linking the QoS layer.
#pragma once

#include <cstdint>

namespace avqos_transfer {

struct AVQosState {
    uint32_t dwFlags = 0;            // local only, never sent
    uint32_t dwBitrate = 0;          // received media bit rate, kbit/s
    uint32_t dwLossRate = 0;         // loss before FEC recovery, percent
    uint32_t dwMaxLostRun = 0;       // longest run of missing packets
    uint32_t dwFecLossRate = 0;      // loss left after FEC recovery, percent
    uint32_t dwBackCount = 0;        // downstream receivers the server aggregated
    uint32_t dwBackOvr = 0;          // downstream aggregate "bovr"
    uint32_t dwBackLossRate = 0;     // downstream loss, percent
    uint32_t dwBackMaxLostRun = 0;   // downstream longest loss run
    uint32_t dwBackFecLossRate = 0;  // downstream loss after FEC, percent
    uint32_t dwRtt = 0;              // round-trip time, ms
    uint32_t dwBackBandwidth = 0;    // downstream bandwidth bound, kbit/s; kQosNoBandwidth when absent
    uint32_t dwRemb = 0;             // receiver-estimated bandwidth, kbit/s; kQosNoBandwidth when absent
};

// The bandwidth of a report that carries none.
constexpr uint32_t kQosNoBandwidth = 0xFF00;

}  // namespace avqos_transfer
