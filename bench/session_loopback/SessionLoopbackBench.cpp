// Message throughput and round-trip latency of a session over loopback: a client session
// manager sends batches of messages to an echoing session server, over a reliable TCP session
// (type 0) and a KCP session (type 2), beside a plain TCP socket pair carrying the same
// length-prefixed messages to a plain echo thread. The session applications take their events
// on threads of their own (an event crosses the socket layer's thread, the session layer's
// working thread and the application's thread); the TCP session runs a second time with the
// applications' handlers on the session layer's threads, one hop fewer on each end, as the
// layer's notification contract allows. Each message is stamped when it is made, just
// before its send is first tried, so time spent waiting on a full send queue counts. Every
// side runs a fixed number of batches five times; prints messages per second and p50/p99 round
// trips per side, and the session/plain ratios of the best and of the median runs. Beside
// them, per message, the process's context switches (voluntary and forced) and processor
// time (user and system) during each run: what the threads of a side cost in hand-overs and
// work. Everything else in the process idles meanwhile (the session stacks' own timer and
// pacing threads are counted with the session sides, whose cost they are).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "peers/sessionserver/SessionServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 64;         // messages in flight per iteration
constexpr int kBatches = 300;      // iterations of one run
constexpr int kRuns = 5;
constexpr size_t kMessageSize = 256;
constexpr uint16_t kApp = 900;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::string Stamped() {
    std::string m(kMessageSize, 'x');
    int64_t t = NowNs();
    std::memcpy(&m[0], &t, sizeof(t));
    return m;
}

// Round trips seen by one client: count and times. The sender is woken once the echo it
// waits for is in, not for every echo: on both sides alike the harness's own thread then
// takes no processor from the threads being measured.
struct Echoes {
    std::mutex lock;
    std::condition_variable cv;
    int count = 0;
    int awaited = 0;  // the count WaitFor waits for, 0 when none
    std::vector<double> rttUs;

    void Take(const std::string& m) {
        if (m.size() < sizeof(int64_t)) return;
        int64_t t;
        std::memcpy(&t, m.data(), sizeof(t));
        std::lock_guard<std::mutex> g(lock);
        rttUs.push_back((NowNs() - t) / 1000.0);
        ++count;
        if (awaited > 0 && count >= awaited) cv.notify_all();
    }
    // Google Benchmark runs a benchmark several times; only the last run's times are kept.
    void Reset() {
        std::lock_guard<std::mutex> g(lock);
        count = 0;
        awaited = 0;
        rttUs.clear();
    }
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> g(lock);
        awaited = n;
        const bool in = cv.wait_for(g, std::chrono::seconds(10), [&] { return count >= n; });
        awaited = 0;
        return in;
    }
};

zmpeer::SessionStack& Stack() {
    static zmpeer::SessionStack stack;
    return stack;
}

// The session server echoes every message back on the session it came from. With the
// handlers on the layer's threads (Delivery::NotifyingThread) the server must not wait in its
// handler: an echo the session refuses, and those behind it, go at the next send-ready.
struct SessionRig {
    using Delivery = zmpeer::SessionEndpoint::Delivery;

