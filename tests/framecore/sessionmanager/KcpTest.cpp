#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framecore/sessionmanager/ikcp.h"

namespace {

constexpr uint32_t kConv = 0x11223344;

struct Seg {
    uint32_t conv;
    uint8_t cmd, frg;
    uint16_t wnd;
    uint32_t ts, sn, una, len;
    std::string data;
};

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}
std::string Encode(const Seg& g) {
    std::string s;
    Put32(s, g.conv);
    s.push_back(char(g.cmd));
    s.push_back(char(g.frg));
    s.push_back(char(g.wnd & 0xFF));
    s.push_back(char(g.wnd >> 8));
    Put32(s, g.ts);
    Put32(s, g.sn);
    Put32(s, g.una);
    Put32(s, g.len);
    return s + g.data;
}
uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}
std::vector<Seg> Decode(const std::string& d) {
    std::vector<Seg> out;
    for (size_t at = 0; at + 24 <= d.size();) {
        Seg g;
        g.conv = Get32(d, at);
        g.cmd = uint8_t(d[at + 4]);
        g.frg = uint8_t(d[at + 5]);
        g.wnd = uint16_t(uint8_t(d[at + 6]) | (uint8_t(d[at + 7]) << 8));
        g.ts = Get32(d, at + 8);
        g.sn = Get32(d, at + 12);
        g.una = Get32(d, at + 16);
        g.len = Get32(d, at + 20);
        g.data = d.substr(at + 24, g.len);
        at += 24 + g.len;
        out.push_back(g);
    }
    return out;
}

// A control block whose output datagrams are captured.
class KcpTest : public ::testing::Test {
protected:
    void SetUp() override {
        kcp = ikcp_create(kConv, this);
        ASSERT_NE(kcp, nullptr);
        kcp->output = [](const char* buf, int len, ikcpcb*, void* user) {
            static_cast<KcpTest*>(user)->out.emplace_back(buf, size_t(len));
            return 0;
        };
    }
    void TearDown() override { ikcp_release(kcp); }
    std::vector<Seg> AllSent() {
        std::vector<Seg> all;
        for (const auto& d : out)
            for (auto& g : Decode(d)) all.push_back(g);
        return all;
    }
    int Input(const Seg& g) {
        std::string d = Encode(g);
        return ikcp_input(kcp, d.data(), long(d.size()));
    }

    ikcpcb* kcp = nullptr;
    std::vector<std::string> out;
};

TEST_F(KcpTest, FreshControlBlockHasDocumentedDefaults) {
    EXPECT_EQ(kcp->conv, kConv);
    EXPECT_EQ(kcp->mtu, 1400u);
    EXPECT_EQ(kcp->mss, 1376u);
    EXPECT_EQ(kcp->snd_wnd, 32u);
    EXPECT_EQ(kcp->rcv_wnd, 32u);
    EXPECT_EQ(kcp->rmt_wnd, 32u);
    EXPECT_EQ(kcp->rx_rto, 200);
    EXPECT_EQ(kcp->rx_minrto, 100);
    EXPECT_EQ(kcp->interval, 100u);
    EXPECT_EQ(kcp->ssthresh, 2u);
    EXPECT_EQ(kcp->dead_link, 20u);
    EXPECT_EQ(ikcp_check(kcp, 12345), 12345u);  // not updated yet
    ikcp_flush(kcp);                           // nothing before the first update
    EXPECT_TRUE(out.empty());
}

TEST_F(KcpTest, SegmentsGoOutInTheLittleEndianWireFormat) {
    ikcp_nodelay(kcp, 1, 10, 0, 1);
    ASSERT_EQ(ikcp_send(kcp, "hello", 5), 0);
    ikcp_update(kcp, 0x01020304);
    ASSERT_EQ(out.size(), 1u);
    const std::string expect = std::string("\x44\x33\x22\x11\x51\x00\x20\x00\x04\x03\x02\x01", 12) +
                               std::string(8, '\0') + std::string("\x05\x00\x00\x00", 4) + "hello";
    EXPECT_EQ(out[0], expect);
}

