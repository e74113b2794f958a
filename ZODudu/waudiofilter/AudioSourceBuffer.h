// The buffers an audio source queues what arrives in until the play side reads it, and the
// jitter estimate the real-time buffer starts play by.
//
// RealTimeAudioSourceBuffer is a jitter buffer: it holds packets until their summed duration
// reaches a start delay that CJitterEstimation derives from a Kalman-filtered inter-arrival
// time, trims itself when it runs too deep, and on every read sets the play clock to the capture
// time of the packet being played, so that video can follow the audio. Packets with headers are
// played in the order of their capture times, whatever order they arrive in; the buffer keeps
// the play position (where the last packet played ended) and tells the reader of a hole before
// the next packet, which the reader conceals (MissingMs, SkipMissing).
// OfflineAudioSourceBuffer plays packets against the play clock by their timestamps instead.
//
// Elements come from an element pool that the owner (the mixer) hands to every buffer; a buffer
// gives back every element it takes: the reader hands a read element back with Free, and dropped
// packets go back at once. Times are WBASELIB::timeGetTime milliseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WFlexBuffer.h"
#include "framecore/base/WLock.h"

class IPlaySyncTime;

namespace audio_filter {

// One queued packet exactly as written: for a source with headers the whole packet including
// its audio packet header, otherwise one block of PCM.
class CAudioBuffer : public WBASELIB::WFlexBuffer {
public:
    uint32_t m_timestamp = 0;   // ms: the time given with the write
    uint32_t m_duration = 0;    // ms: the duration counted into the buffered delay for it
    uint8_t m_level = kUnknownLevel;   // the sender's level (0-100) from the header, when it has one
    uint32_t m_arrival = 0;     // ms: when it was written (real-time buffer)

    static constexpr uint8_t kUnknownLevel = 0xFF;
};

using AudioBufferPool = WBASELIB::WElementAllocator<CAudioBuffer>;

class AudioSourceBuffer {
public:
    explicit AudioSourceBuffer(bool hasHeader) : m_hasHeader(hasHeader) {}
    virtual ~AudioSourceBuffer() = default;
    AudioSourceBuffer(const AudioSourceBuffer&) = delete;
    AudioSourceBuffer& operator=(const AudioSourceBuffer&) = delete;

    // Queues a copy of the data. `time` is the capture time (the header's for packets with a
    // header, the local clock for raw PCM), `duration` the length in ms. False when no pool is
    // set, the pool gives no element, the data is null or empty, or (with headers) the data
    // does not start with a readable audio packet header.
    virtual bool Write(const uint8_t* data, uint32_t length, uint32_t time, uint32_t duration) = 0;
    // The next element to play, or null; the caller hands it back with Free.
    virtual CAudioBuffer* Read() = 0;
    virtual void Free(CAudioBuffer* element);
    virtual void Close() = 0;
    virtual bool IsPlay() = 0;
    virtual void SetStopPlay() = 0;
    // Queued packets.
    virtual uint32_t AudioBufferLen() = 0;
    // The milliseconds missing between the play position and the next queued packet, for the
    // reader to conceal before it reads; 0 when nothing is to be concealed.
    virtual uint32_t MissingMs() { return 0; }
    // The reader concealed `ms` of the hole: the play position moves on by that much.
    virtual void SkipMissing(uint32_t /*ms*/) {}

    // Set before the first write; not owned.
    void SetAllocator(AudioBufferPool* pool) { m_pool.store(pool, std::memory_order_release); }
    // The play clock (null for none); not owned. May be changed while the buffer is in use.
    void SetSyncTime(IPlaySyncTime* clock) { m_clock.store(clock, std::memory_order_release); }

protected:
    // A pool element holding a copy of the data, or null.
    CAudioBuffer* NewElement(const uint8_t* data, uint32_t length, uint32_t time, uint32_t duration);
    AudioBufferPool* Pool() const { return m_pool.load(std::memory_order_acquire); }
    IPlaySyncTime* Clock() const { return m_clock.load(std::memory_order_acquire); }