    explicit SessionRig(Delivery delivery)
        : server(Stack(), [this](const zmpeer::SessionEvent& e) { Echo(e); }, delivery),
          client(Stack(), [this](const zmpeer::SessionEvent& e) { Received(e); }, delivery) {
        ok = Stack().Ok() && server.Start(kApp, 0) && client.Start();
    }
    ~SessionRig() {
        client.Stop();
        server.Stop();
    }
    void Echo(const zmpeer::SessionEvent& e) {
        if (e.code != SESSION_EVENT_DATA && e.code != SESSION_EVENT_SENDREADY) return;
        std::deque<std::string>* backlog;
        {
            std::lock_guard<std::mutex> g(lock);
            backlog = &backlogs[e.session];  // one session's events come one at a time
        }
        if (e.code == SESSION_EVENT_DATA) backlog->push_back(e.data);
        while (!backlog->empty() && server.Send(e.session, backlog->front()) != E_PENDING) backlog->pop_front();
    }
    void Received(const zmpeer::SessionEvent& e) {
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

    std::mutex lock;
    std::map<uint16_t, Echoes*> byClientSession;
    std::map<uint16_t, std::deque<std::string>> backlogs;
    std::vector<uint16_t> created;
    zmpeer::SessionServer server;
    zmpeer::SessionEndpoint client;
    bool ok = false;
};

// Handlers on the endpoints' own threads, as an application with a thread of its own runs them.
SessionRig& Rig() {
    static SessionRig rig(SessionRig::Delivery::OwnThread);
    return rig;
}
// Handlers on the session layer's threads, which its notification contract allows.
SessionRig& LayerThreadRig() {
    static SessionRig rig(SessionRig::Delivery::NotifyingThread);
    return rig;
}

std::map<std::string, Echoes> g_echoes;

// The process's context switches and processor time so far.
struct Usage {
    double switches;
    double cpuUs;

    static Usage Now() {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        auto us = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
        return Usage{double(u.ru_nvcsw) + double(u.ru_nivcsw), us(u.ru_utime) + us(u.ru_stime)};
    }
};

// What one run of a side measured.
struct RunFigures {
    double perSecond;
    double p50Us;
    double p99Us;
    double switchesPerMsg;
    double cpuUsPerMsg;
};
std::map<std::string, std::vector<RunFigures>> g_runs;

// Keeps the figures of a run that sent `messages` in `seconds`, from `before` on.
void KeepRun(const std::string& name, Echoes& echoes, int messages, double seconds, const Usage& before) {
    const Usage after = Usage::Now();
    std::vector<double> rtts;
    {
        std::lock_guard<std::mutex> g(echoes.lock);
        rtts = echoes.rttUs;
    }
    if (seconds <= 0 || rtts.empty() || messages <= 0) return;
    g_runs[name].push_back(RunFigures{messages / seconds, zmbench::Percentile(rtts, 0.5),
                                      zmbench::Percentile(rtts, 0.99), (after.switches - before.switches) / messages,
                                      (after.cpuUs - before.cpuUs) / messages});
}

void RunSession(benchmark::State& state, SessionRig& rig, const char* proto, SESSIONTYPE type,
                const std::string& name) {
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
    const Usage usage = Usage::Now();
    const auto start = Clock::now();
    bool ok = true;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::string m = Stamped();
            while (rig.client.Send(id, m) == E_PENDING) std::this_thread::yield();
        }
        expected += kBatch;
        if (!echoes.WaitFor(expected)) {
            state.SkipWithError("echoes did not come back");
            ok = false;
            break;
        }
    }
    if (ok) KeepRun(name, echoes, expected, std::chrono::duration<double>(Clock::now() - start).count(), usage);
    state.SetItemsProcessed(state.iterations() * kBatch);
    rig.client.Close(id);
}

void BM_Session_Tcp(benchmark::State& state) { RunSession(state, Rig(), "TCP", SESSIONTYPE_0, "BM_Session_Tcp"); }
void BM_Session_Kcp(benchmark::State& state) { RunSession(state, Rig(), "KCP", SESSIONTYPE_2, "BM_Session_Kcp"); }
void BM_SessionTcp_LayerThread(benchmark::State& state) {
    RunSession(state, LayerThreadRig(), "TCP", SESSIONTYPE_0, "BM_SessionTcp_LayerThread");
}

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
    const Usage usage = Usage::Now();
    const auto start = Clock::now();
    bool ok = true;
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
            ok = false;
            break;
        }
    }
    if (ok)
        KeepRun("BM_Plain_Tcp", echoes, expected, std::chrono::duration<double>(Clock::now() - start).count(),
                usage);
    state.SetItemsProcessed(state.iterations() * kBatch);
    ::shutdown(cfd, SHUT_RDWR);
    ::shutdown(sfd, SHUT_RDWR);
    echo.join();
    reader.join();
    ::close(cfd);
    ::close(sfd);
    ::close(lfd);
}

