// Two KCP endpoints over a simulated datagram link (seeded loss, one-way delay and jitter)
// on a virtual clock, so ten seconds of traffic take a fraction of a second. Only the ikcp_*
// interface, the output callback and the wire format are used, so any engine with that
// interface can be measured by building this program against it.
//
// A message is made every 2 ms; its latency runs from that intended send time, so time spent
// waiting for room in a full send queue counts. Per link profile and for five link seeds it
// reports messages delivered, goodput, mean/p99/max delivery latency and resent data segments
// (segments seen on the link a second time: at 0 % loss they are fast resends triggered by
// the link's jitter reordering segments, not losses), and compares them with an ideal
// lossless link of the same delay: every message arrives exactly one delay after it was made,
// so its goodput is the offered load over the same span. The best and the median of the seeds
// are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framecore/sessionmanager/ikcp.h"
#include "tests/framecore/sessionmanager/KcpTestLink.h"

namespace {

constexpr uint32_t kConv = 0x11223344;
constexpr uint32_t kMessages = 5000;
constexpr uint32_t kMessageBytes = 1000;
constexpr uint32_t kSendEveryMs = 2;  // offered load 500 kB/s

struct Profile {
    const char* name;
    LinkProfile link;
};
const Profile kProfiles[] = {
    {"loss0_delay20", {0.00, 20, 5}},   {"loss5_delay20", {0.05, 20, 5}},   {"loss20_delay20", {0.20, 20, 5}},
    {"loss0_delay100", {0.00, 100, 25}}, {"loss5_delay100", {0.05, 100, 25}}, {"loss20_delay100", {0.20, 100, 25}},
};

// Reads the standard segment headers of the datagrams a link carries: a data segment whose sn
// was seen before is a resend.
class ResendCounter {
public:
    void Count(const char* data, int len) {
        auto u32 = [&](int at) {
            uint32_t v;
            std::memcpy(&v, data + at, 4);
            return v;  // little-endian host
        };
        for (int at = 0; at + 24 <= len;) {
            const uint8_t cmd = uint8_t(data[at + 4]);
            const uint32_t sn = u32(at + 12), l = u32(at + 20);
            if (cmd == 81 && !m_seen.insert(sn).second) ++retransmissions;
            at += 24 + int(l);
        }
    }
    uint64_t retransmissions = 0;

private:
    std::set<uint32_t> m_seen;
};

// The session layer's settings: big windows, 10 ms flushes, fast resend, no congestion window.
void UseSessionSettings(ikcpcb* kcp) {
    ikcp_wndsize(kcp, 128, 128);
    ikcp_nodelay(kcp, 1, 10, 1, 1);
}

struct Result {
    uint32_t delivered = 0;
    double goodputKBs = 0, idealGoodputKBs = 0;
    double meanMs = 0, p99Ms = 0, maxMs = 0;
    uint64_t retransmissions = 0;
};

constexpr uint64_t kSeeds[] = {20261214, 1, 77, 4242, 99991};

Result RunProfile(const Profile& p, uint64_t seed) {
    uint32_t now = 0;
    SimLink ab(p.link, seed), ba(p.link, seed + 1);
    ResendCounter resends;
    ab.onSend = [&resends](const char* data, int len) { resends.Count(data, len); };
    KcpEnd a(kConv, &ab, &now), b(kConv, &ba, &now);
    UseSessionSettings(a.kcp);
    UseSessionSettings(b.kcp);
    std::vector<char> msg(kMessageBytes), buf(1 << 17);
    std::vector<double> latencies;
    latencies.reserve(kMessages);
    uint32_t made = 0, lastDelivery = 0;
    std::deque<uint32_t> waiting;  // intended send times of messages the send queue refused so far
    const uint32_t deadline = kMessages * kSendEveryMs + 120000;
    for (; int32_t(deadline - now) > 0 && latencies.size() < kMessages; ++now) {
        if (made < kMessages && now % kSendEveryMs == 0) {
            waiting.push_back(now);
            ++made;
        }
        while (!waiting.empty()) {
            const uint32_t intended = waiting.front();
            std::memcpy(msg.data(), &made, 4);
            std::memcpy(msg.data() + 4, &intended, 4);
            if (ikcp_send(a.kcp, msg.data(), int(msg.size())) != 0) break;
            waiting.pop_front();
        }
        while (ab.HasDue(now)) {
            auto d = ab.Pop();
            ikcp_input(b.kcp, d.data(), long(d.size()));
        }
        while (ba.HasDue(now)) {
            auto d = ba.Pop();
            ikcp_input(a.kcp, d.data(), long(d.size()));
        }
        for (int n; (n = ikcp_recv(b.kcp, buf.data(), int(buf.size()))) >= 8;) {
            uint32_t at;
            std::memcpy(&at, buf.data() + 4, 4);
            latencies.push_back(double(now - at));
            lastDelivery = now;
        }
        ikcp_update(a.kcp, now);
        ikcp_update(b.kcp, now);
    }
    Result r;
    r.delivered = uint32_t(latencies.size());
    r.retransmissions = resends.retransmissions;
    const double span = double(lastDelivery ? lastDelivery : now);
    r.goodputKBs = double(r.delivered) * kMessageBytes / span;  // bytes per ms = kB/s
    const double idealSpan = double((kMessages - 1) * kSendEveryMs + p.link.delay);
    r.idealGoodputKBs = double(kMessages) * kMessageBytes / idealSpan;
    if (!latencies.empty()) {
        double sum = 0;
        for (double l : latencies) sum += l;
        r.meanMs = sum / double(latencies.size());
        std::sort(latencies.begin(), latencies.end());
        r.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        r.maxMs = latencies.back();
    }
    return r;
}

std::map<std::string, std::vector<Result>> g_results;

void BM_KcpLink(benchmark::State& state, Profile p) {
    std::vector<Result> results;
    for (auto _ : state)
        for (uint64_t seed : kSeeds) results.push_back(RunProfile(p, seed));
    const Result& r = results.front();
    state.counters["delivered"] = r.delivered;
    state.counters["goodput_vs_ideal"] = r.goodputKBs / r.idealGoodputKBs;
    state.counters["lat_mean_ms"] = r.meanMs;
    state.counters["lat_p99_ms"] = r.p99Ms;
    g_results[p.name] = results;
}

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    for (const Profile& p : kProfiles)
        benchmark::RegisterBenchmark((std::string("KcpLink/") + p.name).c_str(), BM_KcpLink, p)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nKCP over a simulated link, %u messages of %u bytes every %u ms, versus an ideal lossless link;\n"
                "best | median of %zu link seeds (latency from the intended send time):\n",
                kMessages, kMessageBytes, kSendEveryMs, std::size(kSeeds));
    for (const Profile& p : kProfiles) {
        const auto& results = g_results[p.name];
        if (results.empty()) continue;
        std::vector<double> delivered, goodput, mean, p99, maxMs, resent;
        for (const Result& r : results) {
            delivered.push_back(r.delivered);
            goodput.push_back(r.goodputKBs / r.idealGoodputKBs);
            mean.push_back(r.meanMs / p.link.delay);
            p99.push_back(r.p99Ms);
            maxMs.push_back(r.maxMs);
            resent.push_back(double(r.retransmissions));
        }
        auto lo = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
        auto hi = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
        std::printf("%-16s delivered min %.0f/%u  goodput/ideal %.3f | %.3f  mean latency/ideal (%u ms) %.2f | %.2f  "
                    "p99 %.0f | %.0f ms  max %.0f | %.0f ms  resent segments %.0f | %.0f\n",
                    p.name, lo(delivered), kMessages, hi(goodput), MedianOf(goodput), p.link.delay, lo(mean),
                    MedianOf(mean), lo(p99), MedianOf(p99), lo(maxMs), MedianOf(maxMs), lo(resent), MedianOf(resent));
    }
    return 0;
}
