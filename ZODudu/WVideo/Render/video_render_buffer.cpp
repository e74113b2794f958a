#include "ZODudu/WVideo/Render/video_render_buffer.h"

#include <algorithm>

#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/WVideo/WVideo.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/LogJson.h"

namespace wvideo {

namespace {

constexpr const char* kRenderBufferSource = "ZODudu/WVideo/Render/video_render_buffer";

uint32_t FrameTimeStamp(const BytesObject* object) {
    VideoFrameHeaderV1 h;
    VideoFrameHeaderV1::Read(const_cast<BytesObject*>(object)->GetData(), object->GetDataLen(), &h);
    return h.TimeStamp();
}

// a - b in the frame headers' time-stamp domain, which wraps at 2^27 ms (37 hours): the stamps
// of a sender's frames, and the play clocks anchored on them, compare there. Positive when a is
// after b (by less than half the domain).
int32_t StampDiff(uint32_t a, uint32_t b) {
    constexpr int kShift = 32 - 27;
    static_assert(VideoFrameHeaderV1::kTimeStampMask == (1u << 27) - 1, "27-bit stamps");
    return int32_t(((a - b) & VideoFrameHeaderV1::kTimeStampMask) << kShift) >> kShift;
}

uint32_t ClampWait(uint32_t wait) {
    if (wait < CVideoRenderBuffer::kMinWaitMs) return CVideoRenderBuffer::kMinWaitMs;
    if (wait > CVideoRenderBuffer::kMaxWaitMs) return CVideoRenderBuffer::kMaxWaitMs;
    return wait;
}

}  // namespace

// ---- JitterBuffer ----

void JitterBuffer::Reset() {
    m_baseDelay = 0;
    m_currentDelay = 0;
    m_windowMax = kNoMaximum;
    m_belowCount = 0;
    m_first = true;
}

void JitterBuffer::PutFrame(uint32_t ts) {
    const uint32_t raw = WBASELIB::timeGetTime() - ts;
    if (m_first) {
        m_baseDelay = m_currentDelay = int32_t(raw);
        m_first = false;
        return;
    }
    // Near the first frame's delay in the stamps' domain: the stamps' wrap is no jump in delay.
    const int32_t delay = m_baseDelay + StampDiff(raw, uint32_t(m_baseDelay));
    const int32_t before = m_currentDelay;
    if (delay > m_windowMax) m_windowMax = delay;
    if (delay < m_currentDelay) {
        const int32_t count = m_belowCount++;
        if (count >= 50) {
            int32_t step = int32_t((int64_t(m_currentDelay) - int64_t(m_windowMax)) / 3);
            if (step < 1) step = 1;
            m_currentDelay -= step;
            m_windowMax = kNoMaximum;
            m_belowCount = 0;
        }
    } else if (delay > m_currentDelay) {
        m_currentDelay = m_windowMax;
        m_belowCount = 0;
    } else {
        m_belowCount = 0;
    }
    if (m_callback != nullptr && m_currentDelay != before) m_callback->OnJitterUpdate(m_currentDelay - m_baseDelay);
}

// ---- CVideoRenderBuffer ----

CVideoRenderBuffer::CVideoRenderBuffer() {
    m_ownClock.Reset();
    ResetStats(WBASELIB::timeGetTime());
}

CVideoRenderBuffer::~CVideoRenderBuffer() { DropFrames(); }

bool CVideoRenderBuffer::WriteData(const uint8_t* data, uint32_t length) {
    VideoFrameHeaderV1 h;
    if (!VideoFrameHeaderV1::Read(data, length, &h) || length > kMaxQueuedBytes) return false;
    const uint32_t ts = h.TimeStamp();
    bool overflow = false;
    bool dropped = false;
    bool restart = false;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        // Against the last frame taken or, before the first take, the oldest queued.
        const bool haveRef = m_haveTaken || !m_queue.empty();
        const int32_t behind = haveRef ? StampDiff(m_haveTaken ? m_lastTaken : m_oldest, ts) : 0;
        const int32_t ahead = m_queue.empty() ? 0 : StampDiff(ts, m_newest);
        const bool far = behind >= int32_t(kResetDistanceMs) || ahead >= int32_t(kResetDistanceMs);
        const uint32_t now = WBASELIB::timeGetTime();
        if (far && now - m_lastHeard < kJumpQuietMs) {
            // Far from a time line still being heard: a stray frame (a stale copy, a stamp gone
            // wrong), not the sender's new time line, which replaces the old one.
            if (m_lateFrames++ == 0)
                WVIDEO_LOG(kRenderBufferSource, "ERR:Render buffer late frame dropped, smtID:%d.\n", int(m_streamId));
            return false;
        }
        m_lastHeard = now;
        if (far) {
            // The sender's time stamps jumped: what is queued belongs to another time line.
            WVIDEO_LOG(kRenderBufferSource, "ERR:Render buffer time stamps jumped, smtID:%d.\n", int(m_streamId));
            restart = true;
            m_ownClock.Reset();
            DropFrames();
            m_haveTaken = false;
            m_awaitKeyFrame = false;
        } else if (behind > 0 && m_haveTaken) {
            // A frame after it is shown already: too late to be shown in order.
            if (m_lateFrames++ == 0)
                WVIDEO_LOG(kRenderBufferSource, "ERR:Render buffer late frame dropped, smtID:%d.\n", int(m_streamId));
            return false;
        }
        if (restart) {
        } else if (h.KeyFrame()) {
            // A key frame needs nothing before it: a queue too long (in time, frames or bytes) goes.
            overflow = StampDiff(m_newest, m_oldest) >= int32_t(kOverflowSpanMs) || m_queue.size() >= kMaxQueuedFrames ||
                       m_queuedBytes + length > kMaxQueuedBytes;
            m_awaitKeyFrame = false;
        } else if (m_awaitKeyFrame) {
            dropped = true;
        } else if (m_queue.size() >= kMaxQueuedFrames || m_queuedBytes + length > kMaxQueuedBytes) {
            // Frames come faster than they are played (whatever their time stamps say): the
            // queue goes, and with it every frame up to the next key frame, which the frames
            // after the dropped ones need.
            overflow = true;
            dropped = true;
            m_awaitKeyFrame = true;
        }
        if (overflow) {
            WVIDEO_LOG(kRenderBufferSource, "ERR:Render buffer overflow, smtID:%d.\n", int(m_streamId));
            m_ownClock.Reset();
            DropFrames();
        }
    }
    if (overflow || restart) m_jitter.Reset();
    if (dropped) return false;
    BytesObject* object = m_pool != nullptr ? m_pool->Alloc(length) : nullptr;
    if (object == nullptr) {
        WVIDEO_LOG(kRenderBufferSource, "ERR:Render buffer alloc fail, smtID:%d.\n", int(m_streamId));
        return false;
    }
    if (object->GetCapacity() < length || object->GetData() == nullptr) {
        WVIDEO_LOG(kRenderBufferSource, "ERR:Render buffer writedata fail len=%d", int(length));
        object->Release();
        return false;
    }
    std::copy(data, data + length, object->GetData());
    object->SetDataLen(length);
    {
        WBASELIB::WAutoLock lock(&m_lock);
        if (m_queue.empty()) {
            m_oldest = ts;
            m_newest = ts;
        }
        // In time-stamp order (a frame overtaken on the way goes before the ones that overtook
        // it; equal stamps keep their arrival order); the newest stays the largest stamp.
        auto at = m_queue.end();
        while (at != m_queue.begin() && StampDiff(FrameTimeStamp(*(at - 1)), ts) > 0) --at;
        if (at == m_queue.begin()) m_oldest = ts;
        m_queue.insert(at, object);
        m_queuedBytes += length;
        if (StampDiff(ts, m_newest) > 0) m_newest = ts;
    }
    m_jitter.PutFrame(ts);
    return true;
}

