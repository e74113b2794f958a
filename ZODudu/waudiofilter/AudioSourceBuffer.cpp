#include "ZODudu/waudiofilter/AudioSourceBuffer.h"

#include <algorithm>
#include <cstdlib>

#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "ZODudu/wmultiavmp/IPlaySyncTime.h"
#include "framecore/base/WTime.h"

namespace audio_filter {

namespace {

constexpr const char* kBufferLogSource = "ZODudu/waudiofilter/audiosourcebuffer";
constexpr uint32_t kFirstStartDelay = 80;
constexpr uint32_t kMaxStartDelay = 300;
constexpr uint32_t kPeakTimeoutMs = 16000;
constexpr uint32_t kAdjustAfterMs = 2000;

// How far capture time `a` lies after `b` (negative: before). Packet headers carry capture times
// modulo 2^27 ms (some 37 hours), so the difference is taken modulo that too: a stream keeps its
// order across the wrap.
int32_t After(uint32_t a, uint32_t b) {
    const uint32_t d = (a - b) & kAudioTimeMask;
    return d > (kAudioTimeMask >> 1) ? int32_t(d) - int32_t(kAudioTimeMask) - 1 : int32_t(d);
}

}  // namespace

// ---- AudioSourceBuffer ----

void AudioSourceBuffer::Free(CAudioBuffer* element) {
    AudioBufferPool* pool = Pool();
    if (element != nullptr && pool != nullptr) pool->Free(element);
}

CAudioBuffer* AudioSourceBuffer::NewElement(const uint8_t* data, uint32_t length, uint32_t time, uint32_t duration) {
    AudioBufferPool* pool = Pool();
    if (pool == nullptr || data == nullptr || length == 0) return nullptr;
    uint8_t level = CAudioBuffer::kUnknownLevel;
    if (m_hasHeader) {
        AudioPacketHeader h;
        uint32_t headerLen = 0;
        if (!ReadAudioPacketHeader(data, length, &h, &headerLen)) return nullptr;
        level = h.version == 0 ? CAudioBuffer::kUnknownLevel : h.energy;
    }
    CAudioBuffer* element = pool->Alloc();
    if (element == nullptr) return nullptr;
    if (!element->SetData(data, length)) {
        pool->Free(element);
        return nullptr;
    }
    element->m_timestamp = time;
    element->m_duration = duration;
    element->m_level = level;
    return element;
}

// ---- CJitterEstimation ----

void CJitterEstimation::Reset() {
    m_packetDuration = 0;
    m_lastArrival = 0;
    m_startDelay = kFirstStartDelay;
    m_peakTime = 0;
    m_estimate = 0;
    m_peak = 0;
    m_adjustPending = false;
    m_pendingTime = 0;
    m_x = 0;
    m_A = 1.0;
    m_H = 1.0;
    m_Q = 0.05;
    m_R = 1.0;
    m_P = 1.0;
}

double CJitterEstimation::UpdateFilter(double z) {
    const double xPrior = m_A * m_x;
    const double pPrior = m_A * m_A * m_P + m_Q;
    m_K = pPrior * m_H / (m_R + m_H * pPrior * m_H);
    m_x = xPrior + m_K * (z - xPrior);
    m_P = pPrior * (1 - m_H * m_K);
    return m_x;
}

uint32_t CJitterEstimation::StartDelayOfEstimate() const {
    if (m_estimate == 0) return kFirstStartDelay;
    const int64_t delay = int64_t(m_estimate) + m_packetDuration + kFirstStartDelay;
    return uint32_t(std::clamp<int64_t>(delay, 0, kMaxStartDelay));
}

void CJitterEstimation::AppendPacket(uint32_t /*time*/, uint32_t duration) {
    const uint32_t now = WBASELIB::timeGetTime();
    if (int32_t(duration) != m_packetDuration) {
        Reset();
        m_packetDuration = int32_t(duration);
        m_lastArrival = now;
    }
    const int32_t gap = int32_t(now - m_lastArrival);
    const double z = gap > 0 ? double(gap) : 0.0;
    m_lastArrival = now;

    const double x = UpdateFilter(z);
    m_estimate = x > 0 ? int32_t(uint32_t(x)) : 0;
    if (m_estimate > 0 && uint32_t(m_estimate) > m_peak) {
        m_peak = uint32_t(m_estimate);
        m_peakTime = now;
    }
    if (now - m_peakTime > kPeakTimeoutMs) {
        AUDIOFILTER_LOG(kBufferLogSource, "jitter: maxdelay timeout, curTime:%d, lastdelaytime:%d\n", now, m_peakTime);
        m_peak = 0;
    }
    m_startDelay = StartDelayOfEstimate();
}

bool CJitterEstimation::NeedAdjustBuffer(uint32_t bufferedDelay) {
    const int64_t need = int64_t(m_peak) + m_startDelay + 2 * int64_t(m_packetDuration);
    if (need >= int64_t(bufferedDelay)) {
        m_adjustPending = false;
        return false;
    }
    const uint32_t now = WBASELIB::timeGetTime();
    if (!m_adjustPending) {
        m_adjustPending = true;
        m_pendingTime = now;
        return false;
    }
    if (now - m_pendingTime < kAdjustAfterMs) return false;
    m_startDelay = StartDelayOfEstimate();
    m_adjustPending = false;
    AUDIOFILTER_LOG(kBufferLogSource, "adjsut needbuffer:%d, dwBufferDelay:%d, startDely:%d, maxdelay:%d\n",
                    int(need), bufferedDelay, m_startDelay, m_peak);
    const int32_t lowered = int32_t(m_peak) - m_packetDuration / 4;
    m_peak = lowered > 0 ? uint32_t(lowered) : 0;
    m_peakTime = now;
    return true;
}

void CJitterEstimation::StartPlay() {
    m_peak = 0;
    m_peakTime = WBASELIB::timeGetTime();
}

// ---- RealTimeAudioSourceBuffer ----

RealTimeAudioSourceBuffer::RealTimeAudioSourceBuffer(bool hasHeader, uint32_t sourceId)
    : AudioSourceBuffer(hasHeader), m_sourceId(sourceId) {}

RealTimeAudioSourceBuffer::~RealTimeAudioSourceBuffer() { Close(); }

bool RealTimeAudioSourceBuffer::RefusedUnderLock(uint32_t time, uint32_t duration, uint32_t now) {
    const int32_t offset = int32_t(time - now);
    if (!m_hasClock || now - m_lastWrite > kFreshStartMs) {
        m_hasClock = true;
        m_clockOffset = offset;
    }
    const char* why = nullptr;
    const int32_t ahead = After(uint32_t(offset), uint32_t(m_clockOffset));
    if (ahead > int32_t(kFutureMs)) {
        why = "bad";
    } else if (m_hasPosition && After(time + duration / 2, m_playedUntil) < 0) {
        // More than half of it was played or concealed already; a few milliseconds of overlap
        // (a sender's stamps are not exact) still play.
        why = "late";
    } else {
        for (const CAudioBuffer* e : m_queue)
            if (After(e->m_timestamp, time) == 0) why = "late";
    }
    if (why == nullptr) {
        m_refusedRun = 0;
        m_lastWrite = now;
        if (ahead > 0) m_clockOffset = offset;
        return false;
    }
    // Only refusals that agree on one clock (as a restarted sender's packets do) make a run; a
    // repeated packet adds nothing to it, and one on another clock starts another run.
    if (m_refusedRun == 0 || std::abs(After(uint32_t(offset), uint32_t(m_runOffset))) > int32_t(kRunSpreadMs)) {
        m_refusedRun = 0;
        m_runOffset = offset;
    } else if (After(time, m_lastRefused) == 0) {
        --m_refusedRun;
    }
    m_lastRefused = time;
    // Late packets within kFutureMs of the stream's own clock are a batch held back in the
    // network while its hole was concealed (up to kMaxConcealMs of packets): they take a longer
    // run, so that they are dropped instead of starting the buffer afresh at old audio.
    const bool ownClock = why[0] == 'l' && ahead >= -int32_t(kFutureMs);
    if (++m_refusedRun < (ownClock ? kOwnClockResyncRefusals : kResyncRefusals)) {
        uint32_t& count = why[0] == 'b' ? m_counters.bad : m_counters.late;
        if (count++ == 0)
            AUDIOFILTER_LOG(kBufferLogSource,
                            "RealTimeAudioSourceBuffer drop %s packet sourceid=%d, time=%u, played=%u (logged once)",
                            why, m_sourceId, time, m_playedUntil);
        return true;
    }
    // The sender's capture clock jumped: what is queued belongs to the old one.
    AUDIOFILTER_LOG(kBufferLogSource, "RealTimeAudioSourceBuffer resync sourceid=%d, time=%u, played=%u", m_sourceId,
                    time, m_playedUntil);
    ++m_counters.resyncs;
    while (!m_queue.empty()) DropFront();
    m_bufferedDelay = 0;
    m_play = false;
    m_hasPosition = false;
    m_concealing = false;
    ResetLevelUnderLock();
    m_hasClock = true;
    m_clockOffset = offset;
    m_lastWrite = now;
    m_refusedRun = 0;
    return false;
}

void RealTimeAudioSourceBuffer::MovePosition(uint32_t end) {
    if (!m_hasPosition || After(end, m_playedUntil) > 0) m_playedUntil = end;
    m_hasPosition = true;
}

bool RealTimeAudioSourceBuffer::Write(const uint8_t* data, uint32_t length, uint32_t time, uint32_t duration) {
    if (GetBufferedDelay() >= kMaxDelayMs) {
        AUDIOFILTER_LOG(kBufferLogSource,
                        "RealTimeAudioSourceBuffer Buffer Overflow,BufferDelay=%d, MaxDelay=%d, sourceid=%d",
                        GetBufferedDelay(), kMaxDelayMs, m_sourceId);
        AdjustBuffer(ADJUST_DROP_TO_START_DELAY);
    }
    CAudioBuffer* element = NewElement(data, length, time, duration);
    if (element == nullptr) return false;

    WBASELIB::WAutoLock guard(&m_lock);
    if (m_hasHeader) {
        if (RefusedUnderLock(time, duration, WBASELIB::timeGetTime())) {
            Free(element);
            return false;
        }
        // In capture-time order: a packet overtaken by later ones goes in before them.
        auto at = m_queue.end();
        while (at != m_queue.begin() && After((*(at - 1))->m_timestamp, time) > 0) --at;
        m_queue.insert(at, element);
        element->m_arrival = WBASELIB::timeGetTime();
        if (element->m_level < kQuietLevel) m_lastQuiet = WBASELIB::timeGetTime(), m_quietSeen = true;
    } else {
        m_queue.push_back(element);
    }
    m_bufferedDelay += duration;
    if (!m_play && m_bufferedDelay >= m_jitter.GetStartDelay()) {
        m_play = true;
        m_concealing = false;   // play (re)starts at the first packet queued
        ResetLevelUnderLock();
        m_jitter.StartPlay();
    }
    m_jitter.AppendPacket(time, duration);
    return true;
}

CAudioBuffer* RealTimeAudioSourceBuffer::Read() {
    if (Pool() == nullptr) return nullptr;
    WBASELIB::WAutoLock guard(&m_lock);
    // A packet that came in while the hole it belongs in was being concealed is late by now.
    while (m_hasHeader && m_hasPosition && !m_queue.empty() &&
           After(m_queue.front()->m_timestamp + m_queue.front()->m_duration / 2, m_playedUntil) < 0) {
        CAudioBuffer* late = m_queue.front();
        m_queue.pop_front();
        m_bufferedDelay -= std::min(m_bufferedDelay, late->m_duration);
        ++m_counters.late;
        Free(late);
    }
    if (m_queue.empty()) return nullptr;
    const uint32_t now = WBASELIB::timeGetTime();
    if (m_hasHeader) ShortenUnderLock(now);
    CAudioBuffer* element = m_queue.front();
    m_queue.pop_front();
    m_bufferedDelay -= std::min(m_bufferedDelay, element->m_duration);
    m_stretchRun = 0;
    m_playedArrival = element->m_arrival;
    if (IPlaySyncTime* clock = Clock()) {
        uint32_t playTime = WBASELIB::timeGetTime();
        AudioPacketHeader h;
        uint32_t headerLen = 0;
        if (m_hasHeader && ReadAudioPacketHeader(element->GetPtr(), element->GetDataLen(), &h, &headerLen))
            playTime = h.captureTime;
        clock->SetTime(playTime);
    }
    if (m_hasHeader) {
        MovePosition(element->m_timestamp + element->m_duration);
        m_concealing = true;
        WatchLevel(now, SpanUnderLock());
    }
    // Raw PCM has no capture times to measure the delay by: it sheds by the estimate, one
    // packet every two seconds at most.
    if (!m_hasHeader && m_jitter.NeedAdjustBuffer(m_bufferedDelay)) AdjustBuffer(ADJUST_DROP_OLDEST);
    return element;
}

uint32_t RealTimeAudioSourceBuffer::MissingMs() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_stretchNext = false;
    if (!m_hasHeader || !m_play || !m_concealing || !m_hasPosition) return 0;
    // Dry: bridged while the underrun is short, the play position kept for the next packet.
    auto bridge = [&]() -> uint32_t {
        if (m_stretchRun >= kMaxStretchMs) return 0;
        m_stretchNext = true;
        WatchLevel(WBASELIB::timeGetTime(), 0);
        return kConcealStepMs;
    };
    if (m_queue.empty()) return bridge();
    const CAudioBuffer* front = m_queue.front();
    const int32_t hole = After(front->m_timestamp, m_playedUntil);
    if (hole < int32_t(kConcealStepMs)) return 0;
    if (hole > int32_t(kMaxConcealMs)) {
        // A sender that paused or a burst of loss sends the packet after the hole that much
        // later, and more follow it; a lone one that came sooner is stamped ahead of the stream
        // (accepted, as a sender's clock may jump) and the stream's next packet is merely late.
        if (m_queue.size() == 1 && hole > int32_t(front->m_arrival - m_playedArrival) + int32_t(kMaxConcealMs)) {
            if (const uint32_t ms = bridge()) return ms;
        }
        m_concealing = false;   // jumped: the next packet plays at once
        return 0;
    }
    return uint32_t(hole) / kConcealStepMs * kConcealStepMs;
}

