// Message throughput and round-trip latency of a session over loopback: a client session
// manager sends batches of messages to an echoing session server, over a reliable TCP session
// (type 0) and a KCP session (type 2), beside a plain TCP socket pair carrying the same
// length-prefixed messages to a plain echo thread. Prints messages per second, p50/p99
// round-trip times and the ratios session/plain.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "peers/sessionserver/SessionServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 64;         // messages in flight per iteration
constexpr size_t kMessageSize = 256;
constexpr uint16_t kApp = 900;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::string Stamped() {
    std::string m(kMessageSize, 'x');
    int64_t t = NowNs();
    std::memcpy(&m[0], &t, sizeof(t));
    return m;
}

// Round trips seen by one client: count and times.
struct Echoes {
    std::mutex lock;
    std::condition_variable cv;
    int count = 0;
    std::vector<double> rttUs;

    void Take(const std::string& m) {
        if (m.size() < sizeof(int64_t)) return;
        int64_t t;
        std::memcpy(&t, m.data(), sizeof(t));
        std::lock_guard<std::mutex> g(lock);
        rttUs.push_back((NowNs() - t) / 1000.0);
        ++count;
        cv.notify_all();
    }
    // Google Benchmark runs a benchmark several times; only the last run's times are kept.
    void Reset() {
        std::lock_guard<std::mutex> g(lock);
        count = 0;
        rttUs.clear();
    }
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::seconds(10), [&] { return count >= n; });
    }
};

// The session server echoes every message back on the session it came from.
struct SessionRig {
    zmpeer::SessionStack stack;
    std::map<uint16_t, Echoes*> byClientSession;
    std::mutex lock;
    zmpeer::SessionServer server{stack, [this](const zmpeer::SessionEvent& e) {
                                     if (e.code == SESSION_EVENT_DATA)
                                         while (server.Send(e.session, e.data) == E_PENDING) std::this_thread::yield();
                                 }};
    zmpeer::SessionEndpoint client{stack, [this](const zmpeer::SessionEvent& e) {
                                       if (e.code == SESSION_EVENT_CREATED) {
                                           std::lock_guard<std::mutex> g(lock);
                                           created.push_back(e.session);
                                       }
                                       if (e.code != SESSION_EVENT_DATA) return;
                                       Echoes* echoes = nullptr;
                                       {
                                           std::lock_guard<std::mutex> g(lock);
                                           echoes = byClientSession[e.session];
                                       }
                                       if (echoes) echoes->Take(e.data);
                                   }};
    std::vector<uint16_t> created;
    bool ok = false;

    SessionRig() { ok = stack.Ok() && server.Start(kApp, 0) && client.Start(); }
    ~SessionRig() {
        client.Stop();
        server.Stop();
    }
    uint16_t Open(const std::string& link, SESSIONTYPE type, Echoes* echoes) {
        uint16_t id = client.Connect(link, type, kApp);
        if (!id) return 0;
        {
            std::lock_guard<std::mutex> g(lock);
            byClientSession[id] = echoes;
        }
        auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock);
                if (std::find(created.begin(), created.end(), id) != created.end()) return id;
            }
            if (Clock::now() > deadline) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

SessionRig& Rig() {
    static SessionRig rig;
    return rig;
}

std::map<std::string, Echoes> g_echoes;

void RunSession(benchmark::State& state, const char* proto, SESSIONTYPE type, const std::string& name) {
    SessionRig& rig = Rig();
    if (!rig.ok) {
        state.SkipWithError("session stack did not start");
        return;
    }
    Echoes& echoes = g_echoes[name];
    echoes.Reset();
    uint16_t id = rig.Open(rig.server.AddrLink(proto), type, &echoes);
    if (!id) {
        state.SkipWithError("session not created");
        return;
    }
    int expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::string m = Stamped();
            while (rig.client.Send(id, m) == E_PENDING) std::this_thread::yield();
        }
        expected += kBatch;
        if (!echoes.WaitFor(expected)) {
            state.SkipWithError("echoes did not come back");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    rig.client.Close(id);
}

void BM_Session_Tcp(benchmark::State& state) { RunSession(state, "TCP", SESSIONTYPE_0, "BM_Session_Tcp"); }
void BM_Session_Kcp(benchmark::State& state) { RunSession(state, "KCP", SESSIONTYPE_2, "BM_Session_Kcp"); }

// Plain TCP: length-prefixed messages over a loopback connection to an echo thread.
bool ReadFull(int fd, char* p, size_t n) {
    while (n) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}
bool WriteFull(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

void BM_Plain_Tcp(benchmark::State& state) {
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(lfd, 1);
    socklen_t len = sizeof(a);
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    int cfd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(cfd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int sfd = ::accept(lfd, nullptr, nullptr);
    int one = 1;
    ::setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ::setsockopt(sfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::thread echo([sfd] {
        char buf[2 + kMessageSize];
        while (ReadFull(sfd, buf, sizeof(buf)) && WriteFull(sfd, buf, sizeof(buf))) {
        }
    });
    Echoes& echoes = g_echoes["BM_Plain_Tcp"];
    echoes.Reset();
    std::thread reader([cfd, &echoes] {
        char buf[2 + kMessageSize];
        while (ReadFull(cfd, buf, sizeof(buf))) echoes.Take(std::string(buf + 2, kMessageSize));
    });
    int expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::string m = Stamped();
            char buf[2 + kMessageSize];
            buf[0] = char(kMessageSize >> 8);
            buf[1] = char(kMessageSize & 0xFF);
            std::memcpy(buf + 2, m.data(), kMessageSize);
            WriteFull(cfd, buf, sizeof(buf));
        }
        expected += kBatch;
        if (!echoes.WaitFor(expected)) {
            state.SkipWithError("echoes did not come back");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    ::shutdown(cfd, SHUT_RDWR);
    ::shutdown(sfd, SHUT_RDWR);
    echo.join();
    reader.join();
    ::close(cfd);
    ::close(sfd);
    ::close(lfd);
}

BENCHMARK(BM_Session_Tcp)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Session_Kcp)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Plain_Tcp)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    zmbench::TimesReporter reporter;  // ns per iteration
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;

    auto rate = [&](const char* name) {
        auto it = reporter.times.find(name);
        return it == reporter.times.end() || it->second <= 0 ? 0.0 : kBatch / (it->second * 1e-9);
    };
    std::printf("\n%u-byte messages, %d in flight, echoed over loopback:\n", unsigned(kMessageSize), kBatch);
    const double plain = rate("BM_Plain_Tcp");
    for (const char* name : {"BM_Session_Tcp", "BM_Session_Kcp", "BM_Plain_Tcp"}) {
        std::vector<double> rtts;
        {
            std::lock_guard<std::mutex> g(g_echoes[name].lock);
            rtts = g_echoes[name].rttUs;
        }
        const double r = rate(name);
        std::printf("%-16s %10.0f msg/s  round trip p50 %8.1f us  p99 %8.1f us", name, r,
                    zmbench::Percentile(rtts, 0.5), zmbench::Percentile(rtts, 0.99));
        if (plain > 0 && std::string(name) != "BM_Plain_Tcp") std::printf("  ratio to plain TCP %.2f", r / plain);
        std::printf("\n");
    }
    return 0;
}