void CVideoRenderBuffer::SetSyncTime(IPlaySyncTime* sync) {
    WBASELIB::WAutoLock lock(&m_lock);
    m_sync = sync;
}

void CVideoRenderBuffer::Clear() {
    WBASELIB::WAutoLock lock(&m_lock);
    for (BytesObject* object : m_queue) object->Release();
    m_queue.clear();
    m_queuedBytes = 0;
    // A paused or closed stream starts again: nothing it sends then is late.
    m_haveTaken = false;
}

void CVideoRenderBuffer::DropFrames() {
    WBASELIB::WAutoLock lock(&m_lock);
    for (BytesObject* object : m_queue) object->Release();
    m_queue.clear();
    m_queuedBytes = 0;
    m_oldest = 0;
    m_newest = 0;
    m_haveTaken = false;
}

uint32_t CVideoRenderBuffer::QueuedFrames() {
    WBASELIB::WAutoLock lock(&m_lock);
    return uint32_t(m_queue.size());
}

uint32_t CVideoRenderBuffer::OldestTimeStamp() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_oldest;
}

uint32_t CVideoRenderBuffer::NewestTimeStamp() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_newest;
}

bool CVideoRenderBuffer::FreshSharedTime(uint32_t now, bool futureFresh, uint32_t* time) {
    if (m_sync == nullptr) return false;
    const uint32_t setTick = m_sync->GetBaseTick();
    if (setTick == 0) return false;
    const uint32_t age = now - setTick;
    const bool fresh = futureFresh ? int32_t(age) <= 3999 : age <= 3999;
    if (!fresh) return false;
    const uint32_t t = m_sync->GetTime();
    if (t == 0) return false;
    *time = t;
    return true;
}

