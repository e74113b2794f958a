#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/TcpPacketReader.h"

using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint16_t kOwnId = 0x0102;

struct Collector : ITcpPacketCallback {
    std::vector<Bytes> packets;
    std::vector<uint64_t> sessionIds;
    bool answer = true;
    bool OnTcpPacket(uint16_t dst, void*, const uint8_t* packet, uint32_t length, uint64_t sessionId) override {
        EXPECT_EQ(dst, zmsession::GetBE16(packet + 2));
        EXPECT_EQ(length, zmsession::GetBE16(packet));
        packets.emplace_back(packet, packet + length);
        sessionIds.push_back(sessionId);
        return answer;
    }
};

Bytes Header(uint16_t size, uint16_t dst, uint8_t type, uint8_t version = 3) {
    Bytes b(size, 0);
    zmsession::PutBE16(&b[0], size);
    zmsession::PutBE16(&b[2], dst);
    b[4] = uint8_t((type << 4) | version);
    for (size_t i = 5; i < size; ++i) b[i] = uint8_t(i * 13 + size);
    return b;
}

// A realistic stream of one session: data packets of many sizes between control packets.
std::vector<Bytes> SessionStream(std::mt19937& rng, int count) {
    CMsgWriter writer;
    std::vector<Bytes> out;
    std::uniform_int_distribution<int> kind(0, 4), len(0, 3000);
    Bytes payload(3000);
    for (auto& b : payload) b = uint8_t(rng());
    for (int i = 0; i < count; ++i) {
        switch (kind(rng)) {
            case 0: out.push_back(Header(5, kOwnId, 6)); break;
            case 1: out.push_back(Header(8, kOwnId, 5)); break;
            default: out.push_back(writer.MakeSessionData(kOwnId, 3, uint16_t(i), nullptr, false, payload.data(), uint32_t(len(rng))));
        }
    }
    out.push_back(writer.MakeSessionData(kOwnId, 3, 1, nullptr, true, payload.data(), 65530));  // the largest
    return out;
}

class TcpPacketReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(reader.Init(&sink)); }
    bool Feed(const Bytes& b, uint32_t socket = 5) { return reader.Process(socket, b.data(), uint32_t(b.size()), kOwnId); }

    Collector sink;
    CTcpPacketReader reader;
};

TEST_F(TcpPacketReaderTest, HeaderAndBodySplitAcrossEventsYieldWholePackets) {
    const Bytes a = Header(20, kOwnId, 0), b = Header(5, kOwnId, 6), c = Header(8, kOwnId, 5);
    ASSERT_TRUE(Feed(Bytes(a.begin(), a.begin() + 3)));
    ASSERT_TRUE(Feed(Bytes(a.begin() + 3, a.begin() + 12)));  // rest of the header, half the body
    EXPECT_TRUE(sink.packets.empty());
    Bytes rest(a.begin() + 12, a.end());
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
        const std::vector<Bytes> packets = SessionStream(rng, 60);
        Bytes stream;
        for (const auto& p : packets) stream.insert(stream.end(), p.begin(), p.end());
        sink.packets.clear();
        reader.Clear();
        // Seed 1 feeds byte by byte; the others cut at random points, some pieces large.
        std::uniform_int_distribution<size_t> piece(1, seed % 3 == 0 ? 70000 : 40);
        for (size_t pos = 0; pos < stream.size();) {
            const size_t n = seed == 1 ? 1 : std::min(piece(rng), stream.size() - pos);
            ASSERT_TRUE(reader.Process(5, stream.data() + pos, uint32_t(n), kOwnId)) << "seed " << seed << " at " << pos;
            pos += n;
        }
        ASSERT_EQ(sink.packets, packets) << "seed " << seed;
    }
}

TEST_F(TcpPacketReaderTest, BadHeaderBreaksTheStreamUntilCleared) {
    struct Case {
        const char* what;
        Bytes header;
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
        Bytes stream = c.header;
        const Bytes good = Header(5, kOwnId, 6);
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
    const Bytes a = Header(30, kOwnId, 0), b = Header(8, kOwnId, 5);
    ASSERT_TRUE(Feed(Bytes(a.begin(), a.begin() + 17), 5));
    EXPECT_EQ(reader.PendingBytes(), 17u);
    ASSERT_TRUE(Feed(b, 6));  // reconnected on another socket: starts clean
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0], b);
    // A bad header on the old socket does not stick to the new one.
    EXPECT_FALSE(Feed(Header(5, 0x7777, 6), 7));
    EXPECT_TRUE(Feed(b, 8));
    // Clear drops a partial header too.
    ASSERT_TRUE(Feed(Bytes(b.begin(), b.begin() + 3), 8));
    reader.Clear();
    ASSERT_TRUE(Feed(b, 8));
    EXPECT_EQ(sink.packets.back(), b);
    EXPECT_EQ(sink.packets.size(), 3u);
}

TEST_F(TcpPacketReaderTest, CallbackRefusalIsReportedButLaterPacketsStillArrive) {
    const Bytes a = Header(5, kOwnId, 6);
    Bytes two = a;
    two.insert(two.end(), a.begin(), a.end());
    sink.answer = false;
    EXPECT_FALSE(Feed(two));
    EXPECT_EQ(sink.packets.size(), 2u);
    sink.answer = true;
    EXPECT_TRUE(Feed(two));
    EXPECT_TRUE(Feed(Bytes(a.begin(), a.begin() + 2)));  // nothing completed: true
}

TEST(TcpPacketReader, RefusesWithoutCallback) {
    CTcpPacketReader reader;
    EXPECT_FALSE(reader.Init(nullptr));
    const Bytes a = Header(5, kOwnId, 6);
    EXPECT_FALSE(reader.Process(1, a.data(), uint32_t(a.size()), kOwnId));
}

}  // namespace
