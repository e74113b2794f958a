#include "framecore/wnetwork/PacedSender.h"

#include <algorithm>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

namespace {
// The bucket's depth: 5 ms of the rate. A send thread that wakes a few milliseconds late
// still finds what the rate allowed meanwhile, and a burst after an idle spell stays within
// 5 ms of the rate.
constexpr uint64_t kCheckIntervalUs = 5000;
// While a refused datagram waits the time is not idle: the bucket may then fill this far, so
// that a send thread held up longer (a loaded machine) catches up the rate it missed.
constexpr uint64_t kCatchUpUs = 50000;
// Longer gaps add nothing more (the bucket is long full); keeps elapsed x bitrate in range.
constexpr uint64_t kMaxRefillUs = 1000000000;
}  // namespace

void PacedSender::setBitrate(bool paced, uint32_t bitrate) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        const uint64_t now = WBASELIB::timeGetTimeUs();
        m_qwCheckInterval = kCheckIntervalUs;
        const int64_t full = static_cast<int64_t>(m_qwCheckInterval * bitrate);
        if (IsPaced() && m_qwBitrate.load(std::memory_order_relaxed) != 0) {
            // A new rate for a bucket in use: what the old rate allowed until now is added, a
            // debt stays to be waited out, and the bucket holds no more than the new depth. A
            // rate set again and again (a sender that adapts it) gains nothing.
            Refill(now);
            m_llTokens = std::min(m_llTokens, full);
        } else {
            // Pacing starts: the bucket starts full.
            m_qwLastRefill = now;
            m_llTokens = full;
            m_bWaiting = false;
        }
        m_qwBitrate.store(bitrate, std::memory_order_release);
        m_bPaced.store(paced, std::memory_order_release);
    }
    WNET_LOG("setBitrate bPacedCtr = %d,m_dwBitrate = %llu,m_dwCheckInterval = %llu\n", paced ? 1 : 0,
             (unsigned long long)bitrate, (unsigned long long)kCheckIntervalUs);
}

void PacedSender::Refill(uint64_t nowUs) {
    const uint64_t bitrate = m_qwBitrate.load(std::memory_order_relaxed);
    const int64_t cap = static_cast<int64_t>((m_bWaiting ? kCatchUpUs : m_qwCheckInterval) * bitrate);
    const uint64_t elapsed = std::min<uint64_t>(nowUs > m_qwLastRefill ? nowUs - m_qwLastRefill : 0, kMaxRefillUs);
    m_qwLastRefill = std::max(m_qwLastRefill, nowUs);
    // What a catch-up put above the cap stays; nothing more is added beyond it.
    m_llTokens = std::max(m_llTokens, std::min(cap, m_llTokens + static_cast<int64_t>(elapsed * bitrate)));
}

bool PacedSender::getPacket(uint32_t length) {
    if (!IsPaced()) return true;
    const uint64_t now = WBASELIB::timeGetTimeUs();
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_qwBitrate.load(std::memory_order_relaxed) == 0) return true;
    Refill(now);
    m_bWaiting = m_llTokens <= 0;
    if (m_bWaiting) return false;
    m_llTokens -= static_cast<int64_t>(length) * kScale;
    return true;
}

void PacedSender::addSendPacket(uint32_t length) {
    WBASELIB::WAutoLock guard(&m_lock);
    // Only what a grant took comes back, so the larger bound of the two is the one that holds.
    const int64_t cap = static_cast<int64_t>(kCatchUpUs * m_qwBitrate.load(std::memory_order_relaxed));
    m_llTokens = std::max(m_llTokens, std::min(cap, m_llTokens + static_cast<int64_t>(length) * kScale));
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