    const bool m_hasHeader;
    std::atomic<AudioBufferPool*> m_pool{nullptr};
    std::atomic<IPlaySyncTime*> m_clock{nullptr};
};

// The start delay of the real-time buffer from the arrival times of its packets.
class CJitterEstimation {
public:
    CJitterEstimation() { Reset(); }
    virtual ~CJitterEstimation() = default;

    // Back to a start delay of 80 ms with a fresh filter (the last gain is kept).
    void Reset();
    // One packet arrived now (the time argument is not used: arrival is the local clock). A
    // duration other than the last one restarts the estimate.
    void AppendPacket(uint32_t time, uint32_t duration);
    // One step of the scalar Kalman filter with measurement z; the new state.
    double UpdateFilter(double z);
    // True when the buffer has stayed deeper than needed for 2 s: the caller drops a packet.
    // At most once per 2 s.
    bool NeedAdjustBuffer(uint32_t bufferedDelay);
    uint32_t GetStartDelay() const { return m_startDelay; }
    void StartPlay();

    int32_t GetEstimate() const { return m_estimate; }
    uint32_t GetPeak() const { return m_peak; }

private:
    uint32_t StartDelayOfEstimate() const;

    int32_t m_packetDuration = 0;
    uint32_t m_lastArrival = 0;
    uint32_t m_startDelay = 80;
    uint32_t m_peakTime = 0;
    int32_t m_estimate = 0;
    uint32_t m_peak = 0;
    bool m_adjustPending = false;
    uint32_t m_pendingTime = 0;
    double m_x = 0;
    double m_K = 0;
    double m_A = 1.0, m_H = 1.0;
    double m_Q = 0.05, m_R = 1.0;
    double m_P = 1.0;
};

enum AdjustBufferType : int32_t {
    ADJUST_DROP_OLDEST = 0,
    ADJUST_DROP_ALL = 1,
    ADJUST_DROP_TO_START_DELAY = 2,
};

// What the real-time buffer refused or bridged since it was made.
struct RealTimeBufferCounters {
    uint32_t late = 0;         // packets whose capture time precedes what was already played
    uint32_t bad = 0;          // packets stamped far ahead of the stream's clock
    uint32_t concealedMs = 0;  // holes the reader concealed
    uint32_t resyncs = 0;      // the stream's capture clock jumped and the buffer started afresh
    uint32_t stretchedMs = 0;  // the buffer ran dry while playing and the reader concealed instead
    uint32_t shortened = 0;    // packets skipped to bring the delay back to its target
};

// Written by the network side, read by the play side. Lock: m_lock guards the queue, the
// buffered delay, the play flag, the play position and the estimator; it is the only lock here
// and nothing is called out while it is held except the play clock's SetTime (which takes only
// the clock's own lock) and the pool (its own lock).
//
// With headers (capture times in the packets), a write is refused when:
//  - more than half of the packet precedes the play position (late: its time has been played
//    or concealed), or its capture time equals a queued packet's (a duplicate);
//  - its capture time lies more than kFutureMs ahead of what the stream's clock can have
//    reached (bad: the newest capture time seen with the least delay, moved on by the local
//    time since). A packet after kFreshStartMs without any write sets that clock afresh.
// kResyncRefusals refusals in a row that agree on one clock (their capture times less their
// arrival times within kRunSpreadMs of each other; a repeated packet not counted) mean the
// sender's capture clock jumped (a restarted sender): the buffer drops what it holds and starts
// afresh at the packet. A flood of packets stamped anywhere else is only refused, and late
// packets on the stream's own clock (within kFutureMs behind it: a batch held back in the
// network) need kOwnClockResyncRefusals in a row, more than a concealed hole can hold. Capture
// times are compared modulo 2^27 ms, as the packet header carries them.
//
// The delay follows the sender's clock without gaps (with headers, while playing):
//  - the buffer running dry (a sender whose clock is slow, a packet held back) is bridged: the
//    reader conceals up to kMaxStretchMs of it in kConcealStepMs steps without moving the play
//    position, so the next packet plays where the last ended and the delay grows by what was
//    concealed. Only a longer outage stops play and rebuffers.
//  - the delay kept above its target (a sender whose clock is fast, a burst after an outage,
//    what a bridged underrun added) is shortened: the buffered span (from the play position to
//    the end of the newest packet no hole longer than kMaxConcealMs parts from it) is watched
//    in windows of kLevelWindowMs, and while its lowest in the last two windows stays more than
//    a packet above kTargetMarginMs a packet is skipped at the front, at most one each kShortenEveryMs of play, a quiet one (the sender's
//    level below kQuietLevel) when one comes within kQuietWaitMs and the delay is less than
//    kFarPackets above its aim, a loud one otherwise; a stream that paused in the last
//    kPausesSeenMs (speech) waits kSpurtWaitMs for its next pause, up to kSpurtFarPackets. Kept more than kFlushAboveMs above the
//    aim for kFlushWatchMs (a burst after a long outage), it drops down to two steps above the
//    aim at once. Raw PCM keeps the estimate's shedding (CJitterEstimation::NeedAdjustBuffer).
class RealTimeAudioSourceBuffer : public AudioSourceBuffer {
public:
    static constexpr uint32_t kMaxDelayMs = 2500;
    static constexpr uint32_t kFutureMs = 2500;
    static constexpr uint32_t kFreshStartMs = 1000;
    static constexpr uint32_t kResyncRefusals = 10;
    static constexpr uint32_t kRunSpreadMs = 1000;
    static constexpr uint32_t kOwnClockResyncRefusals = 3 * kResyncRefusals;
    // A hole before the next packet up to this long is concealed; a longer one (a sender that
    // paused, a burst of loss) is jumped.
    static constexpr uint32_t kMaxConcealMs = 200;
    static constexpr uint32_t kConcealStepMs = 20;
    static constexpr uint32_t kMaxStretchMs = 200;
    static constexpr uint32_t kLevelWindowMs = 1000;
    static constexpr uint32_t kTargetMarginMs = 40;
    static constexpr uint32_t kShortenEveryMs = 60;
    static constexpr uint32_t kQuietWaitMs = 500;
    static constexpr uint8_t kQuietLevel = 20;
    static constexpr uint32_t kFarPackets = 3;
    // A stream that paused within kPausesSeenMs (speech) waits kSpurtWaitMs for a quiet packet
    // and counts as far above its aim only kSpurtFarPackets above it.
    static constexpr uint32_t kPausesSeenMs = 5000;
    static constexpr uint32_t kSpurtWaitMs = 2000;
    static constexpr uint32_t kSpurtFarPackets = 8;
    static constexpr uint32_t kFlushAboveMs = 500;
    static constexpr uint32_t kFlushWatchMs = 200;

