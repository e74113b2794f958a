#include "framecore/wnetwork/PacedSender.h"

#include <algorithm>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

namespace {
// The bucket's depth: 5 ms of the rate. A send thread that wakes a few milliseconds late
// (a loaded machine) still finds what the rate allowed meanwhile, and a burst after an idle
// spell stays within 5 ms of the rate.
constexpr uint64_t kCheckIntervalUs = 5000;
// Longer gaps add nothing more (the bucket is long full); keeps elapsed x bitrate in range.
constexpr uint64_t kMaxRefillUs = 1000000000;
}  // namespace

void PacedSender::setBitrate(bool paced, uint32_t bitrate) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_qwCheckInterval = kCheckIntervalUs;
        m_qwBitrate.store(bitrate, std::memory_order_release);
        m_bPaced.store(paced, std::memory_order_release);
        m_qwLastRefill = WBASELIB::timeGetTimeUs();
        m_llTokens = static_cast<int64_t>(m_qwCheckInterval * bitrate);
    }
    WNET_LOG("setBitrate bPacedCtr = %d,m_dwBitrate = %llu,m_dwCheckInterval = %llu\n", paced ? 1 : 0,
             (unsigned long long)bitrate, (unsigned long long)kCheckIntervalUs);
}

void PacedSender::Refill(uint64_t nowUs) {
    const uint64_t bitrate = m_qwBitrate.load(std::memory_order_relaxed);
    const int64_t depth = static_cast<int64_t>(m_qwCheckInterval * bitrate);
    const uint64_t elapsed = std::min<uint64_t>(nowUs > m_qwLastRefill ? nowUs - m_qwLastRefill : 0, kMaxRefillUs);
    m_qwLastRefill = std::max(m_qwLastRefill, nowUs);
    m_llTokens = std::min(depth, m_llTokens + static_cast<int64_t>(elapsed * bitrate));
}

bool PacedSender::getPacket(uint32_t length) {
    if (!IsPaced()) return true;
    const uint64_t now = WBASELIB::timeGetTimeUs();
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_qwBitrate.load(std::memory_order_relaxed) == 0) return true;
    Refill(now);
    if (m_llTokens <= 0) return false;
    m_llTokens -= static_cast<int64_t>(length) * kScale;
    return true;
}

void PacedSender::addSendPacket(uint32_t length) {
    WBASELIB::WAutoLock guard(&m_lock);
    const int64_t depth = static_cast<int64_t>(m_qwCheckInterval * m_qwBitrate.load(std::memory_order_relaxed));
    m_llTokens = std::min(depth, m_llTokens + static_cast<int64_t>(length) * kScale);
}

uint64_t PacedSender::GetCheckInterval() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_qwCheckInterval;
}

int64_t PacedSender::GetAvailableBytes() {
    WBASELIB::WAutoLock guard(&m_lock);
    Refill(WBASELIB::timeGetTimeUs());
    return m_llTokens / kScale;
}

}  // namespace WNET_NETWORK