void RealTimeAudioSourceBuffer::SkipMissing(uint32_t ms) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_hasPosition) return;
    if (m_stretchNext) {
        m_stretchNext = false;
        m_stretchRun += ms;
        m_counters.stretchedMs += ms;
        return;
    }
    m_playedUntil += ms;
    m_counters.concealedMs += ms;
}

uint32_t RealTimeAudioSourceBuffer::SpanUnderLock() const {
    if (m_queue.empty()) return 0;
    if (!m_hasPosition) return m_bufferedDelay;
    // The audio queued and the holes that will be concealed between; a longer hole (before a
    // packet stamped far ahead, a sender's clock jumping forward within what is accepted) ends
    // the span, so that the audio before it is not skipped for a deep buffer.
    uint32_t span = 0;
    uint32_t end = m_playedUntil;
    for (const CAudioBuffer* e : m_queue) {
        const int32_t hole = After(e->m_timestamp, end);
        if (hole > int32_t(kMaxConcealMs)) break;
        const int32_t reach = After(e->m_timestamp + e->m_duration, end);
        if (reach <= 0) continue;
        span += uint32_t(reach);
        end = e->m_timestamp + e->m_duration;
    }
    return span;
}

void RealTimeAudioSourceBuffer::ResetLevelUnderLock() {
    m_windowStart = WBASELIB::timeGetTime();
    m_windowLow = kNoLevel;
    m_lastWindowLow = kNoLevel;
    m_wantShorten = false;
    m_stretchRun = 0;
    m_stretchNext = false;
}

