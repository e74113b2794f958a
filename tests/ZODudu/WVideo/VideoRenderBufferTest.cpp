// The render buffer of a coded video stream, its frame pool and its jitter estimate, on the frozen
// test clock. Frames are bare headers with a few payload bytes: the buffer reads only the key
// flag and the time stamp. Time stamps live in the 27-bit domain of the headers; the own clock is
// anchored on them, so the tests count from a base stamp B.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "ZODudu/WVideo/Render/video_render_buffer.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "framecore/base/WTime.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/peers/media/RecordingStatsReporter.h"

namespace {

using wvideo::BytesObject;
using wvideo::BytesObjectPool;
using wvideo::CVideoRenderBuffer;
using wvideo::JitterBuffer;

constexpr uint32_t B = 1000000;  // a base time stamp

std::vector<uint8_t> Frame(uint32_t ts, bool key = false, size_t payload = 20) {
    std::vector<uint8_t> f(8 + payload, 0x55);
    VideoFrameHeaderV1 h;
    h.SetCodecId(3);
    h.SetKeyFrame(key);
    h.SetMarker(true);
    h.SetWidthDiv8(8);
    h.SetHeightDiv8(6);
    h.SetTimeStamp(ts);
    h.Write(f.data());
    return f;
}

uint32_t StampOf(BytesObject* o) {
    VideoFrameHeaderV1 h;
    VideoFrameHeaderV1::Read(o->GetData(), o->GetDataLen(), &h);
    return h.TimeStamp();
}

class FrozenClock : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        WBASELIB::TestClock::Advance(100000);
    }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }
    static uint32_t Now() { return WBASELIB::timeGetTime(); }
};

// The pool the buffer holds its frames in: capacities in steps of 64, the smallest free one that
// fits reused, the list kept in order of capacity.
TEST(RenderFramePool, SmallestFreeFitInSixtyFourByteSteps) {
    BytesObjectPool pool;
    BytesObject* a = pool.Alloc(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetCapacity(), 128u);
    a->Release();
    BytesObject* b = pool.Alloc(128);
    EXPECT_EQ(b, a) << "the free 128-byte object is reused";
    BytesObject* c = pool.Alloc(129);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetCapacity(), 192u);
    EXPECT_EQ(pool.GetCapacities(), (std::vector<uint32_t>{128, 192}));
}

struct Deltas : wvideo::JitterBufferUpdataCallBack {
    std::vector<int32_t> seen;
    void OnJitterUpdate(int32_t delta) override { seen.push_back(delta); }
};

// The estimate jumps to the largest delay at once and creeps down only after 51 earlier frames
// in a row, by a third of its distance to the recent maximum (at least 1 ms).
TEST_F(FrozenClock, JitterEstimateRisesAtOnceAndFallsSlowly) {
    Deltas deltas;
    JitterBuffer jitter(&deltas);
    auto put = [&](int32_t delay) { jitter.PutFrame(Now() - uint32_t(delay)); };
    put(100);
    put(120);
    EXPECT_EQ(jitter.CurrentDelay(), 120);
    EXPECT_EQ(deltas.seen, (std::vector<int32_t>{20}));
    for (int i = 0; i < 50; ++i) put(105);
    EXPECT_EQ(jitter.CurrentDelay(), 120) << "50 earlier frames change nothing";
    put(105);
    EXPECT_EQ(jitter.CurrentDelay(), 119) << "the window maximum was still 120: a step of 1";
    EXPECT_EQ(deltas.seen.back(), 19);
    for (int i = 0; i < 50; ++i) put(105);
    EXPECT_EQ(jitter.CurrentDelay(), 119);
    put(105);
    EXPECT_EQ(jitter.CurrentDelay(), 115) << "(119 - 105) / 3 = 4";
    EXPECT_EQ(deltas.seen.back(), 15);
    for (int i = 0; i < 51 * 20; ++i) put(105);
    EXPECT_EQ(jitter.CurrentDelay(), 105);
    EXPECT_EQ(deltas.seen.back(), 5);
    const size_t calls = deltas.seen.size();
    for (int i = 0; i < 200; ++i) put(105);
    EXPECT_EQ(deltas.seen.size(), calls) << "settled: no more updates";
    EXPECT_EQ(jitter.CurrentDelay(), 105);

    // A reset takes the next frame as the new base, without a callback.
    jitter.Reset();
    put(400);
    EXPECT_EQ(jitter.BaseDelay(), 400);
    EXPECT_EQ(deltas.seen.size(), calls);
}

