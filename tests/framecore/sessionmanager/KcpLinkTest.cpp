#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "KcpTestLink.h"

namespace {

// Message i: 4-byte index, then bytes derived from the index and the direction.
std::vector<char> MakeMessage(uint32_t i, uint32_t size, uint8_t salt) {
    std::vector<char> m(size < 4 ? 4 : size);
    std::memcpy(m.data(), &i, 4);
    for (size_t k = 4; k < m.size(); ++k) m[k] = char(i * 31 + k * 7 + salt);
    return m;
}

struct LinkCase {
    const char* name;
    bool fast;  // the session's low-latency settings; otherwise the engine defaults
    bool stream;
    LinkProfile profile;
    uint64_t seed;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; }

class KcpLinkTest : public ::testing::TestWithParam<LinkCase> {};

// Both ends send a run of messages of mixed sizes (many spanning several fragments) at the
// same time; each end must receive the other's messages exactly once, intact and in order.
TEST_P(KcpLinkTest, DeliversEveryMessageOnceIntactInOrder) {
    const LinkCase& c = GetParam();
    constexpr uint32_t kConv = 0x11223344;
    constexpr uint32_t kMessages = 300;
    uint32_t now = 1000;
    SimLink aToB(c.profile, c.seed), bToA(c.profile, c.seed * 7919 + 1);
    KcpEnd a(kConv, &aToB, &now), b(kConv, &bToA, &now);
    for (KcpEnd* e : {&a, &b}) {
        ikcp_wndsize(e->kcp, 128, 128);
        if (c.fast) {
            ikcp_nodelay(e->kcp, 1, 10, 2, 1);
            e->kcp->rx_minrto = 30;
            e->kcp->fastresend = 1;
        }
        e->kcp->stream = c.stream ? 1 : 0;
    }

    std::mt19937 sizes(uint32_t(c.seed));
    struct Side {
        KcpEnd* end;
        KcpEnd* peer;
        SimLink* in;
        uint8_t salt = 0;
        uint32_t nextToSend = 0;
        std::vector<std::vector<char>> sent;
        std::vector<char> expectStream, gotStream;
        uint32_t received = 0;
    };
    Side sides[2];
    sides[0].end = &a, sides[0].peer = &b, sides[0].in = &bToA, sides[0].salt = 1;
    sides[1].end = &b, sides[1].peer = &a, sides[1].in = &aToB, sides[1].salt = 2;
    std::vector<char> buf(1 << 20);

    const uint32_t deadline = now + 600000;  // ten virtual minutes
    auto done = [&] { return sides[0].received == kMessages && sides[1].received == kMessages; };
    while (!done() && int32_t(deadline - now) > 0) {
        for (Side& s : sides) {
            while (s.nextToSend < kMessages && s.end->kcp->nsnd_que < 64) {
                // 1..6000 bytes: up to five fragments.
                auto m = MakeMessage(s.nextToSend, 1 + sizes() % 6000, s.salt);
                ASSERT_EQ(ikcp_send(s.end->kcp, m.data(), int(m.size())), 0);
                s.expectStream.insert(s.expectStream.end(), m.begin(), m.end());
                s.sent.push_back(std::move(m));
                ++s.nextToSend;
            }
        }
        for (Side& s : sides) {
            while (s.in->HasDue(now)) {
                auto d = s.in->Pop();
                ASSERT_EQ(ikcp_input(s.end->kcp, d.data(), long(d.size())), 0);
            }
            Side& from = &s == &sides[0] ? sides[1] : sides[0];
            for (int n; (n = ikcp_recv(s.end->kcp, buf.data(), int(buf.size()))) >= 0;) {
                if (c.stream) {
                    s.gotStream.insert(s.gotStream.end(), buf.data(), buf.data() + n);
                    ASSERT_LE(s.gotStream.size(), from.expectStream.size()) << "more bytes than were sent";
                    if (from.nextToSend == kMessages && s.gotStream.size() == from.expectStream.size())
                        s.received = kMessages;
                } else {
                    ASSERT_LT(s.received, kMessages) << "more messages than were sent";
                    const auto& expect = from.sent[s.received];
                    ASSERT_EQ(size_t(n), expect.size()) << "message " << s.received;
                    ASSERT_EQ(0, std::memcmp(buf.data(), expect.data(), size_t(n))) << "message " << s.received;
                    ++s.received;
                }
            }
        }
        for (Side& s : sides) ikcp_update(s.end->kcp, now);
        // Jump to the next thing that happens: a due update or a datagram arriving.
        uint32_t next = now + 1000;
        for (Side& s : sides) {
            uint32_t t = ikcp_check(s.end->kcp, now);
            if (int32_t(t - next) < 0) next = t;
            if (!s.in->Empty() && int32_t(s.in->NextAt() - next) < 0) next = s.in->NextAt();
        }
        now = int32_t(next - now) > 0 ? next : now + 1;
    }
    ASSERT_TRUE(done()) << "delivered " << sides[0].received << " and " << sides[1].received << " of " << kMessages;
    if (c.stream) {
        EXPECT_EQ(sides[0].gotStream, sides[1].expectStream);
        EXPECT_EQ(sides[1].gotStream, sides[0].expectStream);
    }
    // Let the last acknowledgements travel; then nothing is outstanding and nothing extra arrives.
    for (int i = 0; i < 2000; ++i, now += 5) {
        for (Side& s : sides) {
            while (s.in->HasDue(now)) {
                auto d = s.in->Pop();
                ASSERT_EQ(ikcp_input(s.end->kcp, d.data(), long(d.size())), 0);
            }
            EXPECT_LT(ikcp_recv(s.end->kcp, buf.data(), int(buf.size())), 0) << "a message arrived twice";
            ikcp_update(s.end->kcp, now);
        }
        if (a.kcp->nsnd_buf == 0 && b.kcp->nsnd_buf == 0 && aToB.Empty() && bToA.Empty()) break;
    }
    for (Side& s : sides) {
        EXPECT_EQ(s.end->kcp->nsnd_buf, 0u);
        EXPECT_EQ(s.end->kcp->unacked_bytes, 0u);
    }
    if (c.profile.loss > 0) {
        EXPECT_GT(a.kcp->xmit + b.kcp->xmit, 0u) << "loss should have caused retransmissions";
    }
}

const LinkCase kLinkCases[] = {
    {"normal_clean", false, false, {0.0, 20, 0}, 1},
    {"normal_loss10_reorder", false, false, {0.10, 30, 25}, 2},
    {"normal_loss30_reorder", false, false, {0.30, 50, 40}, 3},
    {"fast_clean", true, false, {0.0, 20, 0}, 4},
    {"fast_loss10_reorder", true, false, {0.10, 30, 25}, 5},
    {"fast_loss30_reorder", true, false, {0.30, 50, 40}, 6},
    {"fast_stream_loss10_reorder", true, true, {0.10, 20, 15}, 7},
};
INSTANTIATE_TEST_SUITE_P(Links, KcpLinkTest, ::testing::ValuesIn(kLinkCases), CaseName);

}  // namespace
