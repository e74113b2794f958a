// Two KCP endpoints over a simulated datagram link (seeded loss, one-way delay and jitter)
// on a virtual clock, so ten seconds of traffic take a fraction of a second. Only the ikcp_*
// interface, the output callback and the wire format are used, so any engine with that
// interface can be measured by building this program against it.
//
// Per link profile it reports messages delivered, goodput, mean/p99/max delivery latency and
// retransmissions (data segments seen on the link a second time), and compares them with an
// ideal lossless link of the same delay: every message arrives exactly one delay after it
// was sent, so its goodput is the offered load over the same span.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framecore/sessionmanager/ikcp.h"

namespace {

constexpr uint32_t kConv = 0x11223344;
constexpr uint32_t kMessages = 5000;
constexpr uint32_t kMessageBytes = 1000;
constexpr uint32_t kSendEveryMs = 2;  // offered load 500 kB/s

struct Profile {
    const char* name;
    double loss;
    uint32_t delay;
    uint32_t jitter;
};
const Profile kProfiles[] = {
    {"loss0_delay20", 0.00, 20, 5},   {"loss5_delay20", 0.05, 20, 5},   {"loss20_delay20", 0.20, 20, 5},
    {"loss0_delay100", 0.00, 100, 25}, {"loss5_delay100", 0.05, 100, 25}, {"loss20_delay100", 0.20, 100, 25},
};

class Link {
public:
    Link(const Profile& p, uint64_t seed) : m_p(p), m_rng(seed) {}
    void Send(uint32_t now, const char* data, int len) {
        CountRetransmissions(data, len);
        if (std::uniform_real_distribution<double>(0, 1)(m_rng) < m_p.loss) return;
        const uint32_t at = now + m_p.delay + (m_p.jitter ? uint32_t(m_rng() % (m_p.jitter + 1)) : 0);
        m_q.push({at, m_order++, std::vector<char>(data, data + len)});
    }
    bool Due(uint32_t now) const { return !m_q.empty() && int32_t(m_q.top().at - now) <= 0; }
    std::vector<char> Pop() {
        auto d = m_q.top().bytes;
        m_q.pop();
        return d;
    }
    uint64_t retransmissions = 0;

private:
    // Reads the standard segment headers: a data segment whose sn was seen before is a resend.
    void CountRetransmissions(const char* data, int len) {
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
    struct Item {
        uint32_t at;
        uint64_t order;
        std::vector<char> bytes;
        bool operator<(const Item& o) const { return at != o.at ? int32_t(at - o.at) > 0 : order > o.order; }
    };
    Profile m_p;
    std::mt19937_64 m_rng;
    std::priority_queue<Item> m_q;
    uint64_t m_order = 0;
    std::set<uint32_t> m_seen;
};

struct End {
    ikcpcb* kcp;
    Link* out;
    const uint32_t* now;
};

int Output(const char* buf, int len, ikcpcb*, void* user) {
    auto* e = static_cast<End*>(user);
    e->out->Send(*e->now, buf, len);
    return 0;
}

ikcpcb* MakeEnd(End& e) {
    ikcpcb* kcp = ikcp_create(kConv, &e);
    kcp->output = Output;
    // The session layer's settings: big windows, 10 ms flushes, fast resend, no congestion window.
    ikcp_wndsize(kcp, 128, 128);
    ikcp_nodelay(kcp, 1, 10, 1, 1);
    e.kcp = kcp;
    return kcp;
}

struct Result {
    uint32_t delivered = 0;
    double goodputKBs = 0, idealGoodputKBs = 0;
    double meanMs = 0, p99Ms = 0, maxMs = 0;
    uint64_t retransmissions = 0;
};

Result RunProfile(const Profile& p, uint64_t seed) {
    uint32_t now = 0;
    Link ab(p, seed), ba(p, seed + 1);
    End a{nullptr, &ab, &now}, b{nullptr, &ba, &now};
    MakeEnd(a);
    MakeEnd(b);
    std::vector<char> msg(kMessageBytes), buf(1 << 17);
    std::vector<double> latencies;
    latencies.reserve(kMessages);
    uint32_t sent = 0, lastDelivery = 0;
    const uint32_t deadline = kMessages * kSendEveryMs + 120000;
    for (; int32_t(deadline - now) > 0 && latencies.size() < kMessages; ++now) {
        if (sent < kMessages && now % kSendEveryMs == 0) {
            std::memcpy(msg.data(), &sent, 4);
            std::memcpy(msg.data() + 4, &now, 4);
            if (ikcp_send(a.kcp, msg.data(), int(msg.size())) == 0) ++sent;
        }
        while (ab.Due(now)) {
            auto d = ab.Pop();
            ikcp_input(b.kcp, d.data(), long(d.size()));
        }
        while (ba.Due(now)) {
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
    r.retransmissions = ab.retransmissions;
    const double span = double(lastDelivery ? lastDelivery : now);
    r.goodputKBs = double(r.delivered) * kMessageBytes / span;  // bytes per ms = kB/s
    const double idealSpan = double((kMessages - 1) * kSendEveryMs + p.delay);
    r.idealGoodputKBs = double(kMessages) * kMessageBytes / idealSpan;
    if (!latencies.empty()) {
        double sum = 0;
        for (double l : latencies) sum += l;
        r.meanMs = sum / double(latencies.size());
        std::sort(latencies.begin(), latencies.end());
        r.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        r.maxMs = latencies.back();
    }
    ikcp_release(a.kcp);
    ikcp_release(b.kcp);
    return r;
}

std::vector<std::string> g_lines;

void BM_KcpLink(benchmark::State& state, Profile p) {
    Result r;
    for (auto _ : state) r = RunProfile(p, 20261214);
    state.counters["delivered"] = r.delivered;
    state.counters["goodput_kBps"] = r.goodputKBs;
    state.counters["goodput_vs_ideal"] = r.goodputKBs / r.idealGoodputKBs;
    state.counters["lat_mean_ms"] = r.meanMs;
    state.counters["lat_p99_ms"] = r.p99Ms;
    state.counters["lat_vs_ideal"] = r.meanMs / p.delay;
    state.counters["retrans"] = double(r.retransmissions);
    char line[512];
    std::snprintf(line, sizeof(line),
                  "%-16s delivered %u/%u  goodput %.1f kB/s (ideal %.1f, ratio %.3f)  latency mean %.1f p99 %.0f "
                  "max %.0f ms (ideal %u, mean ratio %.2f)  retransmissions %llu",
                  p.name, r.delivered, kMessages, r.goodputKBs, r.idealGoodputKBs, r.goodputKBs / r.idealGoodputKBs,
                  r.meanMs, r.p99Ms, r.maxMs, p.delay, r.meanMs / p.delay, (unsigned long long)r.retransmissions);
    if (g_lines.size() < std::size(kProfiles)) g_lines.push_back(line);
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
    std::printf("\nKCP over a simulated link, %u messages of %u bytes every %u ms, versus an ideal lossless link:\n",
                kMessages, kMessageBytes, kSendEveryMs);
    for (const auto& l : g_lines) std::printf("%s\n", l.c_str());
    return 0;
}
