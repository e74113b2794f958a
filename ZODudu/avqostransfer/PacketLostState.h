// The loss window of one receiving stream, between two state reports: data units expected and
// missing (from their 16-bit sequence numbers), the longest run missing, and the bytes received.
//
// Lock: m_lock guards every member; it is released before a line is logged.
#pragma once

#include <cstdint>

#include "ZODudu/avqostransfer/AVQosState.h"
#include "framecore/base/WLock.h"

namespace avqos_transfer {

class CPacketLostState {
public:
    static constexpr uint32_t kLargeGap = 256;
    // The longest run is one byte wide on the wire; longer runs read as this.
    static constexpr uint32_t kMaxRun = 255;

    // One data unit of bytes bytes. A repeat of the newest sequence is logged and not counted; a
    // late unit takes one back from the missing ones.
    void OnReceivePacket(uint16_t sequence, uint32_t bytes);
    // Writes dwLossRate (percent, rounded up, at most 100), dwMaxLostRun and dwBitrate (kbit/s)
    // of the window and starts a new one; all three are 0, and the window is kept, when nothing
    // was expected or no time has passed.
    void State(AVQosState& state);

    void SetStmID(uint32_t id) { m_stmid = id; }
    uint32_t Expected();
    uint32_t Lost();
    uint32_t MaxGap();

private:
    WBASELIB::WLock m_lock;
    uint32_t m_windowStart = 0;
    uint32_t m_maxGap = 0;
    uint16_t m_lastSeq = 0;
    uint32_t m_expected = 0;
    uint32_t m_lost = 0;
    uint32_t m_bytes = 0;
    bool m_first = true;
    uint32_t m_stmid = 0;
};

}  // namespace avqos_transfer