// One run is one call: a fixed number of batches, no calibration runs in between. The sides
// alternate run by run (each registered kRuns times in turn), so a change of load on the
// machine falls on all of them alike.
void Register() {
    for (int r = 0; r < kRuns; ++r) {
        benchmark::RegisterBenchmark("BM_Session_Tcp", BM_Session_Tcp)->UseRealTime()->Iterations(kBatches);
        benchmark::RegisterBenchmark("BM_Session_Kcp", BM_Session_Kcp)->UseRealTime()->Iterations(kBatches);
        benchmark::RegisterBenchmark("BM_SessionTcp_LayerThread", BM_SessionTcp_LayerThread)
            ->UseRealTime()
            ->Iterations(kBatches);
        benchmark::RegisterBenchmark("BM_Plain_Tcp", BM_Plain_Tcp)->UseRealTime()->Iterations(kBatches);
    }
}

double Best(const std::vector<RunFigures>& runs, double RunFigures::*field, bool highest) {
    double v = runs.front().*field;
    for (const RunFigures& r : runs) v = highest ? std::max(v, r.*field) : std::min(v, r.*field);
    return v;
}
double Median(const std::vector<RunFigures>& runs, double RunFigures::*field) {
    std::vector<double> v;
    for (const RunFigures& r : runs) v.push_back(r.*field);
    return zmbench::Percentile(v, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    zmbench::TimesReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;

    std::printf("\n%u-byte messages, %d in flight, echoed over loopback, %d runs of %d messages per side:\n",
                unsigned(kMessageSize), kBatch, kRuns, kBatch * kBatches);
    const auto& plain = g_runs["BM_Plain_Tcp"];
    for (const char* name : {"BM_Session_Tcp", "BM_Session_Kcp", "BM_SessionTcp_LayerThread", "BM_Plain_Tcp"}) {
        const auto& runs = g_runs[name];
        if (runs.empty()) continue;
        std::printf("%-25s msg/s best %8.0f median %8.0f | p50 round trip best %8.1f us median %8.1f us | p99 median "
                    "%8.1f us\n",
                    name, Best(runs, &RunFigures::perSecond, true), Median(runs, &RunFigures::perSecond),
                    Best(runs, &RunFigures::p50Us, false), Median(runs, &RunFigures::p50Us),
                    Median(runs, &RunFigures::p99Us));
    }
    std::printf("\nPer message, whole process, median run (best run):\n");
    for (const char* name : {"BM_Session_Tcp", "BM_Session_Kcp", "BM_SessionTcp_LayerThread", "BM_Plain_Tcp"}) {
        const auto& runs = g_runs[name];
        if (runs.empty()) continue;
        std::printf("%-25s context switches %5.2f (%5.2f) | processor time %6.2f us (%6.2f us)\n", name,
                    Median(runs, &RunFigures::switchesPerMsg), Best(runs, &RunFigures::switchesPerMsg, false),
                    Median(runs, &RunFigures::cpuUsPerMsg), Best(runs, &RunFigures::cpuUsPerMsg, false));
    }
    if (plain.empty()) return 0;
    for (const char* name : {"BM_Session_Tcp", "BM_Session_Kcp", "BM_SessionTcp_LayerThread"}) {
        const auto& runs = g_runs[name];
        if (runs.empty()) continue;
        std::printf("%s / plain TCP: msg/s best %.2f median %.2f; p50 round trip best %.2f median %.2f\n", name,
                    Best(runs, &RunFigures::perSecond, true) / Best(plain, &RunFigures::perSecond, true),
                    Median(runs, &RunFigures::perSecond) / Median(plain, &RunFigures::perSecond),
                    Best(runs, &RunFigures::p50Us, false) / Best(plain, &RunFigures::p50Us, false),
                    Median(runs, &RunFigures::p50Us) / Median(plain, &RunFigures::p50Us));
    }
    return 0;
}
