// Throughput and message latency through one TCP connection on loopback: the socket layer
// (a connected socket and the socket its listener accepted, served by work threads and
// read through events) beside two plain blocking sockets in the same run.
//
// Both sides run the same threads of their own: for throughput one lasting writer thread sends
// each iteration's 1 MB while the benchmark thread receives it (the layer adds its work threads,
// which are what is measured); a round trip runs on the benchmark thread alone. Every benchmark
// repeated, the repetitions of both sides interleaved in random order; the min and median ratios
// are printed with what they compare.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "framecore/base/WMemoryAllocator.h"
#include "framecore/wnetwork/WListenManager.h"
#include "framecore/wnetwork/WTcpManager.h"

using namespace WNET_NETWORK;

namespace {

constexpr int kMessages = 64;         // messages per throughput iteration
constexpr int kMessageSize = 16384;   // bytes per throughput message
constexpr int kPingSize = 64;         // bytes per latency message
constexpr int kRepetitions = 5;

// One lasting thread that runs a batch of writes each time it is started; Finish waits for it.
// Both sides' throughput use one, so neither pays for starting a thread per batch.
class BatchWriter {
public:
    explicit BatchWriter(std::function<void()> batch) : m_batch(std::move(batch)), m_thread([this] { Run(); }) {}
    ~BatchWriter() {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    void Start() {
        {
            std::lock_guard<std::mutex> g(m_lock);
            ++m_started;
        }
        m_cv.notify_all();
    }
    void Finish() {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait(g, [&] { return m_finished == m_started; });
    }

private:
    void Run() {
        uint64_t ran = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(m_lock);
                m_cv.wait(g, [&] { return m_quit || m_started > ran; });
                if (m_quit) return;
            }
            m_batch();
            ++ran;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_finished = ran;
            }
            m_cv.notify_all();
        }
    }

    std::function<void()> m_batch;
    std::mutex m_lock;
    std::condition_variable m_cv;
    uint64_t m_started = 0;   // under m_lock
    uint64_t m_finished = 0;  // under m_lock
    bool m_quit = false;      // under m_lock
    std::thread m_thread;     // last: starts once the rest is made
};

// A connected pair of layer sockets: the client connected out, the server end accepted by
// a listener of the layer.
struct LayerPair {
    LayerPair() {
        memory.Init2(256, 131072, 10);
        tcp.SetEventAllocator(&events);
        tcp.Start(&memory, 16);
        listen.SetEventAllocator(&events);
        listen.Start(&tcp);
        WBASE_NOTIFY ln = serverSignal.Notify();
        uint16_t port = 0;
        uint32_t lid = 0;
        for (uint16_t p = 47000; p < 47100 && lid == 0; ++p) {
            lid = listen.AddListen(htonl(INADDR_LOOPBACK), p, &ln);
            port = p;
        }
        WBASE_NOTIFY cn = clientSignal.Notify();
        client = tcp.Connect(htonl(INADDR_LOOPBACK), port, 3000, &cn, 0);
        char hello = 'h';
        tcp.Send(client, &hello, 1, false);
        // The listener hands the connection over with its first byte.
        while (server == 0) {
            serverSignal.Wait();
            while (WNET_EVENT* ev = listen.PopupMsg(lid, 0)) {
                if (ev->nEventType == WNET_EVENT_TCP_ACCEPTED) server = ev->nSockID;
                tcp.FreeMsg(ev);
            }
        }
        tcp.SetNotify(server, &ln);
        Drain(server, serverSignal, 1);
    }
    ~LayerPair() {
        listen.Stop();
        tcp.Stop();
    }

    // The writer's batch: kMessages messages from the client end; when the send queue is full,
    // waits for the client's send-complete event. The client end's events are the writer's.
    void SendBatch() {
        for (int i = 0; i < kMessages; ++i) {
            while (tcp.Send(client, message.data(), kMessageSize, false) == WNET_ERR_BUFFER_FULL) {
                DropClientEvents();
                clientSignal.Wait();
            }
        }
        DropClientEvents();
    }
    void DropClientEvents() {
        while (WNET_EVENT* ev = tcp.PopupMsg(client, 0)) tcp.FreeMsg(ev);
    }

    // Pops events of id until want bytes arrived, waiting for notifications in between.
    void Drain(uint32_t id, zmbench::NotifySignal& signal, size_t want, std::string* out = nullptr) {
        size_t got = 0;
        while (got < want) {
            WNET_EVENT* ev = tcp.PopupMsg(id, 0);
            if (!ev) {
                signal.Wait();
                continue;
            }
            if (ev->nEventType == WNET_EVENT_TCP_RECV_COMPLETE) {
                got += ev->nDataLen;
                if (out) out->append(reinterpret_cast<char*>(ev->pData), ev->nDataLen);
            }
            tcp.FreeMsg(ev);
        }
    }

    WBASELIB::WMemoryAllocator memory;
    WNetEventPool events{10};
    CEventTcpManager tcp;
    CListenManager listen;
    zmbench::NotifySignal clientSignal;
    zmbench::NotifySignal serverSignal;
    uint32_t client = 0;
    uint32_t server = 0;
    std::string message = std::string(kMessageSize, 'd');
    BatchWriter writer{[this] { SendBatch(); }};  // last: goes first
};

LayerPair& Layer() {
    static LayerPair pair;
    return pair;
}

