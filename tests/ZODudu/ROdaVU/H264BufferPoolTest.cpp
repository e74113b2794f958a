#include "ZODudu/ROdaVU/H264BufferPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/ZODudu/ROdaVU/FramingFakes.h"

namespace {

using vnchost::H264BufferPool;
using vnchost::H264FrameKind;
using Bytes = std::vector<uint8_t>;

// A frame with a four-byte start code, the NAL header byte and a number telling which frame it
// is, followed by filler bytes that derive from the number.
Bytes Frame(uint8_t nalHeader, uint32_t number, uint32_t filler = 0) {
    Bytes f = {0, 0, 0, 1, nalHeader, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
               static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
    for (uint32_t i = 0; i < filler; ++i) f.push_back(static_cast<uint8_t>(number + i));
    return f;
}
uint32_t NumberOf(const WBASELIB::WFlexBuffer& b) {
    const uint8_t* p = const_cast<WBASELIB::WFlexBuffer&>(b).GetPtr() + 5;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
void Store(H264BufferPool& pool, const Bytes& f) { pool.writeOneFrameData(f.data(), static_cast<int32_t>(f.size())); }

TEST(H264FrameKind, IsReadFromTheFirstNalHeaderAfterEitherStartCode) {
    struct Case {
        Bytes frame;
        H264FrameKind kind;
    } cases[] = {
        {{0, 0, 1, 0x65, 0x88}, H264FrameKind::Key},
        {{0, 0, 0, 1, 0x67, 0x42}, H264FrameKind::Key},
        {{0, 0, 0, 1, 0x41, 0x9A}, H264FrameKind::Other},
        {{0, 0, 0, 1, 0x68, 0xCE}, H264FrameKind::ParameterSet},
        {{0, 0, 1, 0x68}, H264FrameKind::ParameterSet},
        {{0, 0, 0, 1, 0x25}, H264FrameKind::Key},   // the low five bits only
        {{0, 0, 0, 1, 0x06}, H264FrameKind::Other},
        // Too short to hold the start code and a header byte: ordinary, nothing read past the end.
        {{0, 0, 1}, H264FrameKind::Other},
        {{0, 0, 0, 1}, H264FrameKind::Other},
        {{0, 0}, H264FrameKind::Other},
    };
    for (const Case& c : cases) {
        // Each frame in a buffer of exactly its size, so a read past it shows under ASan.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.frame.size()]);
        std::copy(c.frame.begin(), c.frame.end(), exact.get());
        EXPECT_EQ(vnchost::GetH264FrameKind(exact.get(), static_cast<int32_t>(c.frame.size())), c.kind)
            << testing::PrintToString(c.frame);
    }
}

TEST(H264BufferPool, FramesComeOutWholeInOrderWithTheirKeyFlag) {
    H264BufferPool pool;
    const Bytes frames[] = {Frame(0x67, 1, 3), Frame(0x68, 2), Frame(0x65, 3, 5000), Frame(0x41, 4, 70)};
    for (const Bytes& f : frames) Store(pool, f);
    WBASELIB::WFlexBuffer out;
    const bool keys[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        bool key = !keys[i];
        ASSERT_EQ(pool.readFrameDataToBuffer(&out, &key), static_cast<int32_t>(frames[i].size()));
        EXPECT_EQ(Bytes(out.GetPtr(), out.GetPtr() + out.GetDataLen()), frames[i]);
        EXPECT_EQ(key, keys[i]) << i;
    }
}

TEST(H264BufferPool, ReadingAnEmptyPoolLeavesTheTargetAlone) {
    H264BufferPool pool;
    WBASELIB::WFlexBuffer out;
    const Bytes before = {9, 8, 7};
    out.SetData(before.data(), 3);
    bool key = true;
    EXPECT_EQ(pool.readFrameDataToBuffer(&out, &key), 0);
    EXPECT_EQ(Bytes(out.GetPtr(), out.GetPtr() + out.GetDataLen()), before);
    EXPECT_TRUE(key);
    // Also once frames came and went.
    Store(pool, Frame(0x41, 1));
    pool.readFrameDataToBuffer(&out, &key);
    out.SetData(before.data(), 3);
    EXPECT_EQ(pool.readFrameDataToBuffer(&out, &key), 0);
    EXPECT_EQ(Bytes(out.GetPtr(), out.GetPtr() + out.GetDataLen()), before);
}

// A full pool discards ordinary frames until a frame a decoder can start from comes; that frame
// keeps the oldest half and is stored after it.
TEST(H264BufferPool, AFullPoolDropsOrdinaryFramesUntilAKeyFrameOrParameterSetMakesRoom) {
    for (uint8_t restart : {uint8_t{0x65}, uint8_t{0x67}, uint8_t{0x68}}) {
        SCOPED_TRACE(int(restart));
        vnctest::LogBinding logs;
        H264BufferPool pool;
        for (uint32_t n = 1; n <= 50; ++n) Store(pool, Frame(0x41, n));
        EXPECT_EQ(pool.GetFrameCount(), 50u);
        EXPECT_FALSE(pool.IsDropping());
        Store(pool, Frame(0x41, 51));
        EXPECT_TRUE(pool.IsDropping());
        EXPECT_EQ(logs.log.Count("OTHER_TYPE and not first one discard it"), 0);
        Store(pool, Frame(0x41, 52));
        EXPECT_EQ(logs.log.Count("OTHER_TYPE and not first one discard it"), 1);
        EXPECT_EQ(pool.GetFrameCount(), 50u);

        Store(pool, Frame(restart, 53));
        EXPECT_FALSE(pool.IsDropping());
        EXPECT_EQ(pool.GetFrameCount(), 26u);
        Store(pool, Frame(0x41, 54));   // ordinary frames are stored again
        WBASELIB::WFlexBuffer out;
        std::vector<uint32_t> numbers;
        std::vector<bool> keys;
        bool key = false;
        while (pool.readFrameDataToBuffer(&out, &key) > 0) {
            numbers.push_back(NumberOf(out));
            keys.push_back(key);
        }
        std::vector<uint32_t> expected;
        for (uint32_t n = 1; n <= 25; ++n) expected.push_back(n);
        expected.push_back(53);
        expected.push_back(54);
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(keys[25], restart != 0x68);
        EXPECT_FALSE(keys[0]);
    }
}

TEST(H264BufferPool, TheSwitchKeepsFramesWithTheirKeyFlagAndCanGoBackAndForth) {
    H264BufferPool pool;
    WBASELIB::WFlexBuffer out;
    bool key = false;
    uint32_t number = 0;
    for (int round = 0; round < 3; ++round) {
        const uint32_t first = number + 1;
        Store(pool, Frame(0x65, ++number, 100));
        for (int i = 1; i < 50; ++i) Store(pool, Frame(0x41, ++number, 100));
        Store(pool, Frame(0x67, ++number, 100));   // the full pool switches
        ASSERT_EQ(pool.GetFrameCount(), 26u);
        ASSERT_EQ(pool.readFrameDataToBuffer(&out, &key), 109);
        EXPECT_EQ(NumberOf(out), first);
        EXPECT_TRUE(key);
        for (int i = 1; i < 25; ++i) {
            pool.readFrameDataToBuffer(&out, &key);
            EXPECT_EQ(NumberOf(out), first + i);
            EXPECT_FALSE(key);
        }
        pool.readFrameDataToBuffer(&out, &key);
        EXPECT_EQ(NumberOf(out), number);
        EXPECT_TRUE(key);
        EXPECT_EQ(pool.GetFrameCount(), 0u);
    }
}

TEST(H264BufferPool, EmptyingBeforeEachStoreKeepsAtMostSixWaitingAndWhatFollowsDecodable) {
    H264BufferPool pool;
    for (uint32_t n = 1; n <= 7; ++n) {
        pool.emptyBufferBySize(5);
        Store(pool, Frame(n == 1 ? 0x65 : 0x41, n));
    }
    // The seventh store dropped the six waiting, its key frame with them: the ordinary frames
    // that follow refer to what is gone and wait for the next key frame.
    EXPECT_EQ(pool.GetFrameCount(), 0u);
    EXPECT_TRUE(pool.IsDropping());
    pool.emptyBufferBySize(5);
    Store(pool, Frame(0x41, 8));
    EXPECT_EQ(pool.GetFrameCount(), 0u);
    Store(pool, Frame(0x65, 9));
    Store(pool, Frame(0x41, 10));
    EXPECT_FALSE(pool.IsDropping());
    WBASELIB::WFlexBuffer out;
    bool key = false;
    ASSERT_GT(pool.readFrameDataToBuffer(&out, &key), 0);
    EXPECT_EQ(NumberOf(out), 9u);
    EXPECT_TRUE(key);
    ASSERT_GT(pool.readFrameDataToBuffer(&out, &key), 0);
    EXPECT_EQ(NumberOf(out), 10u);
    EXPECT_FALSE(key);
    // Under the limit nothing is dropped and nothing waits for a key frame.
    pool.emptyBufferBySize(5);
    EXPECT_FALSE(pool.IsDropping());

    for (uint32_t n = 1; n <= 6; ++n) Store(pool, Frame(0x41, n));
    pool.emptyBufferBySize(6);
    EXPECT_EQ(pool.GetFrameCount(), 6u);
    pool.emptyAllBuffer();
    EXPECT_EQ(pool.GetFrameCount(), 0u);
    EXPECT_EQ(pool.readFrameDataToBuffer(&out, &key), 0);
    // Emptying returns the elements: fifty frames fit again without dropping.
    for (uint32_t n = 1; n <= 50; ++n) Store(pool, Frame(0x41, n));
    EXPECT_FALSE(pool.IsDropping());
    EXPECT_EQ(pool.GetFrameCount(), 50u);
}

TEST(H264BufferPool, NullAndEmptyFramesAreIgnored) {
    H264BufferPool pool;
    const Bytes f = Frame(0x65, 1);
    pool.writeOneFrameData(nullptr, 10);
    pool.writeOneFrameData(f.data(), 0);
    pool.writeOneFrameData(f.data(), -5);
    EXPECT_EQ(pool.GetFrameCount(), 0u);
    bool key = false;
    Store(pool, f);
    EXPECT_EQ(pool.readFrameDataToBuffer(nullptr, &key), 0);
    EXPECT_EQ(pool.GetFrameCount(), 1u);   // nothing taken for a missing target
}

// The stream a broadcast extension delivers: groups of pictures that start with a sequence
// parameter set, a picture parameter set and an IDR frame, then ordinary frames. The writer
// stores 10,000 frames while the reader takes them, falling behind on purpose from time to time.
TEST(H264BufferPool, AWriterAndASlowerReaderKeepFramesWholeInOrderAndDecodable) {
    H264BufferPool pool;
    constexpr uint32_t kFrames = 10000;
    std::atomic<uint32_t> written{0};
    std::atomic<bool> done{false};
    auto nalOf = [](uint32_t n) -> uint8_t {
        const uint32_t inGroup = n % 40;
        return inGroup == 0 ? 0x67 : inGroup == 1 ? 0x68 : inGroup == 2 ? 0x65 : 0x41;
    };
    std::thread writer([&] {
        for (uint32_t n = 0; n < kFrames; ++n) {
            Store(pool, Frame(nalOf(n), n, n % 300));
            written.store(n + 1, std::memory_order_release);
        }
        done.store(true, std::memory_order_release);
    });
    std::vector<uint32_t> got;
    std::vector<bool> gotKey;
    int broken = 0;
    WBASELIB::WFlexBuffer out;
    uint32_t reads = 0;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        bool key = false;
        const int32_t length = pool.readFrameDataToBuffer(&out, &key);
        if (length == 0) {
            if (finished) break;
            std::this_thread::yield();
            continue;
        }
        const uint32_t n = NumberOf(out);
        if (Bytes(out.GetPtr(), out.GetPtr() + length) != Frame(nalOf(n), n, n % 300)) ++broken;
        got.push_back(n);
        gotKey.push_back(key);
        // Every 300 frames read, let the writer run 80 frames ahead: the pool overflows.
        if (++reads % 300 == 0) {
            const uint32_t target = std::min(kFrames, written.load() + 80);
            while (written.load(std::memory_order_acquire) < target) std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_EQ(broken, 0);
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), kFrames);   // frames were dropped
    bool needKey = false;
    int ordinaryWithoutKey = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(i == 0 || got[i] > got[i - 1]) << "out of order at " << i;
        EXPECT_EQ(gotKey[i], nalOf(got[i]) != 0x41 && nalOf(got[i]) != 0x68);
        if (i > 0 && got[i] != got[i - 1] + 1) needKey = true;   // something was dropped before it
        if (gotKey[i]) needKey = false;
        if (needKey && nalOf(got[i]) == 0x41) ++ordinaryWithoutKey;
    }
    EXPECT_EQ(ordinaryWithoutKey, 0);
}

}  // namespace
