// The shared byte budget of paced UDP sending. Every paced socket asks getPacket before a
// datagram leaves its send queue; the budget grants a request while the bytes granted in the
// current window do not exceed what the bitrate permits for the part of the window that has
// passed. A window that has run its full length is closed by the next request, which forgives
// what was sent in it. Times are microseconds of the drivable clock.
#pragma once

#include <cstdint>

#include "framecore/base/WLock.h"

namespace WNET_NETWORK {

class PacedSender {
public:
    PacedSender() = default;
    virtual ~PacedSender() = default;
    PacedSender(const PacedSender&) = delete;
    PacedSender& operator=(const PacedSender&) = delete;

    // Switches pacing on or off and sets the bitrate (bit/s); the window becomes 2000 us.
    void setBitrate(bool paced, uint32_t bitrate);
    // May a datagram of this many bytes leave now. Always true while switched off.
    bool getPacket(uint32_t length);
    // Gives back the bytes of a granted datagram that did not go out.
    void addSendPacket(uint32_t length);

    bool IsPaced() const { return m_bPaced != 0; }
    uint64_t GetBitrate() const { return m_qwBitrate; }
    uint64_t GetCheckInterval() const { return m_qwCheckInterval; }
    uint64_t GetSentInWindow() const { return m_qwSentInWindow; }

private:
    uint64_t m_qwCheckInterval = 5000;  // us
    uint64_t m_qwWindowStart = 0;       // us
    uint64_t m_qwSentInWindow = 0;      // bytes
    uint64_t m_qwBitrate = 0xFFFFFFFFu; // bit/s
    uint8_t m_bPaced = 0;
    WBASELIB::WLock m_lock;
};

}  // namespace WNET_NETWORK