// Two plain blocking sockets connected over loopback.
struct PlainPair {
    PlainPair() {
        int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(l, 1);
        socklen_t len = sizeof a;
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server = ::accept(l, nullptr, nullptr);
        ::close(l);
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~PlainPair() {
        ::close(client);
        ::close(server);
    }
    static void WriteAll(int fd, const char* p, size_t n) {
        while (n > 0) {
            ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
            if (r <= 0) return;
            p += r;
            n -= static_cast<size_t>(r);
        }
    }
    static void ReadAll(int fd, char* p, size_t n) {
        while (n > 0) {
            ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0) return;
            p += r;
            n -= static_cast<size_t>(r);
        }
    }
    // The writer's batch: kMessages messages from the client end.
    void SendBatch() {
        for (int i = 0; i < kMessages; ++i) WriteAll(client, message.data(), kMessageSize);
    }
    int client = -1;
    int server = -1;
    std::string message = std::string(kMessageSize, 'd');
    BatchWriter writer{[this] { SendBatch(); }};  // last: goes first
};

PlainPair& Plain() {
    static PlainPair pair;
    return pair;
}

// One iteration: the writer thread sends 1 MB from the client end while this thread receives it
// at the server end.
void BM_Throughput_Layer(benchmark::State& state) {
    LayerPair& p = Layer();
    for (auto _ : state) {
        p.writer.Start();
        p.Drain(p.server, p.serverSignal, static_cast<size_t>(kMessages) * kMessageSize);
        p.writer.Finish();
    }
    state.SetBytesProcessed(state.iterations() * kMessages * kMessageSize);
}

void BM_Throughput_Plain(benchmark::State& state) {
    PlainPair& p = Plain();
    std::vector<char> in(static_cast<size_t>(kMessages) * kMessageSize);
    for (auto _ : state) {
        p.writer.Start();
        PlainPair::ReadAll(p.server, in.data(), in.size());
        p.writer.Finish();
    }
    state.SetBytesProcessed(state.iterations() * kMessages * kMessageSize);
}

// One iteration: a message to the server end, echoed back.
void BM_RoundTrip_Layer(benchmark::State& state) {
    LayerPair& p = Layer();
    std::string ping(kPingSize, 'p');
    std::string echo;
    for (auto _ : state) {
        p.tcp.Send(p.client, ping.data(), kPingSize, false);
        echo.clear();
        p.Drain(p.server, p.serverSignal, kPingSize, &echo);
        p.tcp.Send(p.server, echo.data(), static_cast<int32_t>(echo.size()), false);
        p.Drain(p.client, p.clientSignal, kPingSize);
    }
}

void BM_RoundTrip_Plain(benchmark::State& state) {
    PlainPair& p = Plain();
    std::string ping(kPingSize, 'p');
    char buf[kPingSize];
    for (auto _ : state) {
        PlainPair::WriteAll(p.client, ping.data(), kPingSize);
        PlainPair::ReadAll(p.server, buf, kPingSize);
        PlainPair::WriteAll(p.server, buf, kPingSize);
        PlainPair::ReadAll(p.client, buf, kPingSize);
    }
}

BENCHMARK(BM_Throughput_Layer)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_Throughput_Plain)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_RoundTrip_Layer)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_RoundTrip_Plain)->Repetitions(kRepetitions)->UseRealTime();

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;  // ns per iteration, every repetition
    if (!zmbench::RunBenchmarks(argc, argv, reporter, /*interleave=*/true)) return 1;

    std::printf("\n");
    const auto& tl = reporter.times["BM_Throughput_Layer"];
    const auto& tp = reporter.times["BM_Throughput_Plain"];
    if (!tl.empty() && !tp.empty()) {
        std::printf("throughput: 1 MB per iteration in 16-KB messages, one lasting writer thread and the receiving "
                    "benchmark thread on both sides\n");
        // MB/s from ns per iteration: the best is the shortest time.
        const double mb = static_cast<double>(kMessages) * kMessageSize / 1e6;
        auto rate = [&](double ns) { return mb / (ns * 1e-9); };
        zmbench::PrintRatioLine("bytes per second (best)", "socket layer", rate(Min(tl)), "plain sockets", rate(Min(tp)),
                                "layer/plain", 0, " MB/s");
        zmbench::PrintRatioLine("bytes per second (median)", "socket layer", rate(zmbench::Percentile(tl, 0.5)),
                                "plain sockets", rate(zmbench::Percentile(tp, 0.5)), "layer/plain", 0, " MB/s");
    }
    const auto& rl = reporter.times["BM_RoundTrip_Layer"];
    const auto& rp = reporter.times["BM_RoundTrip_Plain"];
    if (!rl.empty() && !rp.empty()) {
        std::printf("latency: a 64-byte message echoed back, on the benchmark thread on both sides; half a round trip\n");
        zmbench::PrintRatioLine("message latency (best)", "socket layer", Min(rl) / 2 / 1000, "plain sockets",
                                Min(rp) / 2 / 1000, "layer/plain", 1, " us");
        zmbench::PrintRatioLine("message latency (median)", "socket layer", zmbench::Percentile(rl, 0.5) / 2 / 1000,
                                "plain sockets", zmbench::Percentile(rp, 0.5) / 2 / 1000, "layer/plain", 1, " us");
    }
    return 0;
}