void CVideoRenderBuffer::OnJitterUpdate(int32_t delta) {
    WBASELIB::WAutoLock lock(&m_lock);
    uint32_t shared = 0;
    if (FreshSharedTime(WBASELIB::timeGetTime(), false, &shared)) {
        m_lastJitterDelta = delta;
        return;
    }
    const uint32_t t = OwnClockSet() ? m_ownClock.GetTime() : m_oldest;
    m_ownClock.SetTime(t - uint32_t(delta) + uint32_t(m_lastJitterDelta));
    m_lastJitterDelta = delta;
}

bool CVideoRenderBuffer::SyncTime(uint32_t now) {
    uint32_t t = 0;
    if (!FreshSharedTime(now, true, &t)) {
        t = OwnClockSet() ? m_ownClock.GetTime() : m_oldest;
        if (t == 0) return false;
    }
    m_ownClock.SetTime(t);
    const int32_t span = StampDiff(m_newest, m_oldest);
    const double rate = span < int32_t(kFastSpanMs) ? 1.0 : std::min(kMaxClockRate, double(span) * 2 / 4000);
    m_ownClock.SetRate(rate);
    m_lastSync = now;
    return true;
}

BytesObject* CVideoRenderBuffer::TakeFirst() {
    BytesObject* object = m_queue.front();
    m_queue.pop_front();
    m_queuedBytes -= std::min<size_t>(m_queuedBytes, object->GetDataLen());
    m_lastTaken = FrameTimeStamp(object);
    m_haveTaken = true;
    if (m_queue.empty()) {
        m_oldest = 0;
        m_newest = 0;
    } else {
        m_oldest = FrameTimeStamp(m_queue.front());
    }
    return object;
}

BytesObject* CVideoRenderBuffer::GetFrame(uint32_t* wait) {
    uint32_t unused = 0;
    if (wait == nullptr) wait = &unused;
    WBASELIB::WAutoLock lock(&m_lock);
    const uint32_t now = WBASELIB::timeGetTime();
    if (now - m_lastSync >= 2001 && !SyncTime(now)) {
        *wait = kMinWaitMs;
        return nullptr;
    }
    uint32_t clock = m_ownClock.GetTime();
    if (m_queue.empty()) {
        *wait = ClampWait(*wait);
        return nullptr;
    }
    const uint32_t ts = FrameTimeStamp(m_queue.front());
    const int32_t distance = StampDiff(ts, clock);
    if (distance >= int32_t(kResetDistanceMs) || distance <= -int32_t(kResetDistanceMs)) {
        m_ownClock.Reset();
        WVIDEO_LOG(kRenderBufferSource, "reset time");
        if (!SyncTime(now)) {
            // Nothing to anchor the clock on: the frame stays queued until a time source appears
            // (a fresh shared clock) or the next key frame's overflow drops the queue.
            *wait = kMinWaitMs;
            return nullptr;
        }
        clock = m_ownClock.GetTime();
    }

    const int32_t ahead = StampDiff(ts, clock);
    if (ahead > 0) {
        if (ahead > 1999 || StampDiff(m_newest, m_oldest) >= int32_t(kFastSpanMs)) {
            BytesObject* object = TakeFirst();
            const int32_t rate = m_frameRate.load(std::memory_order_relaxed);
            *wait = ClampWait(rate != 0 ? uint32_t(1000 / rate) : 0);
            return object;
        }
        *wait = ClampWait(uint32_t(double(ahead) / m_ownClock.GetRate()));
        return nullptr;
    }

    // Due.
    if (m_lagWindowStart == 0) m_lagWindowStart = now;
    const int32_t lag = StampDiff(clock, ts);
    if (lag >= int32_t(kStallMs)) {
        if (m_lagStart == 0) m_lagStart = now;
    } else if (m_lagStart != 0) {
        EndLag(now);
    }
    if (now - m_lastTake < kStallMs) {
        EndStall(now);
    } else if (m_stallStart.load(std::memory_order_acquire) == 0) {
        m_stallStart.store(m_lastTake, std::memory_order_release);
    }
    m_lastTake = now;
    BytesObject* object = TakeFirst();
    if (!m_queue.empty()) {
        const int32_t next = StampDiff(m_oldest, clock);
        *wait = ClampWait(next >= 1 ? uint32_t(double(next) / m_ownClock.GetRate()) : 0);
    } else {
        *wait = kMinWaitMs;
    }
    return object;
}

