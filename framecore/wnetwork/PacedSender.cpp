#include "framecore/wnetwork/PacedSender.h"

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

void PacedSender::setBitrate(bool paced, uint32_t bitrate) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_qwCheckInterval = 2000;
        m_qwBitrate = bitrate;
        m_bPaced = paced ? 1 : 0;
    }
    WNET_LOG("setBitrate bPacedCtr = %d,m_dwBitrate = %llu,m_dwCheckInterval = %llu\n", paced ? 1 : 0,
             (unsigned long long)bitrate, 2000ULL);
}

bool PacedSender::getPacket(uint32_t length) {
    if (!m_bPaced) return true;
    uint64_t now = WBASELIB::timeGetTimeUs();
    uint64_t start = m_qwWindowStart;
    uint64_t elapsed = now >= start ? now - start : 0;
    WBASELIB::WAutoLock guard(&m_lock);
    // elapsed x bitrate stays far below 2^64 for any window a caller can produce in practice;
    // an idle gap of hours would not, so the product is taken in two steps.
    uint64_t allowed = elapsed >= 8000000ULL ? (elapsed / 8000000ULL) * m_qwBitrate + (elapsed % 8000000ULL) * m_qwBitrate / 8000000ULL
                                             : elapsed * m_qwBitrate / 8000000ULL;
    bool granted = allowed >= m_qwSentInWindow;
    if (granted) m_qwSentInWindow += length;
    if (elapsed >= m_qwCheckInterval) {
        m_qwSentInWindow = 0;
        m_qwWindowStart = now;
    }
    return granted;
}

void PacedSender::addSendPacket(uint32_t length) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (length < m_qwSentInWindow) m_qwSentInWindow -= length;
}

}  // namespace WNET_NETWORK