TEST_F(KcpTest, SendCutsMessagesIntoCountdownFragments) {
    const int mss = int(kcp->mss);
    std::vector<char> big(size_t(mss) * 256 + 1, 'x');
    struct Case {
        int len;
        int result;
        std::vector<uint32_t> frgs;
    } cases[] = {
        {0, 0, {0}},
        {mss, 0, {0}},
        {mss + 1, 0, {1, 0}},
        {mss * 3, 0, {2, 1, 0}},
        {-1, -1, {}},
        {mss * 32, 0, std::vector<uint32_t>{31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                            15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        // More fragments than the receive window could ever reassemble.
        {mss * 32 + 1, -2, {}},
        {mss * 256, -2, {}},
    };
    for (const auto& c : cases) {
        ikcpcb* k = ikcp_create(kConv, nullptr);
        EXPECT_EQ(ikcp_send(k, big.data(), c.len), c.result) << c.len;
        ASSERT_EQ(k->nsnd_que, c.frgs.size()) << c.len;
        std::vector<uint32_t> frgs;
        for (IQUEUEHEAD* p = k->snd_queue.next; p != &k->snd_queue; p = p->next)
            frgs.push_back(reinterpret_cast<IKCPSEG*>(p)->frg);
        EXPECT_EQ(frgs, c.frgs) << c.len;
        EXPECT_EQ(k->unacked_bytes, c.result == 0 ? uint32_t(c.len) : 0u);
        ikcp_release(k);
    }
    // With the session's 128-segment windows a message may have up to 128 fragments, and
    // never more than 255 whatever the window.
    ikcp_wndsize(kcp, 128, 1024);
    EXPECT_EQ(ikcp_send(kcp, big.data(), mss * 255), 0);
    EXPECT_EQ(ikcp_send(kcp, big.data(), mss * 255 + 1), -2);
}

TEST_F(KcpTest, SendQueueIsBounded) {
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(ikcp_send(kcp, "a", 1), 0);
    EXPECT_EQ(ikcp_send(kcp, "a", 1), -1);
    EXPECT_EQ(kcp->nsnd_que, 2048u);
}

TEST_F(KcpTest, SendWithoutSourceSendsZeros) {
    ASSERT_EQ(ikcp_send(kcp, nullptr, 10), 0);
    ikcp_update(kcp, 0);  // the congestion window opens after the first flush
    ikcp_update(kcp, 100);
    auto segs = AllSent();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].data, std::string(10, '\0'));
}

TEST_F(KcpTest, InputRefusesMalformedDatagrams) {
    const Seg good{kConv, 81, 0, 32, 0, 0, 0, 3, "abc"};
    const std::string g = Encode(good);
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    };
    auto with = [&](auto change) {
        Seg s = good;
        change(s);
        return Encode(s);
    };
    const Case cases[] = {
        {"23 bytes", g.substr(0, 23), -1},
        {"empty", std::string(), -1},
        {"foreign conversation", with([](Seg& s) { s.conv = 0x11223345; }), -1},
        {"length beyond the datagram", g.substr(0, g.size() - 1), -2},
        {"length near 4 GiB", with([](Seg& s) { s.len = 0xFFFFFFF0u; }), -2},
        {"command 80", with([](Seg& s) { s.cmd = 80; }), -3},
        {"command 85", with([](Seg& s) { s.cmd = 85; }), -3},
        {"256 fragments", with([](Seg& s) { s.frg = 255; }), -4},
        {"more fragments than the window", with([](Seg& s) { s.frg = 32; }), -4},
        {"good then foreign", g + with([](Seg& s) { s.conv = 1; }), -1},
    };
    for (const auto& c : cases) {
        ikcpcb* k = ikcp_create(kConv, nullptr);
        // An exact-size copy so the sanitizer sees any read past the datagram.
        std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(ikcp_input(k, bytes.empty() ? nullptr : bytes.data(), long(bytes.size())), c.result) << c.what;
        ikcp_release(k);
    }
    EXPECT_EQ(ikcp_input(kcp, g.data(), -5), -1);
    EXPECT_EQ(ikcp_input(kcp, nullptr, 100), -1);
    // Segments before a bad one were applied.
    std::string two = g + with([](Seg& s) { s.cmd = 99; });
    EXPECT_EQ(ikcp_input(kcp, two.data(), long(two.size())), -3);
    char buf[8];
    EXPECT_EQ(ikcp_recv(kcp, buf, sizeof(buf)), 3);
}