class RenderBufferTest : public FrozenClock {
protected:
    void SetUp() override {
        FrozenClock::SetUp();
        buffer.SetPool(&pool);
        buffer.SetStreamId(77);
        buffer.ResetStats(Now());
    }
    void TearDown() override {
        buffer.DropFrames();
        FrozenClock::TearDown();
    }
    bool Write(uint32_t ts, bool key = false) {
        std::vector<uint8_t> f = Frame(ts, key);
        return buffer.WriteData(f.data(), uint32_t(f.size()));
    }
    // The frame's time stamp, or 0 without a frame; the wait in *wait.
    uint32_t Take(uint32_t* wait = nullptr) {
        uint32_t w = 10;
        BytesObject* o = buffer.GetFrame(&w);
        if (wait != nullptr) *wait = w;
        if (o == nullptr) return 0;
        const uint32_t ts = StampOf(o);
        o->Release();
        return ts;
    }

    BytesObjectPool pool;
    CVideoRenderBuffer buffer;
    wvideotest::VideoLogCapture log;
};

// The next synchronisation sets the own clock's rate from the queue's span, at most twice real time.
TEST_F(RenderBufferTest, LongQueuesPlayFaster) {
    const std::tuple<uint32_t, double> cases[] = {{1999, 1.0}, {2000, 1.0}, {3000, 1.5}, {3999, 1.9995},
                                                  {4000, 2.0}, {4999, 2.0}};
    for (const auto& [span, rate] : cases) {
        SCOPED_TRACE("span " + std::to_string(span));
        CVideoRenderBuffer b;
        b.SetPool(&pool);
        std::vector<uint8_t> first = Frame(B), last = Frame(B + span);
        ASSERT_TRUE(b.WriteData(first.data(), uint32_t(first.size())));
        ASSERT_TRUE(b.WriteData(last.data(), uint32_t(last.size())));
        uint32_t wait = 10;
        BytesObject* o = b.GetFrame(&wait);
        ASSERT_NE(o, nullptr) << "the first frame is due at the anchor";
        o->Release();
        EXPECT_DOUBLE_EQ(b.OwnClockRate(), rate);
        EXPECT_EQ(b.OwnClockTime(), B);
        WBASELIB::TestClock::Advance(100);
        EXPECT_EQ(b.OwnClockTime(), B + uint32_t(100 * rate));
    }
}

// A key frame arriving while the queue spans 4000 ms drops the queue and restarts the clock and
// the jitter estimate; other frames are queued whatever the span.
TEST_F(RenderBufferTest, KeyFrameOverflowDropsTheQueue) {
    ASSERT_TRUE(Write(B, true));
    EXPECT_EQ(Take(), B);
    EXPECT_TRUE(buffer.OwnClockSet());
    ASSERT_TRUE(Write(B + 100));
    ASSERT_TRUE(Write(B + 4100));
    ASSERT_TRUE(Write(B + 4200)) << "a non-key frame at a 4000 ms span is queued";
    ASSERT_TRUE(Write(B + 4300));
    EXPECT_EQ(buffer.QueuedFrames(), 4u);
    EXPECT_EQ(log.Count("Render buffer overflow"), 0);

    ASSERT_TRUE(Write(B + 4400, true));
    EXPECT_EQ(log.Count("ERR:Render buffer overflow, smtID:77."), 1);
    EXPECT_EQ(buffer.QueuedFrames(), 1u);
    EXPECT_EQ(buffer.OldestTimeStamp(), B + 4400);
    EXPECT_EQ(buffer.NewestTimeStamp(), B + 4400);
    EXPECT_FALSE(buffer.OwnClockSet());
    EXPECT_EQ(buffer.Jitter().BaseDelay(), int32_t(Now() - (B + 4400))) << "the key frame starts the estimate";
    EXPECT_EQ(Take(), B + 4400) << "the next take anchors on the key frame";

    // A key frame at a span just short of 4000 keeps the queue.
    ASSERT_TRUE(Write(B + 5000));
    ASSERT_TRUE(Write(B + 8999));
    ASSERT_TRUE(Write(B + 9100, true));
    EXPECT_EQ(buffer.QueuedFrames(), 3u);
    EXPECT_EQ(log.Count("overflow"), 1);
}