void RealTimeAudioSourceBuffer::WatchLevel(uint32_t now, uint32_t span) {
    if (now - m_windowStart >= kLevelWindowMs) {
        // A window without reads (play stopped meanwhile) tells nothing.
        m_lastWindowLow = now - m_windowStart >= 2 * kLevelWindowMs ? kNoLevel : m_windowLow;
        m_windowLow = kNoLevel;
        m_windowStart = now;
    }
    m_windowLow = std::min(m_windowLow, span);
}

void RealTimeAudioSourceBuffer::ShortenUnderLock(uint32_t now) {
    // Far above the aim for a while (a burst after a long outage): down to it at once; seconds
    // of old audio are not worth hearing, and a packet each kShortenEveryMs would take as long.
    if (m_play && m_hasPosition && m_windowLow != kNoLevel && m_windowLow >= kTargetMarginMs + kFlushAboveMs &&
        (m_lastWindowLow != kNoLevel || now - m_windowStart >= kFlushWatchMs)) {
        const uint32_t keep = kTargetMarginMs + 2 * kConcealStepMs;
        while (m_queue.size() > 1 && SpanUnderLock() >= keep + m_queue.front()->m_duration) {
            CAudioBuffer* front = m_queue.front();
            m_queue.pop_front();
            m_bufferedDelay -= std::min(m_bufferedDelay, front->m_duration);
            MovePosition(front->m_timestamp + front->m_duration);
            ++m_counters.shortened;
            Free(front);
        }
        AUDIOFILTER_LOG(kBufferLogSource, "RealTimeAudioSourceBuffer flushed to %u ms, sourceid=%d", SpanUnderLock(),
                        m_sourceId);
        m_windowLow = m_lastWindowLow = SpanUnderLock();
        m_lastShorten = now;
        m_wantShorten = false;
        return;
    }
    if (!m_play || !m_hasPosition || m_queue.size() < 2 || m_lastWindowLow == kNoLevel ||
        m_windowLow == kNoLevel) {
        m_wantShorten = false;
        return;
    }
    CAudioBuffer* front = m_queue.front();
    const uint32_t low = std::min(m_windowLow, m_lastWindowLow);
    if (low < kTargetMarginMs + front->m_duration) {
        m_wantShorten = false;
        return;
    }
    if (now - m_lastShorten < kShortenEveryMs) return;
    // Only a packet the next one follows on: skipping it must not jump a hole as well.
    if (After(m_queue[1]->m_timestamp, front->m_timestamp + front->m_duration) > int32_t(front->m_duration / 2))
        return;
    if (!m_wantShorten) {
        m_wantShorten = true;
        m_wantSince = now;
    }
    // A quiet packet is skipped unheard; a loud one only when none came for a while, or when
    // the delay is far above its target (a burst after an outage). A stream that pauses (speech)
    // is given the length of a talk spurt to reach its next pause, so that speech is not cut
    // while a pause is on its way; one without pauses (music, a sender that gives no level)
    // waits only briefly.
    const bool quiet = front->m_level < kQuietLevel;
    const bool pauses = m_quietSeen && now - m_lastQuiet < kPausesSeenMs;
    const uint32_t wait = pauses ? kSpurtWaitMs : kQuietWaitMs;
    const bool far = low >= kTargetMarginMs + (pauses ? kSpurtFarPackets : kFarPackets) * front->m_duration;
    if (!quiet && !far && now - m_wantSince < wait) return;
    m_queue.pop_front();
    m_bufferedDelay -= std::min(m_bufferedDelay, front->m_duration);
    MovePosition(front->m_timestamp + front->m_duration);
    m_windowLow -= std::min(m_windowLow, front->m_duration);
    m_lastWindowLow -= std::min(m_lastWindowLow, front->m_duration);
    ++m_counters.shortened;
    m_lastShorten = now;
    m_wantShorten = false;
    Free(front);
}

