#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "SessionTestSupport.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/TcpPacketReader.h"

using ByteVec = std::vector<uint8_t>;

namespace {

constexpr uint16_t kOwnId = 0x0102;

struct Collector : ITcpPacketCallback {
    std::vector<ByteVec> packets;
    std::vector<uint64_t> sessionIds;
    std::vector<uint32_t> eventSockets;
    bool answer = true;
    bool OnTcpPacket(uint16_t dst, WNET_EVENT* event, IWBuffer* packet, uint64_t sessionId) override {
        const uint8_t* p = packet->Buffer();
        EXPECT_EQ(dst, zmsession::GetBE16(p + 2));
        EXPECT_EQ(packet->DataLen(), zmsession::GetBE16(p));
        packets.push_back(Bytes(packet));
        sessionIds.push_back(sessionId);
        eventSockets.push_back(event->nSockID);
        return answer;
    }
};

ByteVec Header(uint16_t size, uint16_t dst, uint8_t type, uint8_t version = 3) {
    ByteVec b(size, 0);
    zmsession::PutBE16(&b[0], size);
    zmsession::PutBE16(&b[2], dst);
    b[4] = uint8_t((type << 4) | version);
    for (size_t i = 5; i < size; ++i) b[i] = uint8_t(i * 13 + size);
    return b;
}

// A realistic stream of one session: data packets of many sizes between control packets,
// and the largest packet there is.
std::vector<ByteVec> SessionStream(std::mt19937& rng, int count) {
    std::vector<ByteVec> out;
    std::uniform_int_distribution<int> kind(0, 4), len(0, 3000);
    for (int i = 0; i < count; ++i) {
        switch (kind(rng)) {
            case 0: out.push_back(Header(5, kOwnId, 6)); break;
            case 1: out.push_back(Header(8, kOwnId, 5)); break;
            default: out.push_back(Header(uint16_t(7 + len(rng)), kOwnId, 0));
        }
    }
    out.push_back(Header(65535, kOwnId, 0));
    return out;
}

class TcpPacketReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(reader.Init(pool.get(), &sink)); }
    // One received-bytes event with an exact-size copy of the bytes.
    bool Feed(const uint8_t* data, size_t len, uint32_t socket = 5) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[len ? len : 1]);
        std::copy(data, data + len, copy.get());
        WNET_EVENT ev{};
        ev.nEventType = WNET_EVENT_TCP_RECV_COMPLETE;
        ev.nSockID = socket;
        ev.pData = copy.get();
        ev.nDataLen = uint32_t(len);
        return reader.Process(&ev, kOwnId);
    }
    bool Feed(const ByteVec& b, uint32_t socket = 5) { return Feed(b.data(), b.size(), socket); }

    TestPool pool;
    Collector sink;
    CTcpPacketReader reader;
};

TEST_F(TcpPacketReaderTest, HeaderAndBodySplitAcrossEventsYieldWholePackets) {
    const ByteVec a = Header(20, kOwnId, 0), b = Header(5, kOwnId, 6), c = Header(8, kOwnId, 5);
    ASSERT_TRUE(Feed(ByteVec(a.begin(), a.begin() + 3)));
    ASSERT_TRUE(Feed(ByteVec(a.begin() + 3, a.begin() + 12)));  // rest of the header, half the body
    EXPECT_TRUE(sink.packets.empty());
    ByteVec rest(a.begin() + 12, a.end());
    rest.insert(rest.end(), b.begin(), b.end());
    rest.insert(rest.end(), c.begin(), c.end());
    ASSERT_TRUE(Feed(rest));
    ASSERT_EQ(sink.packets.size(), 3u);
    EXPECT_EQ(sink.packets[0], a);
    EXPECT_EQ(sink.packets[1], b);
    EXPECT_EQ(sink.packets[2], c);
    EXPECT_EQ(sink.sessionIds[0], kOwnId);
    EXPECT_EQ(reader.PendingBytes(), 0u);
}

TEST_F(TcpPacketReaderTest, ArbitrarySplitsOfAStreamGiveBackEveryPacket) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        const std::vector<ByteVec> packets = SessionStream(rng, 60);
        ByteVec stream;
        for (const auto& p : packets) stream.insert(stream.end(), p.begin(), p.end());
        sink.packets.clear();
        reader.Clear();
        // Seed 1 feeds byte by byte; the others cut at random points, some pieces large.
        std::uniform_int_distribution<size_t> piece(1, seed % 3 == 0 ? 70000 : 40);
        for (size_t pos = 0; pos < stream.size();) {
            const size_t n = seed == 1 ? 1 : std::min(piece(rng), stream.size() - pos);
            ASSERT_TRUE(Feed(stream.data() + pos, n)) << "seed " << seed << " at " << pos;
            pos += n;
        }
        ASSERT_EQ(sink.packets, packets) << "seed " << seed;
    }
}

