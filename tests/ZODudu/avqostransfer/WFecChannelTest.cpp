// Encoder -> lossy, bursty, reordering channel -> decoder, on a simulated millisecond clock.
// Checks that every delivered payload is byte-exact and in order, that every group that lost
// at most r of its packets comes through whole, and that with NACKs answered from the
// encoder's history nothing is lost at 10 % random loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <vector>

#include "ZODudu/avqostransfer/WFecDecoder.h"
#include "ZODudu/avqostransfer/WFecEncoder.h"
#include "framecore/base/WTime.h"

namespace {

using namespace avqos_transfer;
using Bytes = std::vector<uint8_t>;

constexpr int kL = 1000;

struct ChannelConfig {
    int k, r;
    double loss;        // chance a packet is dropped outside a burst
    double burstStart;  // chance a burst starts at a packet
    int burstLength;    // packets dropped in a row by a burst
    uint32_t jitterMs;  // extra delay 0..jitter: packets overtake each other
    bool nack;
    int groups;
    uint32_t seed;
};

struct Sink : IFecDecoderCallback {
    void OnFrameCallback(const uint8_t* payload, int length, uint16_t group, uint16_t index) override {
        got.push_back({group, index, Bytes(payload, payload + length)});
    }
    struct Item {
        uint16_t group, index;
        Bytes payload;
    };
    std::vector<Item> got;
};

class Channel {
public:
    explicit Channel(const ChannelConfig& c) : m_c(c), m_rng(c.seed) {}