RealTimeBufferCounters RealTimeAudioSourceBuffer::Counters() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_counters;
}

void RealTimeAudioSourceBuffer::DropFront() {
    CAudioBuffer* element = m_queue.front();
    m_queue.pop_front();
    m_bufferedDelay -= std::min(m_bufferedDelay, element->m_duration);
    // A packet dropped to shorten the buffer is passed, not concealed.
    if (m_hasHeader) MovePosition(element->m_timestamp + element->m_duration);
    Free(element);
}

void RealTimeAudioSourceBuffer::AdjustBuffer(AdjustBufferType type) {
    WBASELIB::WAutoLock guard(&m_lock);
    AUDIOFILTER_LOG(kBufferLogSource, "EncodedAudioSource ReduceBuffer sourceid:%d, currentDelay:%d", m_sourceId,
                    m_bufferedDelay);
    switch (type) {
        case ADJUST_DROP_OLDEST:
            if (!m_queue.empty()) DropFront();
            break;
        case ADJUST_DROP_ALL:
            while (!m_queue.empty()) DropFront();
            break;
        case ADJUST_DROP_TO_START_DELAY:
            while (!m_queue.empty() && m_bufferedDelay > m_jitter.GetStartDelay()) DropFront();
            break;
    }
    if (m_queue.empty()) m_bufferedDelay = 0;
}