TEST_F(KcpTest, ReceivePeeksRefusesSmallBuffersAndWaitsForAllFragments) {
    char buf[64];
    EXPECT_EQ(ikcp_recv(kcp, buf, sizeof(buf)), -1);
    EXPECT_EQ(ikcp_peeksize(kcp), -1);
    ASSERT_EQ(Input({kConv, 81, 1, 32, 0, 0, 0, 4, "abcd"}), 0);  // first of two fragments
    EXPECT_EQ(ikcp_peeksize(kcp), -1);
    EXPECT_EQ(ikcp_recv(kcp, buf, sizeof(buf)), -2);
    ASSERT_EQ(Input({kConv, 81, 0, 32, 0, 1, 0, 3, "efg"}), 0);
    EXPECT_EQ(ikcp_peeksize(kcp), 7);
    EXPECT_EQ(ikcp_recv(kcp, buf, 6), -3);
    EXPECT_EQ(ikcp_recv(kcp, buf, -64), 7);  // peek
    EXPECT_EQ(std::string(buf, 7), "abcdefg");
    EXPECT_EQ(ikcp_recv(kcp, buf, -6), -3);
    std::memset(buf, 0, sizeof(buf));
    EXPECT_EQ(ikcp_recv(kcp, buf, sizeof(buf)), 7);
    EXPECT_EQ(std::string(buf, 7), "abcdefg");
    EXPECT_EQ(ikcp_recv(kcp, buf, sizeof(buf)), -1);
    EXPECT_EQ(ikcp_recv(kcp, buf, int(0x80000000u)), -1);
}

TEST_F(KcpTest, DuplicatesOutOfOrderAndOutOfWindowData) {
    char buf[16];
    // sn 2 and 1 arrive before 0, 1 twice; sn 40 lies beyond the window and is dropped unacked.
    ASSERT_EQ(Input({kConv, 81, 0, 32, 0, 2, 0, 1, "c"}), 0);
    ASSERT_EQ(Input({kConv, 81, 0, 32, 0, 1, 0, 1, "b"}), 0);
    ASSERT_EQ(Input({kConv, 81, 0, 32, 0, 1, 0, 1, "B"}), 0);
    ASSERT_EQ(Input({kConv, 81, 0, 32, 0, 40, 0, 1, "z"}), 0);
    EXPECT_EQ(ikcp_recv(kcp, buf, sizeof(buf)), -1);
    ASSERT_EQ(Input({kConv, 81, 0, 32, 0, 0, 0, 1, "a"}), 0);
    std::string got;
    for (int n; (n = ikcp_recv(kcp, buf, sizeof(buf))) > 0;) got.append(buf, size_t(n));
    EXPECT_EQ(got, "abc");
    // An old segment is acknowledged again but not delivered again.
    ASSERT_EQ(Input({kConv, 81, 0, 32, 0, 1, 0, 1, "b"}), 0);
    EXPECT_EQ(ikcp_recv(kcp, buf, sizeof(buf)), -1);
    ikcp_update(kcp, 0);
    std::vector<uint32_t> acked;
    for (const auto& s : AllSent()) {
        EXPECT_EQ(s.cmd, 82);
        EXPECT_EQ(s.una, 3u);
        acked.push_back(s.sn);
    }
    EXPECT_EQ(acked, (std::vector<uint32_t>{2, 1, 1, 0, 1}));
}