    RealTimeAudioSourceBuffer(bool hasHeader, uint32_t sourceId);
    ~RealTimeAudioSourceBuffer() override;

    bool Write(const uint8_t* data, uint32_t length, uint32_t time, uint32_t duration) override;
    CAudioBuffer* Read() override;
    // Drops every queued packet, restarts the estimate and stops play.
    void Close() override;
    bool IsPlay() override;
    // Play stops until the buffered delay reaches the start delay again.
    void SetStopPlay() override;
    uint32_t AudioBufferLen() override;
    // In steps of kConcealStepMs, while the buffer plays: the hole between the play position and
    // the next queued packet up to kMaxConcealMs, or, with nothing queued, one step while the
    // underrun bridged so far is below kMaxStretchMs. A lone packet queued beyond a longer hole
    // that came too soon for the hole to be real time passing (one stamped ahead of the stream)
    // counts as nothing queued. Not after a (re)start of play, nor for raw
    // PCM.
    uint32_t MissingMs() override;
    // After MissingMs: a concealed hole moves the play position on; a bridged underrun does not.
    void SkipMissing(uint32_t ms) override;
    void AdjustBuffer(AdjustBufferType type);
    RealTimeBufferCounters Counters();

    uint32_t GetBufferedDelay();
    uint32_t GetStartDelay();

private:
    // Under m_lock: drops the oldest element; the play position passes it.
    void DropFront();
    // Under m_lock: whether a packet stamped `time` is refused (counted and logged), and the
    // start afresh after kResyncRefusals refusals in a row.
    bool RefusedUnderLock(uint32_t time, uint32_t duration, uint32_t now);
    void MovePosition(uint32_t end);
    // Under m_lock: the buffered span, from the play position to the end of the newest packet
    // that no hole longer than kMaxConcealMs parts from it.
    uint32_t SpanUnderLock() const;
    // Under m_lock: the span seen now goes into the current window.
    void WatchLevel(uint32_t now, uint32_t span);
    // Under m_lock, before the front packet plays: skips it when the delay is to be shortened.
    void ShortenUnderLock(uint32_t now);
    void ResetLevelUnderLock();