void RealTimeAudioSourceBuffer::Close() {
    WBASELIB::WAutoLock guard(&m_lock);
    while (!m_queue.empty()) DropFront();
    m_bufferedDelay = 0;
    m_jitter.Reset();
    m_play = false;
    m_hasPosition = false;
    m_concealing = false;
    ResetLevelUnderLock();
    m_hasClock = false;
    m_refusedRun = 0;
    m_quietSeen = false;
}

bool RealTimeAudioSourceBuffer::IsPlay() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_play;
}

void RealTimeAudioSourceBuffer::SetStopPlay() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_play = false;
}

uint32_t RealTimeAudioSourceBuffer::AudioBufferLen() {
    WBASELIB::WAutoLock guard(&m_lock);
    return uint32_t(m_queue.size());
}

uint32_t RealTimeAudioSourceBuffer::GetBufferedDelay() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_bufferedDelay;
}

uint32_t RealTimeAudioSourceBuffer::GetStartDelay() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_jitter.GetStartDelay();
}

// ---- OfflineAudioSourceBuffer ----

OfflineAudioSourceBuffer::~OfflineAudioSourceBuffer() { Close(); }

bool OfflineAudioSourceBuffer::Write(const uint8_t* data, uint32_t length, uint32_t time, uint32_t duration) {
    CAudioBuffer* element = NewElement(data, length, time, duration);
    if (element == nullptr) return false;
    m_queue.push_back(element);
    return true;
}

CAudioBuffer* OfflineAudioSourceBuffer::Read() {
    IPlaySyncTime* clock = Clock();
    if (clock == nullptr || Pool() == nullptr) return nullptr;
    const uint32_t now = clock->GetTime();
    while (!m_queue.empty()) {
        CAudioBuffer* element = m_queue.front();
        const uint32_t t = element->m_timestamp;
        const uint32_t d = element->m_duration;
        if (now - t < d + 20) {
            m_queue.pop_front();
            return element;
        }
        if (t + d >= now) return nullptr;
        m_queue.pop_front();
        AUDIOFILTER_LOG(kBufferLogSource, "drop on frame cur %d, pkt %d", now, t);
        Free(element);
    }
    return nullptr;
}

void OfflineAudioSourceBuffer::Close() {
    while (!m_queue.empty()) {
        Free(m_queue.front());
        m_queue.pop_front();
    }
}

}  // namespace audio_filter