TEST_F(KcpTest, AcknowledgementsReleaseSentDataAndMeasureRoundTrip) {
    ikcp_nodelay(kcp, 1, 10, 0, 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ikcp_send(kcp, "xyz", 3), 0);
    ikcp_update(kcp, 1000);
    ASSERT_EQ(kcp->nsnd_buf, 3u);
    EXPECT_EQ(kcp->unacked_bytes, 9u);
    ikcp_update(kcp, 1040);
    ASSERT_EQ(Input({kConv, 82, 0, 32, 1000, 1, 0, 0, ""}), 0);  // selective ack of sn 1
    EXPECT_EQ(kcp->rx_srtt, 40);
    EXPECT_EQ(kcp->nsnd_buf, 2u);
    EXPECT_EQ(kcp->snd_una, 0u);
    EXPECT_EQ(kcp->unacked_bytes, 6u);
    ASSERT_EQ(Input({kConv, 82, 0, 32, 1000, 2, 3, 0, ""}), 0);  // una 3 covers the rest
    EXPECT_EQ(kcp->nsnd_buf, 0u);
    EXPECT_EQ(kcp->snd_una, 3u);
    EXPECT_EQ(kcp->unacked_bytes, 0u);
    // A time stamp from far in the past keeps the time-out within its bounds.
    ASSERT_EQ(ikcp_send(kcp, "q", 1), 0);
    ikcp_update(kcp, 0x7FFFFFF0u);
    ASSERT_EQ(Input({kConv, 82, 0, 32, 0, 3, 0, 0, ""}), 0);
    EXPECT_LE(kcp->rx_rto, 60000);
    EXPECT_GE(kcp->rx_rto, kcp->rx_minrto);
}

TEST_F(KcpTest, FastResendAfterLaterSegmentsAreAcknowledged) {
    ikcp_nodelay(kcp, 1, 10, 2, 1);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(ikcp_send(kcp, "m", 1), 0);
    ikcp_update(kcp, 0);
    out.clear();
    ASSERT_EQ(Input({kConv, 82, 0, 32, 0, 1, 0, 0, ""}), 0);
    ASSERT_EQ(Input({kConv, 82, 0, 32, 0, 2, 0, 0, ""}), 0);
    ikcp_update(kcp, 10);  // long before the time-out: only the fast resend of sn 0
    auto segs = AllSent();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].sn, 0u);
    EXPECT_EQ(kcp->xmit, 0u);  // not a time-out retransmission
}

TEST_F(KcpTest, TimeOutRetransmissionAndDeadLink) {
    ikcp_nodelay(kcp, 0, 10, 0, 0);
    ASSERT_EQ(ikcp_send(kcp, "lost", 4), 0);
    uint32_t now = 0;
    ikcp_update(kcp, now);
    EXPECT_EQ(kcp->state, 0u);
    for (int i = 0; i < 100000 && kcp->state == 0; ++i) {
        const uint32_t next = ikcp_check(kcp, now);
        now = next == now ? now + 1 : next;
        ikcp_update(kcp, now);
    }
    EXPECT_EQ(kcp->state, 0xFFFFFFFFu);
    EXPECT_EQ(kcp->xmit, 19u);
    EXPECT_EQ(AllSent().size(), 20u);
}

// Each time-out retransmission pushes the segment's time-out out by half the control block's
// RTO with no-delay and by the whole RTO without; the first one waits RTO (plus RTO / 8
// without no-delay), and every resend happens at the first flush (10 ms apart) that is due.
TEST_F(KcpTest, RetransmissionBacksOffByHalfTheRtoWithNoDelayAndTheWholeRtoWithout) {
    struct Case {
        int nodelay;
        std::vector<uint32_t> sentAt;
    } cases[] = {
        {1, {0, 200, 500, 900, 1400, 2000}},
        {0, {0, 230, 630, 1230, 2030, 3030}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodelay);
        ikcpcb* k = ikcp_create(kConv, this);
        k->output = kcp->output;
        ikcp_nodelay(k, c.nodelay, 10, 0, 1);
        out.clear();
        ASSERT_EQ(ikcp_send(k, "lost", 4), 0);
        std::vector<uint32_t> sentAt;
        for (uint32_t now = 0; now <= c.sentAt.back(); ++now) {
            const size_t before = out.size();
            ikcp_update(k, now);
            if (out.size() > before) sentAt.push_back(now);
        }
        EXPECT_EQ(sentAt, c.sentAt);
        EXPECT_EQ(k->xmit, uint32_t(c.sentAt.size() - 1));
        EXPECT_EQ(k->rx_rto, 200);  // no round trip measured: the control block's RTO stays
        ikcp_release(k);
    }
}