    // Whether the channel drops the next packet.
    bool Drop() {
        if (m_burstLeft > 0) {
            --m_burstLeft;
            return true;
        }
        if (Chance(m_c.burstStart)) {
            m_burstLeft = m_c.burstLength - 1;
            return true;
        }
        return Chance(m_c.loss);
    }
    uint32_t Delay(uint32_t base) { return base + (m_c.jitterMs ? uint32_t(m_rng() % (m_c.jitterMs + 1)) : 0); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

private:
    ChannelConfig m_c;
    std::mt19937 m_rng;
    int m_burstLeft = 0;
};

struct InFlight {
    uint32_t at;
    uint64_t order;  // ties keep sending order
    Bytes bytes;
    bool operator>(const InFlight& o) const { return at != o.at ? at > o.at : order > o.order; }
};

struct Result {
    std::vector<Bytes> sent;            // packet number -> payload (group = n / k, index = n % k)
    std::vector<int> lostFrames;        // per group: frames of it the channel dropped (first send)
    std::vector<Sink::Item> delivered;  // in delivery order
    std::vector<int64_t> deliveredNumber;
    int groupsSent = 0;
};

Result RunChannel(const ChannelConfig& c) {
    Result res;
    std::mt19937 payloadRng(c.seed ^ 0x5A5A);
    WFecEncoder enc;
    enc.SetNACK(c.nack);
    EXPECT_TRUE(enc.AdjustFECParam(c.k, c.r, kL, c.k));
    WFecDecoder dec;
    Sink sink;
    dec.SetCallback(&sink);
    EXPECT_TRUE(dec.SetFECParam(c.k, c.r, c.k, kL));
    dec.SetNACKParam(c.nack, 5);
    dec.SetRTT(40);
    dec.SetNACKDepth(1);

    Channel channel(c);
    std::priority_queue<InFlight, std::vector<InFlight>, std::greater<>> toReceiver, toSender;
    uint64_t order = 0;
    const int packets = c.groups * c.k;
    res.lostFrames.assign(size_t(c.groups) + 2, 0);
    Bytes out(size_t(2) * (kL + 2));
    uint32_t now = 1000;
    uint32_t lastCheck = now;

    auto sendFrame = [&](const uint8_t* frame, int length, bool first, int group) {
        if (channel.Drop()) {
            if (first && group >= 0 && group < int(res.lostFrames.size())) ++res.lostFrames[size_t(group)];
            return;
        }
        toReceiver.push(InFlight{channel.Delay(now + 20), order++, Bytes(frame, frame + length)});
    };
    // What the decoder asks for goes back to the sender, through the same lossy channel.
    auto forwardNacks = [&](uint32_t t) {
        uint8_t items[WFecDecoder::kMaxNackItems * 4];
        int count = 0;
        dec.GetNACKMessages(items, &count);
        for (int i = 0; i < count; ++i) {
            if (channel.Drop()) continue;
            toSender.push(InFlight{channel.Delay(t + 20), order++, Bytes(items + 4 * i, items + 4 * i + 4)});
        }
    };
    auto deliverUntil = [&](uint32_t t) {
        while (!toReceiver.empty() && toReceiver.top().at <= t) {
            const Bytes b = toReceiver.top().bytes;
            toReceiver.pop();
            dec.Write(b.data(), int(b.size()), t);
            forwardNacks(t);
        }
        while (!toSender.empty() && toSender.top().at <= t) {
            const Bytes item = toSender.top().bytes;
            toSender.pop();
            const uint16_t group = uint16_t(item[0] | (item[1] << 8));
            const uint16_t mask = uint16_t(item[2] | (item[3] << 8));
            for (int i = 0; i < 16; ++i) {
                if (!(mask & (1u << i))) continue;
                const uint8_t* data = nullptr;
                int length = 0;
                enc.GetNACKHistoryFrame(FecHistoryKey(group, uint16_t(i)), &data, &length);
                if (data != nullptr) sendFrame(data, length, false, -1);
            }
        }
        if (c.nack && t - lastCheck > 7) {
            dec.CheckReNACK(40, t);
            lastCheck = t;
            forwardNacks(t);
        }
    };

    // One packet every 5 ms; a tail of packets for groups past the end, longer than a group
    // waits, pushes the last ones.
    const bool clockDriven = WBASELIB::TestClock::Installed();
    auto tick = [&] {
        ++now;
        if (clockDriven) WBASELIB::TestClock::Advance(1);
        deliverUntil(now);
    };
    for (int n = 0; n < packets + 150; ++n) {
        // 2 to L bytes: a 3-byte frame (1-byte payload) is what the decoder refuses by design.
        Bytes payload(size_t(2 + payloadRng() % (kL - 1)));
        for (uint8_t& b : payload) b = uint8_t(payloadRng());
        payload[0] = uint8_t(n);
        if (n < packets) res.sent.push_back(payload);
        int count = 0;
        int lengths[2] = {0, 0};
        enc.Encode(payload.data(), int(payload.size()), out.data(), &count, lengths);
        const uint8_t* pos = out.data();
        for (int f = 0; f < count; ++f) {
            const FECFRAME h = ReadFecFrame(pos);
            // Which absolute group this frame belongs to: repair frames are of the group before.
            const int group = (WFECFrame_GetSubSeqnum(h) >= c.k) ? n / c.k - 1 : n / c.k;
            sendFrame(pos, lengths[f], true, group);
            pos += lengths[f];
        }
        for (int step = 0; step < 5; ++step) tick();
    }
    for (int step = 0; step < 1000; ++step) tick();
    res.groupsSent = c.groups;

    // Absolute packet numbers of what came out, from the wrapping group numbers.
    int64_t lastGroup = -1;
    for (const Sink::Item& item : sink.got) {
        int64_t g = lastGroup < 0 ? item.group : lastGroup + ((item.group - lastGroup) & 1023);
        lastGroup = g;
        res.delivered.push_back(item);
        res.deliveredNumber.push_back(g * c.k + item.index);
    }
    return res;
}

void CheckResult(const ChannelConfig& c, const Result& res, bool expectNoLoss) {
    // In order, byte-exact (a restored packet comes zero-padded to L).
    std::set<int64_t> seen;
    int64_t previous = -1;
    for (size_t i = 0; i < res.delivered.size(); ++i) {
        const int64_t n = res.deliveredNumber[i];
        ASSERT_GT(n, previous) << "out of order at delivery " << i;
        previous = n;
        if (n >= int64_t(res.sent.size())) continue;  // the tail
        const Bytes& want = res.sent[size_t(n)];
        const Bytes& got = res.delivered[i].payload;
        if (got.size() == want.size()) {
            ASSERT_EQ(want, got) << "packet " << n;
        } else {
            ASSERT_EQ(size_t(kL), got.size()) << "packet " << n;
            ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "packet " << n;
            ASSERT_TRUE(std::all_of(got.begin() + want.size(), got.end(), [](uint8_t b) { return b == 0; }));
        }
        seen.insert(n);
    }
    int wholeGroups = 0;
    // The first group is where the decoder starts: a packet overtaking its first ones makes it
    // start in the middle, by design. Every later group counts.
    for (int g = 1; g < res.groupsSent; ++g) {
        const bool recoverable = res.lostFrames[size_t(g)] <= c.r;
        if (!recoverable && !expectNoLoss) continue;
        ++wholeGroups;
        for (int i = 0; i < c.k; ++i) {
            ASSERT_TRUE(seen.count(int64_t(g) * c.k + i)) << "group " << g << " index " << i << " lost "
                                                          << res.lostFrames[size_t(g)] << " frames";
        }
    }
    EXPECT_GT(wholeGroups, res.groupsSent / 2);
}

template <size_t N>
void RunCases(const ChannelConfig (&cases)[N], bool expectNoLoss) {
    for (const ChannelConfig& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " r " << c.r << " seed " << c.seed);
        CheckResult(c, RunChannel(c), expectNoLoss);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(FecChannel, GroupsWithinTheirRepairBudgetArriveWhole) {
    const ChannelConfig cases[] = {
        // k, r, loss, burst start, burst length, jitter, nack, groups, seed
        {4, 2, 0.05, 0.0, 0, 0, false, 1500, 1},
        {4, 2, 0.08, 0.01, 3, 15, false, 1500, 2},
        {8, 3, 0.05, 0.005, 4, 30, false, 600, 3},
        {16, 4, 0.03, 0.0, 0, 10, false, 300, 4},
        {3, 0, 0.02, 0.0, 0, 10, false, 500, 5},
        {11, 11, 0.3, 0.02, 5, 25, false, 200, 6},
    };
    RunCases(cases, false);
}

TEST(FecChannel, NacksAnsweredFromHistoryLoseNothing) {
    WBASELIB::TestClock::Install(true);  // the encoder's history keeps time by the drivable clock
    const ChannelConfig cases[] = {
        {4, 1, 0.10, 0.0, 0, 10, true, 800, 11},
        {8, 2, 0.10, 0.0, 0, 20, true, 400, 12},
        {4, 0, 0.10, 0.0, 0, 0, true, 800, 13},
    };
    RunCases(cases, true);
    WBASELIB::TestClock::Uninstall();
}

}  // namespace
