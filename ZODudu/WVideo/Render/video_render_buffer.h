// The play-out buffer of one received coded video stream. The writer's thread queues each frame
// (video frame header first) in a pooled byte object; the render thread takes the frame that is
// due against a play clock: the clock shared with the user's audio (SetSyncTime) while that clock
// is fresh, else a clock of the buffer's own, anchored on the frames' time stamps. The jitter
// estimate (JitterBuffer) moves the own clock back by every rise of the frames' arrival delay, so
// that late frames still find their turn, and forward again as the delay falls; a queue spanning
// 2 s or more plays faster (span x 2 / 4000, at most kMaxClockRate) until it has caught up. A
// queue spanning 4 s, or holding kMaxQueuedFrames frames or kMaxQueuedBytes, is dropped (see
// WriteData). Frames are
// queued in time-stamp order (one overtaken on the way is put back in its place); one older than
// the last frame taken comes too late to be shown in order and is dropped; time stamps that jump
// 5 s or more away start a new time line (queue dropped, clocks anchored afresh) once the old
// line has gone quiet (kJumpQuietMs), and are dropped as strays while it is still heard. Time stamps,
// and the play clocks against them, compare in the headers' 27-bit domain: the stamps' wrap every
// 37 hours is no jump. The buffer also counts stalls
// (takes 300 ms or more apart) and lags behind the clock, logs them every 5 s and hands stall
// intervals to the media statistics reporter (GetCartonStats).
//
// Locks, in this order: the buffer lock (m_lock, recursive: queue, time stamps, key-frame wait, jitter delta,
// shared clock pointer, statistics of the render thread) -> the own clock's lock (inside
// CAVPlaySyncTime) and the shared clock's own lock. The stall records have their own lock
// (m_recordsLock), taken alone or last. The stall start is atomic: GetCartonStats reads and
// replaces it from the statistics caller's thread. Nothing outside is called under a lock but the
// clocks and, in GetCartonStats, the reporter (under the records lock: it must not call back
// into this buffer).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "ZODudu/ROdaVU/ZbBytesObjectPool.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/IPlaySyncTime.h"
#include "framecore/base/WLock.h"

class IZbpMds;

namespace wvideo {

using BytesObject = zbutil::ZbBytesObject<zbutil::ZbVoidClass>;
using BytesObjectPool = zbutil::ZbBytesObjectPool<zbutil::ZbVoidClass>;

// Told when the jitter estimate moves: delta = the estimate - the first frame's delay.
class JitterBufferUpdataCallBack {
public:
    virtual void OnJitterUpdate(int32_t delta) = 0;
    virtual ~JitterBufferUpdataCallBack() = default;
};

// The arrival delay estimate: jumps up at once to the largest delay seen, and creeps down by a
// third of its distance to the recent maximum (at least 1 ms) only after more than 50 frames in
// a row arrived earlier than estimated. Used on one thread (the writer's).
class JitterBuffer {
public:
    explicit JitterBuffer(JitterBufferUpdataCallBack* callback) : m_callback(callback) {}
    virtual ~JitterBuffer() = default;
    JitterBuffer(const JitterBuffer&) = delete;
    JitterBuffer& operator=(const JitterBuffer&) = delete;

    // The next frame starts the estimate afresh.
    void Reset();
    // One frame of time stamp ts arrived now (WBASELIB::timeGetTime).
    void PutFrame(uint32_t ts);

    int32_t BaseDelay() const { return m_baseDelay; }
    int32_t CurrentDelay() const { return m_currentDelay; }

private:
    static constexpr int32_t kNoMaximum = -2147483647;
    int32_t m_baseDelay = 0;
    int32_t m_currentDelay = 0;
    int32_t m_windowMax = kNoMaximum;
    int32_t m_belowCount = 0;
    bool m_first = true;
    JitterBufferUpdataCallBack* m_callback;
};

class CVideoRenderBuffer : public JitterBufferUpdataCallBack {
public:
    // Queues spanning this long play faster; a key frame arriving at twice it drops the queue.
    static constexpr uint32_t kFastSpanMs = 2000;
    static constexpr double kMaxClockRate = 2.0;
    static constexpr uint32_t kOverflowSpanMs = 4000;
    // Frames queued at most: one more drops the queue (a key frame is then queued, other frames
    // are dropped up to the next key frame), whatever the span.
    static constexpr size_t kMaxQueuedFrames = 600;
    // Bytes queued at most, as kMaxQueuedFrames (a frame larger than this is refused): the pool
    // holds what the queue held at its fullest.
    static constexpr size_t kMaxQueuedBytes = 64u << 20;
    static constexpr uint32_t kResetDistanceMs = 5000;
    // A frame that far away starts a new time line only once the current one has not been heard
    // (no frame near it written) for this long, shorter than a stall; until then it is dropped as
    // a stray.
    static constexpr uint32_t kJumpQuietMs = 200;
    static constexpr uint32_t kStallMs = 300;
    static constexpr uint32_t kStatsWindowMs = 5000;
    static constexpr uint32_t kMinWaitMs = 10;
    static constexpr uint32_t kMaxWaitMs = 2000;