// With the congestion window in use: a fast resend sets the threshold to half the segments
// in flight and the window to the threshold plus the resend count; a time-out sets the
// threshold to half the window in use and the window to 1; acknowledgements then grow it by
// one per acknowledgement up to the threshold, and by mss * mss / increment beyond.
TEST_F(KcpTest, CongestionWindowAfterFastResendAndLossByValue) {
    const uint32_t mss = kcp->mss;
    ikcp_nodelay(kcp, 1, 10, 2, 0);
    kcp->cwnd = 10;  // wider than what goes out: the threshold follows what is in flight
    kcp->incr = 10 * mss;
    for (int i = 0; i < 8; ++i) ASSERT_EQ(ikcp_send(kcp, "m", 1), 0);
    ikcp_update(kcp, 0);
    ASSERT_EQ(kcp->snd_nxt, 8u);
    // Segments 1 and 2 acknowledged, 0 not: two later acknowledgements fast-resend it.
    ASSERT_EQ(Input({kConv, 82, 0, 32, 0, 1, 0, 0, ""}), 0);
    ASSERT_EQ(Input({kConv, 82, 0, 32, 0, 2, 0, 0, ""}), 0);
    out.clear();
    ikcp_update(kcp, 10);
    auto resent = AllSent();
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0].sn, 0u);
    EXPECT_EQ(kcp->ssthresh, 4u);  // (8 in flight) / 2
    EXPECT_EQ(kcp->cwnd, 6u);      // 4 + fast resend 2
    EXPECT_EQ(kcp->incr, 6 * mss);

    // Nothing more is acknowledged: the first time-out finds the window of 6 in use.
    uint32_t now = 10;
    while (kcp->xmit == 0 && now < 5000) ikcp_update(kcp, now += 10);
    ASSERT_EQ(kcp->xmit, 5u);  // segments 3 to 7 timed out together
    EXPECT_EQ(kcp->ssthresh, 3u);
    EXPECT_EQ(kcp->cwnd, 1u);
    EXPECT_EQ(kcp->incr, mss);

    // Acknowledgements that move the first unacknowledged segment (0, then 3 to 6; 1 and 2
    // went earlier) grow the window again.
    std::vector<std::pair<uint32_t, uint32_t>> growth;  // (cwnd, incr) after each
    for (uint32_t una = 4; una <= 7; ++una) {
        ASSERT_EQ(Input({kConv, 82, 0, 32, now, una - 1, una, 0, ""}), 0);
        growth.emplace_back(kcp->cwnd, kcp->incr);
    }
    const uint32_t avoid = 3 * mss + (mss * mss) / (3 * mss) + mss / 16;
    EXPECT_EQ(growth, (std::vector<std::pair<uint32_t, uint32_t>>{
                          {2, 2 * mss}, {3, 3 * mss}, {3, avoid}, {3, avoid + (mss * mss) / avoid + mss / 16}}));
}

TEST_F(KcpTest, SettingsAreBoundedOrLeftAlone) {
    ikcp_nodelay(kcp, 1, 3, 2, 1);
    EXPECT_EQ(kcp->interval, 10u);
    EXPECT_EQ(kcp->rx_minrto, 30);
    EXPECT_EQ(kcp->fastresend, 2);
    EXPECT_EQ(kcp->nocwnd, 1);
    ikcp_nodelay(kcp, -1, 9000, -1, -1);
    EXPECT_EQ(kcp->interval, 5000u);
    EXPECT_EQ(kcp->nodelay, 1u);
    EXPECT_EQ(kcp->fastresend, 2);
    ikcp_nodelay(kcp, 0, -1, -1, -1);
    EXPECT_EQ(kcp->rx_minrto, 100);
    EXPECT_EQ(kcp->interval, 5000u);
    ikcp_wndsize(kcp, 128, 0);
    EXPECT_EQ(kcp->snd_wnd, 128u);
    EXPECT_EQ(kcp->rcv_wnd, 32u);
    ikcp_wndsize(kcp, -1, 256);
    EXPECT_EQ(kcp->snd_wnd, 128u);
    EXPECT_EQ(kcp->rcv_wnd, 256u);
}