// Large frames fill the queue by their bytes before their number: a delta frame past
// kMaxQueuedBytes drops the queue as a full one does, and the pool holds no more than that; a
// frame larger than the whole bound is refused.
TEST_F(RenderBufferTest, LargeFramesAreBoundedByTheirBytes) {
    constexpr size_t kLarge = 1 << 20;
    const size_t fit = CVideoRenderBuffer::kMaxQueuedBytes / (kLarge + 8);
    auto write = [&](uint32_t ts, bool key) {
        std::vector<uint8_t> f = Frame(ts, key, kLarge);
        return buffer.WriteData(f.data(), uint32_t(f.size()));
    };
    ASSERT_TRUE(write(B, true));
    for (size_t i = 1; i < fit; ++i) ASSERT_TRUE(write(B + uint32_t(i), false)) << i;
    EXPECT_EQ(buffer.QueuedFrames(), fit);
    EXPECT_FALSE(write(B + uint32_t(fit), false));
    EXPECT_EQ(buffer.QueuedFrames(), 0u);
    EXPECT_EQ(log.Count("overflow"), 1);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(write(B + 1000 + uint32_t(i), false)) << "up to the next key frame";
    ASSERT_TRUE(write(B + 2000, true));
    EXPECT_EQ(buffer.QueuedFrames(), 1u);
    uint64_t pooled = 0;
    for (uint32_t c : pool.GetCapacities()) pooled += c;
    EXPECT_LE(pooled, uint64_t(CVideoRenderBuffer::kMaxQueuedBytes) + kLarge + 64);

    std::vector<uint8_t> huge = Frame(B + 2010, true, CVideoRenderBuffer::kMaxQueuedBytes);
    EXPECT_FALSE(buffer.WriteData(huge.data(), uint32_t(huge.size())));
    EXPECT_EQ(buffer.QueuedFrames(), 1u) << "the queue stays";
}

// Frames that come faster than they are played fill the queue whatever their time stamps say
// (one stamp: a span of 0). A full queue takes no more: a delta frame drops it and every delta
// frame after it until a key frame; a key frame drops it and is queued. The pool stops growing.
TEST_F(RenderBufferTest, AFullQueueDropsToTheNextKeyFrame) {
    const size_t full = CVideoRenderBuffer::kMaxQueuedFrames;
    ASSERT_TRUE(Write(B, true));
    EXPECT_EQ(Take(), B);
    EXPECT_TRUE(buffer.OwnClockSet());
    for (size_t i = 0; i < full; ++i) ASSERT_TRUE(Write(B)) << i;
    EXPECT_EQ(buffer.QueuedFrames(), full);
    EXPECT_EQ(log.Count("overflow"), 0);

    EXPECT_FALSE(Write(B)) << "a delta frame to a full queue is dropped with it";
    EXPECT_EQ(buffer.QueuedFrames(), 0u);
    EXPECT_EQ(log.Count("ERR:Render buffer overflow, smtID:77."), 1);
    for (int i = 0; i < 3 * int(full); ++i) EXPECT_FALSE(Write(B + 10)) << "delta frames wait for a key frame";
    EXPECT_EQ(buffer.QueuedFrames(), 0u);
    EXPECT_LE(pool.GetCount(), full + 1) << "the flood holds no more buffers than a full queue";

    ASSERT_TRUE(Write(B + 20, true));
    ASSERT_TRUE(Write(B + 30));
    EXPECT_EQ(buffer.QueuedFrames(), 2u);
    EXPECT_EQ(buffer.OldestTimeStamp(), B + 20);
    EXPECT_FALSE(buffer.OwnClockSet()) << "the clock starts again on the key frame";
    EXPECT_EQ(Take(), B + 20);
    WBASELIB::TestClock::Advance(30);
    EXPECT_EQ(Take(), B + 30);
    EXPECT_EQ(buffer.QueuedFrames(), 0u);

    // A key frame to a full queue drops it and is queued, as at a 4000 ms span.
    ASSERT_TRUE(Write(B + 40, true));
    for (size_t i = 1; i < full; ++i) ASSERT_TRUE(Write(B + 40)) << i;
    ASSERT_TRUE(Write(B + 50, true));
    EXPECT_EQ(buffer.QueuedFrames(), 1u);
    EXPECT_EQ(buffer.OldestTimeStamp(), B + 50);
    EXPECT_EQ(log.Count("overflow"), 2);
    ASSERT_TRUE(Write(B + 60)) << "delta frames after a key frame are queued";
    EXPECT_EQ(buffer.QueuedFrames(), 2u);
    EXPECT_LE(pool.GetCount(), full + 1);
}

