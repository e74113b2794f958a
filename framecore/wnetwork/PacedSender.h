// The shared byte budget of paced UDP sending: a token bucket. Every paced socket asks
// getPacket before a datagram leaves its send queue. The bucket fills at the bitrate; a
// request is granted while the bucket is not empty and takes its whole length out, so a
// datagram larger than what is left leaves a debt that later requests wait out.
//
// How far the bucket fills depends on what the time was: after a granted request (the queue
// may have run dry) it holds at most one check interval (5 ms) of the rate, so a burst after
// an idle spell stays short; after a refused one a datagram was waiting all along, and it
// fills up to 50 ms, so a send thread that was held up (a loaded machine) catches up the rate
// it missed. Over any stretch of time the bytes granted stay within what the bitrate allows
// for it, plus what the bucket held at its start and one datagram, at low rates as at high.
//
// A bitrate of 0 sets no limit (an unknown rate never holds traffic back for good). Times are
// microseconds of the drivable clock. One lock guards the bucket; the switch and the bitrate
// may also be read without it.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/base/WLock.h"

namespace WNET_NETWORK {

class PacedSender {
public:
    PacedSender() = default;
    virtual ~PacedSender() = default;
    PacedSender(const PacedSender&) = delete;
    PacedSender& operator=(const PacedSender&) = delete;

    // Switches pacing on or off and sets the bitrate (bit/s); the check interval becomes
    // 5000 us. When pacing starts the bucket starts full; a rate changed while pacing keeps
    // the bucket (at most full at the new rate) and its debt.
    void setBitrate(bool paced, uint32_t bitrate);
    // May a datagram of this many bytes leave now. Always true while switched off.
    bool getPacket(uint32_t length);
    // Gives back the bytes of a granted datagram that did not go out.
    void addSendPacket(uint32_t length);

    bool IsPaced() const { return m_bPaced.load(std::memory_order_acquire); }
    uint64_t GetBitrate() const { return m_qwBitrate.load(std::memory_order_acquire); }
    uint64_t GetCheckInterval();
    // Bytes the bucket holds now (negative: the debt still to be waited out).
    int64_t GetAvailableBytes();

private:
    // Under m_lock: adds what the bitrate allowed since the last refill.
    void Refill(uint64_t nowUs);

    // The bucket counts bytes times 8,000,000 (bit-microseconds), so that a refill of any
    // length adds exactly elapsed x bitrate and no fraction of a byte is lost at low rates.
    static constexpr int64_t kScale = 8000000;

    WBASELIB::WLock m_lock;
    uint64_t m_qwCheckInterval = 5000;  // us; the bucket holds this long of the bitrate
    uint64_t m_qwLastRefill = 0;        // us
    int64_t m_llTokens = 0;             // bytes x kScale; below 0 a debt
    bool m_bWaiting = false;            // the last request was refused: a datagram waits
    std::atomic<uint64_t> m_qwBitrate{0xFFFFFFFFu};
    std::atomic<bool> m_bPaced{false};
};

}  // namespace WNET_NETWORK