TEST_F(KcpTest, ClockJumpResetsTheFlushSchedule) {
    ASSERT_EQ(ikcp_send(kcp, "a", 1), 0);
    ikcp_update(kcp, 1000);
    EXPECT_EQ(kcp->ts_flush, 1100u);
    ikcp_update(kcp, 1050);  // not due
    EXPECT_EQ(kcp->ts_flush, 1100u);
    const size_t before = out.size();
    ASSERT_EQ(ikcp_send(kcp, "b", 1), 0);
    ikcp_update(kcp, 21100);  // 20 s later: flush at once, schedule from now
    EXPECT_GT(out.size(), before);
    EXPECT_EQ(kcp->ts_flush, 21200u);
    EXPECT_EQ(ikcp_check(kcp, 21150), 21200u);
    EXPECT_EQ(ikcp_check(kcp, 21100 + 30000), 21100u + 30000u);  // a jump is due at once
    // Clock going back by a lot resets too.
    ikcp_update(kcp, 5000);
    EXPECT_EQ(kcp->ts_flush, 5100u);
}

TEST_F(KcpTest, ZeroRemoteWindowIsProbedWithGrowingPauses) {
    ikcp_nodelay(kcp, 1, 10, 0, 1);
    ikcp_update(kcp, 0);
    ASSERT_EQ(Input({kConv, 84, 0, 0, 0, 0, 0, 0, ""}), 0);  // the peer's window is full
    std::vector<uint32_t> probes;
    for (uint32_t now = 10; now <= 800000; now += 10) {
        out.clear();
        ikcp_update(kcp, now);
        for (const auto& s : AllSent())
            if (s.cmd == 83) probes.push_back(now);
    }
    ASSERT_GE(probes.size(), 6u);
    EXPECT_EQ(probes[0], 7010u);  // 7000 ms after the first flush that saw the zero window
    std::vector<uint32_t> gaps;
    for (size_t i = 1; i < probes.size(); ++i) gaps.push_back(probes[i] - probes[i - 1]);
    EXPECT_EQ(gaps[0], 10500u);
    EXPECT_EQ(gaps[1], 15750u);
    for (uint32_t g : gaps) EXPECT_LE(g, 120000u);
    EXPECT_EQ(gaps.back(), 120000u);
    // A window from the peer stops the probing.
    ASSERT_EQ(Input({kConv, 84, 0, 16, 0, 0, 0, 0, ""}), 0);
    for (uint32_t now = 800010; now <= 1100000; now += 1000) {
        out.clear();
        ikcp_update(kcp, now);
        for (const auto& s : AllSent()) EXPECT_NE(s.cmd, 83);
    }
}

TEST_F(KcpTest, WindowQuestionIsAnsweredAndDatagramsStayWithinMtu) {
    ikcp_nodelay(kcp, 1, 10, 0, 1);
    ikcp_wndsize(kcp, 128, 128);
    ASSERT_EQ(Input({kConv, 83, 0, 32, 0, 0, 0, 0, ""}), 0);
    std::vector<char> big(1376 * 20, 'p');
    ASSERT_EQ(ikcp_send(kcp, big.data(), int(big.size())), 0);
    ikcp_update(kcp, 0);
    bool wins = false;
    for (const auto& d : out) EXPECT_LE(d.size(), 1400u);
    for (const auto& s : AllSent()) wins |= s.cmd == 84 && s.wnd == 128;
    EXPECT_TRUE(wins);
}

TEST_F(KcpTest, LogLinesGoThroughTheCallbackWhenTheirMaskIsSet) {
    static std::vector<std::string> lines;
    lines.clear();
    kcp->writelog = [](const char* text, ikcpcb*, void*) { lines.emplace_back(text); };
    kcp->logmask = IKCP_LOG_INPUT | IKCP_LOG_RECV;
    const std::string d = Encode({kConv, 81, 0, 32, 0, 0, 0, 1, "x"});
    ASSERT_EQ(ikcp_input(kcp, d.data(), long(d.size())), 0);
    char buf[4];
    ASSERT_EQ(ikcp_recv(kcp, buf, 4), 1);
    ikcp_update(kcp, 0);  // output is not in the mask
    EXPECT_EQ(lines, (std::vector<std::string>{"[RI] 25 bytes", "recv sn=0"}));
}

}  // namespace