// Without a shared clock, a first frame 5000 ms or more ahead of the clock resets and re-anchors
// the clock on it and is due; nearer, an early frame more than 1999 ms ahead is taken at once.
// (A late frame moves the own clock back through the jitter estimate as it is written.)
TEST_F(RenderBufferTest, FarFramesResetTheOwnClock) {
    struct Case {
        int32_t offset;
        bool reset;
    };
    const Case cases[] = {{4999, false}, {5000, true}, {2000, false}, {70000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        log.Take();
        buffer.DropFrames();
        CVideoRenderBuffer b;
        b.SetPool(&pool);
        std::vector<uint8_t> anchor = Frame(B);
        b.WriteData(anchor.data(), uint32_t(anchor.size()));
        uint32_t wait = 10;
        BytesObject* o = b.GetFrame(&wait);
        ASSERT_NE(o, nullptr);
        o->Release();
        ASSERT_EQ(b.OwnClockTime(), B);

        const uint32_t ts = B + uint32_t(c.offset);
        std::vector<uint8_t> far = Frame(ts);
        b.WriteData(far.data(), uint32_t(far.size()));
        o = b.GetFrame(&wait);
        ASSERT_NE(o, nullptr) << "returned at once";
        EXPECT_EQ(StampOf(o), ts);
        o->Release();
        EXPECT_EQ(log.Count("reset time"), c.reset ? 1 : 0);
        EXPECT_EQ(b.OwnClockTime(), c.reset ? ts : B);
        EXPECT_EQ(b.QueuedFrames(), 0u);
        EXPECT_EQ(b.OldestTimeStamp(), 0u);
    }
}

// A clock reset with nothing to anchor on (no fresh shared clock, a first frame stamped 0) hands
// out no frame, keeps the frame queued and asks to come back in 10 ms.
TEST_F(RenderBufferTest, AResetWithoutATimeSourceTakesNothing) {
    // The shared clock leads while the frames are written, so the late frame does not move the
    // own clock; then it goes stale.
    wmultiavmp::CAVPlaySyncTime shared;
    shared.SetTime(B);
    buffer.SetSyncTime(&shared);
    ASSERT_TRUE(Write(B));
    EXPECT_EQ(Take(), B);
    buffer.DropFrames();  // forgets B: the next frame is no jump back, only far from the clock
    ASSERT_TRUE(Write(0));
    WBASELIB::TestClock::Advance(4000);
    uint32_t w = 500;
    BytesObject* o = buffer.GetFrame(&w);
    EXPECT_EQ(o, nullptr) << "the frame stays queued: it must not be handed out";
    if (o != nullptr) o->Release();
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(log.Count("reset time"), 1);
    EXPECT_EQ(buffer.QueuedFrames(), 1u);
    EXPECT_FALSE(buffer.OwnClockSet());

    // A fresh shared clock gives the anchor again: the frame is far behind it, the clock is reset
    // and synchronised, and the frame is due.
    shared.SetTime(B + 4010);
    o = buffer.GetFrame(&w);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(StampOf(o), 0u);
    o->Release();
    EXPECT_EQ(buffer.QueuedFrames(), 0u);
    EXPECT_EQ(buffer.OwnClockTime(), B + 4010);
    buffer.SetSyncTime(nullptr);
}

// The wait until the next take: the distance to an early frame at the clock's rate, 1000 / frame
// rate after an early frame taken at once, the next frame's distance after a due one; always
// 10 to 2000 ms.
TEST_F(RenderBufferTest, WaitsUntilTheNextFrameIsDue) {
    ASSERT_TRUE(Write(B));
    ASSERT_TRUE(Write(B + 40));
    uint32_t wait = 0;
    EXPECT_EQ(Take(&wait), B);
    EXPECT_EQ(wait, 40u) << "the next frame is 40 ms ahead";
    EXPECT_EQ(Take(&wait), 0u);
    EXPECT_EQ(wait, 40u);
    WBASELIB::TestClock::Advance(35);
    EXPECT_EQ(Take(&wait), 0u);
    EXPECT_EQ(wait, 10u) << "5 ms ahead: at least 10";
    WBASELIB::TestClock::Advance(5);
    EXPECT_EQ(Take(&wait), B + 40);
    EXPECT_EQ(wait, 10u) << "empty queue";

    uint32_t w = 5000;
    EXPECT_EQ(buffer.GetFrame(&w), nullptr);
    EXPECT_EQ(w, 2000u) << "an empty queue keeps the wait, clamped";

    buffer.SetFrameRate(25);
    ASSERT_TRUE(Write(B + 40 + 2500));
    EXPECT_EQ(Take(&wait), B + 2540) << "more than 1999 ms ahead: taken at once";
    EXPECT_EQ(wait, 40u);
    buffer.SetFrameRate(0);
    ASSERT_TRUE(Write(B + 40 + 4000));
    EXPECT_EQ(Take(&wait), B + 4040);
    EXPECT_EQ(wait, 10u) << "frame rate 0";
}

// A rising arrival delay moves the own clock back by the rise, a falling one forward again; a
// fresh shared clock is followed instead and the delta is only remembered.
TEST_F(RenderBufferTest, JitterMovesTheOwnClockUnlessASharedClockLeads) {
    ASSERT_TRUE(Write(Now() - 100));  // delay 100: the base
    const uint32_t anchor = Now() - 100;
    EXPECT_EQ(Take(), anchor);
    ASSERT_EQ(buffer.OwnClockTime(), anchor);
    WBASELIB::TestClock::Advance(300);
    ASSERT_TRUE(Write(Now() - 300));  // delay 300: the estimate rises by 200
    EXPECT_EQ(buffer.Jitter().CurrentDelay(), 300);
    EXPECT_EQ(buffer.OwnClockTime(), anchor + 300 - 200);
    buffer.DropFrames();

    wmultiavmp::CAVPlaySyncTime shared;
    shared.SetTime(B);
    buffer.SetSyncTime(&shared);
    ASSERT_TRUE(Write(Now() - 500));  // delay 500: rises by 200 more, the own clock stays
    EXPECT_EQ(buffer.OwnClockTime(), anchor + 300 - 200);
    WBASELIB::TestClock::Advance(CVideoRenderBuffer::kJumpQuietMs);  // the other time line goes quiet
    ASSERT_TRUE(Write(B - 50));
    WBASELIB::TestClock::Advance(2001 - CVideoRenderBuffer::kJumpQuietMs);
    shared.SetTime(B);
    buffer.DropFrames();
    ASSERT_TRUE(Write(B - 50));
    ASSERT_TRUE(Write(B + 100));
    EXPECT_EQ(Take(), B - 50) << "due against the shared time";
    EXPECT_EQ(buffer.OwnClockTime(), B);
    EXPECT_EQ(Take(), 0u) << "100 ms ahead of the shared time";

    // A shared clock last set 4000 ms ago is stale: the own clock goes on from where it was.
    WBASELIB::TestClock::Advance(4000);
    EXPECT_EQ(Take(), B + 100);
    EXPECT_EQ(buffer.OwnClockTime(), B + 4000);
    buffer.SetSyncTime(nullptr);
}

// Takes 300 ms or more apart start a stall at the earlier take; the next take within 300 ms ends
// it. With stutter statistics on, the reporter hears of it once, as video.
TEST_F(RenderBufferTest, StallsAreMeasuredAndReportedOnce) {
    zmpeer::RecordingStatsReporter reporter;
    EXPECT_EQ(buffer.GetCartonStats(nullptr, &reporter), int32_t(0x80004005));
    EXPECT_EQ(buffer.GetCartonStats("v", nullptr), int32_t(0x80004005));
    EXPECT_EQ(buffer.StartCartonStats(), 0);
    WBASELIB::TestClock::Advance(10);
    ASSERT_TRUE(Write(B));
    EXPECT_EQ(Take(), B);
    const uint32_t firstTake = Now();
    WBASELIB::TestClock::Advance(300);
    ASSERT_TRUE(Write(B + 300));
    EXPECT_EQ(Take(), B + 300);
    WBASELIB::TestClock::Advance(100);
    ASSERT_TRUE(Write(B + 400));
    EXPECT_EQ(Take(), B + 400);

    EXPECT_EQ(buffer.GetCartonStats("user-7", &reporter), 0);
    ASSERT_EQ(reporter.cartons.size(), 1u);
    EXPECT_EQ(reporter.cartons[0].id, "user-7");
    EXPECT_EQ(reporter.cartons[0].mediaType, 2);
    EXPECT_EQ(reporter.cartons[0].start, firstTake);
    EXPECT_EQ(reporter.cartons[0].duration, 400u);
    EXPECT_FALSE(reporter.cartons[0].flag);
    EXPECT_EQ(buffer.GetCartonStats("user-7", &reporter), 0);
    EXPECT_EQ(reporter.cartons.size(), 1u) << "reported once";

    // A running stall is reported up to now and goes on from there.
    WBASELIB::TestClock::Advance(500);
    ASSERT_TRUE(Write(B + 900));
    EXPECT_EQ(Take(), B + 900);  // 500 ms after the last take: a stall from then
    WBASELIB::TestClock::Advance(200);
    EXPECT_EQ(buffer.GetCartonStats("user-7", &reporter), 0);
    ASSERT_EQ(reporter.cartons.size(), 2u);
    EXPECT_EQ(reporter.cartons[1].duration, 700u);
    WBASELIB::TestClock::Advance(50);
    ASSERT_TRUE(Write(B + 1150));
    EXPECT_EQ(Take(), B + 1150);
    EXPECT_EQ(buffer.GetCartonStats("user-7", &reporter), 0);
    ASSERT_EQ(reporter.cartons.size(), 3u);
    EXPECT_EQ(reporter.cartons[2].duration, 50u) << "the rest of the stall";
    // The log's totals count from where the report left the stall: 400 + 50 so far.

    // Off: stalls are still counted for the log, not recorded.
    EXPECT_EQ(buffer.StopCartonStats(), 0);
    WBASELIB::TestClock::Advance(400);
    ASSERT_TRUE(Write(B + 1550));
    EXPECT_EQ(Take(), B + 1550);
    WBASELIB::TestClock::Advance(4600);
    ASSERT_TRUE(Write(B + 6150));
    ASSERT_TRUE(Write(B + 6160));
    EXPECT_EQ(Take(), B + 6150);
    EXPECT_EQ(Take(), 0u);
    WBASELIB::TestClock::Advance(10);
    EXPECT_EQ(Take(), B + 6160);
    EXPECT_EQ(buffer.GetCartonStats("user-7", &reporter), 0);
    EXPECT_EQ(reporter.cartons.size(), 3u);
    EXPECT_EQ(log.Count(R"({"title":"videostuck","stmid":77,"stuckcount":3,"stucktime":5460,"duration":6170})"), 1)
        << log.All();
}

// Frames the pool cannot hold and frames shorter than their header are lost with a clear result.
TEST_F(RenderBufferTest, FramesThatCannotBeQueued) {
    CVideoRenderBuffer noPool;
    std::vector<uint8_t> f = Frame(B);
    EXPECT_FALSE(noPool.WriteData(f.data(), uint32_t(f.size())));
    EXPECT_EQ(log.Count("ERR:Render buffer alloc fail"), 1);
    EXPECT_FALSE(buffer.WriteData(f.data(), 7));
    EXPECT_FALSE(buffer.WriteData(nullptr, 20));
    EXPECT_EQ(buffer.QueuedFrames(), 0u);
}

// A stream of 30 frames a second (a key frame every 2 s) through a simulated network on the test
// clock: 40 ms of delay plus 0 to `reorder` ms more (frames overtake each other), `lossPercent`
// of them lost, outages of 3 s, one frame 600 ms late, the sender's time stamps jumping. The render
// thread takes frames as the buffer asks. Frames must be shown in the order they were sent, most
// of them shown, and a single late frame must neither reset the clock nor overflow the queue;
// each outage is one stall.
TEST_F(RenderBufferTest, NetworkConditionsOnTheTestClock) {
    struct Case {
        const char* name;
        uint32_t reorder;
        uint32_t lossPercent;
        std::vector<uint32_t> outages;  // send times (ms from the start) of 3 s outages
        int lateFrame;                  // index of a frame lateMs late, -1 for none
        int jumpAt;                     // index from which time stamps jump by `jump`, -1 for none
        int32_t jump;
        bool resets;                    // a clock reset (the jump) is expected
        size_t stalls;
        uint32_t base = B;              // the first frame's time stamp
        uint32_t outageMs = 3000;
        uint32_t lateMs = 600;
        int staleFrom = -1;  // copies of the frames from this index on come again staleMs after
        int staleCount = 0;  // they were sent (a burst of retransmissions)
        uint32_t staleMs = 0;
    };
    const Case cases[] = {
        {"steady", 0, 0, {}, -1, -1, 0, false, 0},
        {"reordering 0-100 ms", 100, 0, {}, -1, -1, 0, false, 0},
        {"reordering and 5 % loss", 100, 5, {}, -1, -1, 0, false, 0},
        {"two 3 s outages", 30, 0, {4000, 11000}, -1, -1, 0, false, 2},
        {"one late frame", 0, 0, {}, 200, -1, 0, false, 0},
        {"one late frame while reordering", 60, 0, {}, 200, -1, 0, false, 0},
        {"time stamps jump ahead", 30, 0, {}, -1, 300, 10000, true, 0},
        {"time stamps jump back", 30, 0, {}, -1, 300, -10000, true, 0},
        {"time stamps wrap while reordering", 100, 0, {}, -1, -1, 0, false, 0, VideoFrameHeaderV1::kTimeStampMask - 5000},
        {"time stamps wrap after a late frame", 0, 0, {}, 148, -1, 0, false, 0, VideoFrameHeaderV1::kTimeStampMask - 5000},
        {"time stamps wrap during an outage", 30, 0, {4000}, -1, -1, 0, false, 1, VideoFrameHeaderV1::kTimeStampMask - 5000},
        {"an 8 s outage", 30, 0, {4000}, -1, -1, 0, false, 1, B, 8000},
        {"one frame 6 s late", 30, 0, {}, 200, -1, 0, false, 0, B, 3000, 6000},
        {"100 copies 3 s late", 30, 0, {}, -1, -1, 0, false, 0, B, 3000, 600, 100, 100, 3000},
        {"100 copies 6 s late", 30, 0, {}, -1, -1, 0, false, 0, B, 3000, 600, 100, 100, 6000},
    };
    constexpr int kFrames = 600;  // 20 s
    constexpr uint32_t kInterval = 33;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.DropFrames();
        buffer.~CVideoRenderBuffer();
        new (&buffer) CVideoRenderBuffer();
        buffer.SetPool(&pool);
        buffer.SetStreamId(77);
        buffer.SetFrameRate(30);
        buffer.ResetStats(Now());
        buffer.StartCartonStats();
        log.Take();

        struct Sent {
            int index;
            uint32_t ts;
            uint32_t arrival;  // ms from the start
        };
        std::vector<Sent> network;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        std::map<uint32_t, int> indexOf;
        for (int i = 0; i < kFrames; ++i) {
            const uint32_t sent = uint32_t(i) * kInterval;
            const uint32_t ts =
                (c.base + sent + uint32_t(c.jumpAt >= 0 && i >= c.jumpAt ? c.jump : 0)) & VideoFrameHeaderV1::kTimeStampMask;
            indexOf[ts] = i;
            const uint32_t extra = c.reorder > 0 ? next() % (c.reorder + 1) : 0;
            const bool lost = c.lossPercent > 0 && next() % 100 < c.lossPercent;
            bool out = false;
            for (uint32_t o : c.outages) out = out || (sent >= o && sent < o + c.outageMs);
            if (lost || out) continue;
            network.push_back({i, ts, sent + 40 + extra + (i == c.lateFrame ? c.lateMs : 0)});
            if (i >= c.staleFrom && i < c.staleFrom + c.staleCount) network.push_back({i, ts, sent + c.staleMs});
        }
        std::stable_sort(network.begin(), network.end(),
                         [](const Sent& a, const Sent& b) { return a.arrival < b.arrival; });

        const uint32_t start = Now();
        std::vector<int> shown;
        size_t delivered = 0;
        uint32_t nextTake = 0;
        for (uint32_t t = 0; t < kFrames * kInterval + 1000; ++t) {
            for (; delivered < network.size() && network[delivered].arrival <= t; ++delivered) {
                std::vector<uint8_t> f = Frame(network[delivered].ts, network[delivered].index % 60 == 0);
                buffer.WriteData(f.data(), uint32_t(f.size()));
            }
            if (t >= nextTake) {
                uint32_t wait = 10;
                while (BytesObject* o = buffer.GetFrame(&wait)) {
                    shown.push_back(indexOf.at(StampOf(o)));
                    o->Release();
                    if (wait > 0) break;
                }
                nextTake = t + wait;
            }
            WBASELIB::TestClock::Advance(1);
        }
        ASSERT_EQ(Now() - start, kFrames * kInterval + 1000);

        for (size_t k = 1; k < shown.size(); ++k) {
            if (shown[k - 1] >= shown[k]) {
                ADD_FAILURE() << "frame " << shown[k] << " shown after frame " << shown[k - 1];
                break;
            }
        }
        const size_t deliverable = network.size() - (c.lateFrame >= 0 ? 1 : 0) - size_t(c.staleCount);
        EXPECT_GE(shown.size() * 100, deliverable * 95) << shown.size() << " of " << deliverable;
        if (c.lateFrame >= 0) {
            EXPECT_EQ(std::count(shown.begin(), shown.end(), c.lateFrame), 0);
            EXPECT_EQ(buffer.LateFrames(), 1u);
            EXPECT_EQ(log.Count("late frame dropped"), 1);
            // After a pause (the queue cleared) the stream starts afresh: an older frame is
            // queued again.
            buffer.Clear();
            std::vector<uint8_t> f = Frame(B + uint32_t(c.lateFrame) * kInterval, true);
            EXPECT_TRUE(buffer.WriteData(f.data(), uint32_t(f.size())));
            EXPECT_EQ(buffer.LateFrames(), 1u);
        }
        if (c.staleCount > 0) {
            EXPECT_EQ(buffer.LateFrames(), uint32_t(c.staleCount));
            EXPECT_EQ(log.Count("late frame dropped"), 1);
        }
        EXPECT_EQ(log.Count("overflow"), 0) << log.All();
        if (!c.resets) {
            EXPECT_EQ(log.Count("reset time"), 0) << log.All();
            EXPECT_EQ(log.Count("jumped"), 0);
        } else {
            EXPECT_LE(log.Count("reset time") + log.Count("jumped"), 2) << log.All();
            EXPECT_GE(std::count_if(shown.begin(), shown.end(), [&](int i) { return i >= c.jumpAt; }),
                      (kFrames - c.jumpAt) * 9 / 10)
                << "the new time line is shown";
        }
        zmpeer::RecordingStatsReporter reporter;
        EXPECT_EQ(buffer.GetCartonStats("v", &reporter), 0);
        EXPECT_EQ(reporter.cartons.size(), c.stalls);
        for (const auto& r : reporter.cartons) EXPECT_GE(r.duration, c.outageMs - 100);
        EXPECT_LE(buffer.OwnClockRate(), CVideoRenderBuffer::kMaxClockRate);
    }
}

}  // namespace