    const uint32_t m_sourceId;
    WBASELIB::WLock m_lock;
    std::deque<CAudioBuffer*> m_queue;   // with headers: in capture-time order
    CJitterEstimation m_jitter;
    bool m_play = false;
    uint32_t m_bufferedDelay = 0;

    bool m_hasPosition = false;    // m_playedUntil holds
    uint32_t m_playedUntil = 0;    // capture time where the last packet played or concealed ended
    bool m_concealing = false;     // a hole before the next packet is concealed (play went on)
    bool m_hasClock = false;       // the stream's clock below holds
    int32_t m_clockOffset = 0;     // the largest capture time minus arrival time seen
    uint32_t m_lastWrite = 0;
    uint32_t m_refusedRun = 0;
    int32_t m_runOffset = 0;       // capture time minus arrival time of the run's first refusal
    uint32_t m_lastRefused = 0;    // capture time of the last refused packet
    bool m_stretchNext = false;    // the step MissingMs gave bridges an underrun
    uint32_t m_stretchRun = 0;     // ms of the current underrun bridged
    uint32_t m_playedArrival = 0;  // when the packet last read was written
    // The lowest span in the current and the last window (kNoLevel: none yet), and since when
    // the delay wants shortening without a quiet packet coming.
    static constexpr uint32_t kNoLevel = 0xFFFFFFFF;
    uint32_t m_windowStart = 0;
    uint32_t m_windowLow = kNoLevel;
    uint32_t m_lastWindowLow = kNoLevel;
    uint32_t m_lastShorten = 0;
    bool m_wantShorten = false;
    bool m_quietSeen = false;      // a quiet packet came, the last at m_lastQuiet
    uint32_t m_lastQuiet = 0;
    uint32_t m_wantSince = 0;
    RealTimeBufferCounters m_counters;
};

// Plays each packet when the play clock reaches its timestamp. One thread only; a play clock
// must be set before reads (without one, Read gives null).
class OfflineAudioSourceBuffer : public AudioSourceBuffer {
public:
    explicit OfflineAudioSourceBuffer(bool hasHeader) : AudioSourceBuffer(hasHeader) {}
    ~OfflineAudioSourceBuffer() override;

    bool Write(const uint8_t* data, uint32_t length, uint32_t time, uint32_t duration) override;
    // The oldest packet when the clock is within [timestamp, timestamp + duration + 20); null
    // while it is not due; late packets are dropped (logged) on the way.
    CAudioBuffer* Read() override;
    void Close() override;
    bool IsPlay() override { return true; }
    void SetStopPlay() override {}
    uint32_t AudioBufferLen() override { return uint32_t(m_queue.size()); }

private:
    std::deque<CAudioBuffer*> m_queue;
};

}  // namespace audio_filter
