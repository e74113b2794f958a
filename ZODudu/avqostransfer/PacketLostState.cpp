#include "ZODudu/avqostransfer/PacketLostState.h"

#include <algorithm>

#include "ZODudu/avqostransfer/ModuleLog.h"
#include "framecore/base/WTime.h"

namespace avqos_transfer {

void CPacketLostState::OnReceivePacket(uint16_t sequence, uint32_t bytes) {
    m_lock.Lock();
    if (m_first) {
        m_lastSeq = sequence;
        m_expected = 1;
        m_lost = 0;
        m_bytes = bytes;
        m_first = false;
        m_windowStart = WBASELIB::GetTickCount();
        m_lock.UnLock();
        return;
    }
    if (sequence == m_lastSeq) {
        const uint32_t stmid = m_stmid;
        m_lock.UnLock();
        AVQOS_LOG("ERR:CPacketLostState::OnReceivePacket stmid[%d] repeat packet[%d]\n", int(stmid), int(sequence));
        return;
    }
    uint32_t gap = 0;
    const uint16_t pre = m_lastSeq;
    if (sequence > m_lastSeq) {
        gap = uint32_t(sequence - m_lastSeq);
    } else {
        const uint32_t magnitude = uint32_t(m_lastSeq - sequence);
        if (magnitude < 32768) {
            if (m_lost > 0) --m_lost;
        } else {
            gap = 65536 - magnitude;
        }
    }
    if (gap != 0) {
        const uint32_t missing = gap - 1;
        m_maxGap = std::max(m_maxGap, std::min(missing, kMaxRun));
        m_lost += missing;
        m_expected += gap;
        m_lastSeq = sequence;
    }
    m_bytes += bytes;
    const uint32_t stmid = m_stmid;
    m_lock.UnLock();
    if (gap > kLargeGap)
        AVQOS_LOG("WAR:CPacketLostState::OnReceivePacket stmid[%d] diff too large [pre:%d cur:%d]\n", int(stmid),
                  int(pre), int(sequence));
}

void CPacketLostState::State(AVQosState& state) {
    WBASELIB::WAutoLock lock(&m_lock);
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t elapsed = now - m_windowStart;
    if (elapsed == 0 || m_expected == 0) {
        state.dwLossRate = 0;
        state.dwMaxLostRun = 0;
        state.dwBitrate = 0;
        return;
    }
    state.dwMaxLostRun = m_maxGap;
    state.dwLossRate = uint32_t(std::min<uint64_t>(100, (uint64_t(m_lost) * 100 + m_expected - 1) / m_expected));
    state.dwBitrate = uint32_t(uint64_t(m_bytes) * 8 / elapsed);
    m_expected = 0;
    m_lost = 0;
    m_bytes = 0;
    m_maxGap = 0;
    m_windowStart = now;
}

uint32_t CPacketLostState::Expected() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_expected;
}

uint32_t CPacketLostState::Lost() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_lost;
}

uint32_t CPacketLostState::MaxGap() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_maxGap;
}

}  // namespace avqos_transfer