void CVideoRenderBuffer::EndLag(uint32_t now) {
    ++m_lagCount;
    m_lagTotal += now - m_lagStart;
    m_lagStart = 0;
    if (now - m_lagWindowStart >= kStatsWindowMs) {
        ZbMeeting::LogJson json;
        json.StartObject();
        json.AddInt("stmid", m_streamId);
        json.AddInt("usyccount", m_lagCount);
        json.AddInt("usyctime", m_lagTotal);
        json.EndObject();
        WVIDEO_LOG(kRenderBufferSource, "%s", json.ToString());
        m_lagWindowStart = now;
        m_lagCount = 0;
        m_lagTotal = 0;
    }
}

void CVideoRenderBuffer::EndStall(uint32_t now) {
    uint32_t start = m_stallStart.exchange(0, std::memory_order_acq_rel);
    if (start == 0) return;
    if (m_cartonStats.load(std::memory_order_acquire)) {
        WBASELIB::WAutoLock lock(&m_recordsLock);
        m_records.push_back({start, now - start, false});
    }
    ++m_stallCount;
    m_stallTotal += now - start;
    if (now - m_stallWindowStart >= kStatsWindowMs) {
        ZbMeeting::LogJson json;
        json.StartObject();
        json.AddString("title", "videostuck");
        json.AddInt("stmid", m_streamId);
        json.AddInt("stuckcount", m_stallCount);
        json.AddInt("stucktime", m_stallTotal);
        json.AddInt("duration", now - m_stallWindowStart);
        json.EndObject();
        WVIDEO_LOG(kRenderBufferSource, "%s", json.ToString());
        m_stallWindowStart = now;
        m_stallCount = 0;
        m_stallTotal = 0;
    }
}

int32_t CVideoRenderBuffer::StartCartonStats() {
    m_cartonStats.store(true, std::memory_order_release);
    WBASELIB::WAutoLock lock(&m_recordsLock);
    m_records.clear();
    return 0;
}

int32_t CVideoRenderBuffer::StopCartonStats() {
    m_cartonStats.store(false, std::memory_order_release);
    return 0;
}

int32_t CVideoRenderBuffer::GetCartonStats(const char* key, void* reporter) {
    if (key == nullptr || reporter == nullptr) return int32_t(0x80004005);
    const uint32_t now = WBASELIB::timeGetTime();
    WBASELIB::WAutoLock lock(&m_recordsLock);
    uint32_t start = m_stallStart.load(std::memory_order_acquire);
    // A running stall is reported up to now and goes on from now; the render thread may end it
    // meanwhile, in which case it records the rest itself.
    while (start != 0 && !m_stallStart.compare_exchange_weak(start, now, std::memory_order_acq_rel)) {
    }
    if (start != 0) m_records.push_back({start, now - start, false});
    IZbpMds* mds = static_cast<IZbpMds*>(reporter);
    for (const StallRecord& r : m_records) mds->OnCartonStats(key, 2, r.start, r.duration, r.flag);
    m_records.clear();
    return 0;
}

void CVideoRenderBuffer::ResetStats(uint32_t now) {
    WBASELIB::WAutoLock lock(&m_lock);
    m_lagWindowStart = now;
    m_lagStart = 0;
    m_lagCount = 0;
    m_lagTotal = 0;
    m_lastTake = now;
    m_stallWindowStart = now;
    m_stallStart.store(0, std::memory_order_release);
    m_stallTotal = 0;
    m_stallCount = 0;
}

}  // namespace wvideo