    struct StallRecord {
        uint32_t start;
        uint32_t duration;
        bool flag;
    };

    CVideoRenderBuffer();
    // Drops what is queued.
    ~CVideoRenderBuffer() override;
    CVideoRenderBuffer(const CVideoRenderBuffer&) = delete;
    CVideoRenderBuffer& operator=(const CVideoRenderBuffer&) = delete;

    // The pool the frames are held in (not owned) and the stream id of the logs.
    void SetPool(BytesObjectPool* pool) { m_pool = pool; }
    void SetStreamId(uint32_t id) { m_streamId = id; }
    // The received frame rate: early frames taken at once come 1000 / rate ms apart.
    void SetFrameRate(int32_t rate) { m_frameRate.store(rate, std::memory_order_relaxed); }

    // Queues one frame (header first), in time-stamp order. False, the frame lost, for a frame
    // shorter than its header or larger than kMaxQueuedBytes, one the pool cannot hold (logged), a
    // late frame (older than the
    // last one taken; the first is logged, all counted), and a non-key frame that finds the queue
    // full or comes after such a frame before the next key frame. A frame 5 s or more behind the
    // last one taken (before the first take: the oldest queued) or ahead of the newest queued
    // drops the queue and restarts the own clock and the jitter estimate ("time stamps jumped",
    // logged) when no nearer frame came in the last kJumpQuietMs; else it is lost as late.
    bool WriteData(const uint8_t* data, uint32_t length);
    // The frame that is due (one reference, for the caller to Release), or null. *wait carries in
    // the previous wait and carries out the time until the next call should come (10 to 2000 ms).
    BytesObject* GetFrame(uint32_t* wait);
    // The shared clock (not owned; null: none).
    void SetSyncTime(IPlaySyncTime* sync);
    // Releases every queued frame and forgets the last one taken; the time stamps stay.
    void Clear();
    // Releases every queued frame, sets both time stamps to 0 and forgets the last one taken.
    void DropFrames();
    void OnJitterUpdate(int32_t delta) override;

    int32_t StartCartonStats();
    int32_t StopCartonStats();
    // Hands every recorded stall (and a running one, which then goes on from now) to the reporter
    // (an IZbpMds*) as video (media type 2) under key; 0x80004005 for a null argument.
    int32_t GetCartonStats(const char* key, void* reporter);
    // Restarts the lag and stall statistics at now.
    void ResetStats(uint32_t now);

    // Frames queued, read under the buffer lock.
    uint32_t QueuedFrames();

    // For tests and diagnostics.
    uint32_t OldestTimeStamp();
    uint32_t NewestTimeStamp();
    uint32_t OwnClockTime() { return m_ownClock.GetTime(); }
    double OwnClockRate() { return m_ownClock.GetRate(); }
    bool OwnClockSet() { return m_ownClock.GetBaseTick() != 0; }
    const JitterBuffer& Jitter() const { return m_jitter; }
    uint32_t LateFrames() {
        WBASELIB::WAutoLock lock(&m_lock);
        return m_lateFrames;
    }

private:
    // The shared clock when set within the last 3999 ms and not at 0; futureFresh says whether a
    // set moment after now counts as fresh.
    bool FreshSharedTime(uint32_t now, bool futureFresh, uint32_t* time);
    bool SyncTime(uint32_t now);
    // Takes the first frame off the queue; oldest = the next one's time stamp (0 and 0 when empty).
    BytesObject* TakeFirst();
    void EndLag(uint32_t now);
    void EndStall(uint32_t now);

    WBASELIB::WLock m_lock;
    std::deque<BytesObject*> m_queue;
    size_t m_queuedBytes = 0;  // the queued frames' lengths
    BytesObjectPool* m_pool = nullptr;
    uint32_t m_oldest = 0;
    uint32_t m_newest = 0;
    bool m_awaitKeyFrame = false;
    uint32_t m_lastTaken = 0;    // time stamp of the last frame taken
    uint32_t m_lastHeard = 0;    // tick of the last frame written that was near the time line
    bool m_haveTaken = false;    // since construction or a new time line
    uint32_t m_lateFrames = 0;  // a full queue was dropped: frames up to the next key frame go
    IPlaySyncTime* m_sync = nullptr;
    wmultiavmp::CAVPlaySyncTime m_ownClock;
    uint32_t m_lastSync = 0;
    uint32_t m_streamId = 0;
    JitterBuffer m_jitter{this};
    int32_t m_lastJitterDelta = 0;
    std::atomic<int32_t> m_frameRate{15};

    // Lags behind the clock of 300 ms or more.
    uint32_t m_lagWindowStart = 0;
    uint32_t m_lagStart = 0;
    uint32_t m_lagCount = 0;
    uint32_t m_lagTotal = 0;
    // Stalls: takes 300 ms or more apart.
    uint32_t m_lastTake = 0;
    uint32_t m_stallWindowStart = 0;
    std::atomic<uint32_t> m_stallStart{0};
    uint32_t m_stallTotal = 0;
    uint32_t m_stallCount = 0;

    WBASELIB::WLock m_recordsLock;
    std::vector<StallRecord> m_records;
    std::atomic<bool> m_cartonStats{false};
};

}  // namespace wvideo