TEST_F(TcpPacketReaderTest, BadHeaderBreaksTheStreamUntilCleared) {
    struct Case {
        const char* what;
        ByteVec header;
    };
    const Case cases[] = {
        {"another session's packet", Header(5, kOwnId + 1, 6)},
        {"size 4", [] { auto h = Header(5, kOwnId, 6); h[1] = 4; return h; }()},
        {"size 0", [] { auto h = Header(5, kOwnId, 6); h[1] = 0; return h; }()},
        {"version 2", Header(5, kOwnId, 6, 2)},
        {"type 10", Header(5, kOwnId, 10)},
        {"type 15", Header(5, kOwnId, 15)},
    };
    for (const auto& c : cases) {
        sink.packets.clear();
        reader.Clear();
        ByteVec stream = c.header;
        const ByteVec good = Header(5, kOwnId, 6);
        stream.insert(stream.end(), good.begin(), good.end());
        EXPECT_FALSE(Feed(stream)) << c.what;
        EXPECT_FALSE(Feed(good)) << c.what << ": the stream stays broken";
        EXPECT_TRUE(sink.packets.empty()) << c.what;
        reader.Clear();
        EXPECT_TRUE(Feed(good)) << c.what;
        EXPECT_EQ(sink.packets.size(), 1u) << c.what;
    }
}

TEST_F(TcpPacketReaderTest, NewSocketDiscardsHalfReceivedPacket) {
    const ByteVec a = Header(30, kOwnId, 0), b = Header(8, kOwnId, 5);
    ASSERT_TRUE(Feed(ByteVec(a.begin(), a.begin() + 17), 5));
    EXPECT_EQ(reader.PendingBytes(), 17u);
    ASSERT_TRUE(Feed(b, 6));  // reconnected on another socket: starts clean
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0], b);
    // A bad header on the old socket does not stick to the new one.
    EXPECT_FALSE(Feed(Header(5, 0x7777, 6), 7));
    EXPECT_TRUE(Feed(b, 8));
    // Clear drops a partial header too.
    ASSERT_TRUE(Feed(ByteVec(b.begin(), b.begin() + 3), 8));
    reader.Clear();
    ASSERT_TRUE(Feed(b, 8));
    EXPECT_EQ(sink.packets.back(), b);
    EXPECT_EQ(sink.packets.size(), 3u);
}

TEST_F(TcpPacketReaderTest, CallbackRefusalIsReportedButLaterPacketsStillArrive) {
    const ByteVec a = Header(5, kOwnId, 6);
    ByteVec two = a;
    two.insert(two.end(), a.begin(), a.end());
    sink.answer = false;
    EXPECT_FALSE(Feed(two));
    EXPECT_EQ(sink.packets.size(), 2u);
    sink.answer = true;
    EXPECT_TRUE(Feed(two));
    EXPECT_TRUE(Feed(ByteVec(a.begin(), a.begin() + 2)));  // nothing completed: true
}

TEST(TcpPacketReader, RefusesWithoutCallbackOrBuffers) {
    TestPool pool;
    Collector sink;
    CTcpPacketReader reader;
    EXPECT_FALSE(reader.Init(nullptr, &sink));
    EXPECT_FALSE(reader.Init(pool.get(), nullptr));
    ByteVec a = Header(5, kOwnId, 6);
    WNET_EVENT ev{};
    ev.nSockID = 1;
    ev.pData = a.data();
    ev.nDataLen = uint32_t(a.size());
    EXPECT_FALSE(reader.Process(&ev, kOwnId));
    // A packet larger than any pooled buffer: reported, and the stream goes on afterwards.
    TestPool tiny(256);
    ASSERT_TRUE(reader.Init(tiny.get(), &sink));
    ByteVec big = Header(1000, kOwnId, 0);
    ev.pData = big.data();
    ev.nDataLen = uint32_t(big.size());
    EXPECT_FALSE(reader.Process(&ev, kOwnId));
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_FALSE(reader.Process(nullptr, kOwnId));
}

}  // namespace
