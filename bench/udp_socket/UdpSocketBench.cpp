// UDP through the socket layer on loopback: datagrams per second through one socket pair of
// the layer (queued sends, work-thread reads, events popped by the owner) beside a pair of
// plain sockets with sendto/recvfrom, and the rate the paced sender achieves against the rate
// it is configured with, at 1, 5, 20 and 50 Mbit/s. Prints the ratios (min and median of the
// repetitions for the paced rates).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/WUdpManager.h"

using namespace WNET_NETWORK;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBatch = 64;          // datagrams per iteration
constexpr int kDatagram = 1000;     // bytes per datagram
constexpr int kPacedRates[] = {1, 5, 20, 50};  // Mbit/s configured for the pacing runs
constexpr int kPacedRepetitions = 3;
constexpr auto kPacedRun = std::chrono::milliseconds(1000);

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

int PlainSocket(uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    int buf = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    *port = ntohs(a.sin_port);
    return fd;
}

uint16_t FreePort() {
    uint16_t p = 0;
    int fd = PlainSocket(&p);
    ::close(fd);
    return p;
}

// The layer's settings and a UDP manager for the duration of one benchmark.
struct Layer {
    Layer() {
        CGlobalConfig::Init(true, nullptr);
        mgr.Start(CGlobalConfig::m_pMemoryAllocator, CGlobalConfig::m_pTimerManager, 16);
    }
    ~Layer() {
        mgr.Stop();
        CGlobalConfig::Release();
    }
    CEventUdpManager mgr;
};

void BM_Datagrams_Layer(benchmark::State& state) {
    Layer layer;
    zmbench::NotifySignal sig;
    WBASE_NOTIFY n = sig.Notify();
    uint16_t portB = FreePort();
    uint32_t a = layer.mgr.Create(Loopback(), FreePort(), false, &n, 0);
    uint32_t b = layer.mgr.Create(Loopback(), portB, false, &n, 0);
    if (!a || !b) {
        state.SkipWithError("no sockets");
        return;
    }
    std::string payload(kDatagram, 'd');
    int64_t received = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) layer.mgr.Send(a, payload.data(), kDatagram, Loopback(), portB);
        int got = 0;
        auto deadline = Clock::now() + std::chrono::seconds(1);
        while (got < kBatch && Clock::now() < deadline) {
            while (WNET_EVENT* e = layer.mgr.PopupMsg(b, 0)) {
                ++got;
                CGlobalConfig::FreeEvent(e);
            }
            if (got < kBatch) sig.Wait();
        }
        received += got;
    }
    state.SetItemsProcessed(received);
}

void BM_Datagrams_Plain(benchmark::State& state) {
    uint16_t portA = 0, portB = 0;
    int a = PlainSocket(&portA);
    int b = PlainSocket(&portB);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Loopback();
    to.sin_port = htons(portB);
    std::string payload(kDatagram, 'd');
    char buf[1500];
    int64_t received = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            ::sendto(a, payload.data(), kDatagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        int got = 0;
        while (got < kBatch) {
            pollfd p{b, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            if (::recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl) > 0) ++got;
        }
        received += got;
    }
    state.SetItemsProcessed(received);
    ::close(a);
    ::close(b);
}

// A greedy sender keeps a paced socket's queue full for a second; the bytes that reach a
// plain receiver in that time give the achieved rate. Each iteration starts afresh (a new
// socket, the budget set again), so every repetition is measured alike.
std::map<int, std::vector<double>> g_pacedRatios;  // Mbit/s configured -> achieved/configured

void BM_Paced_Rate(benchmark::State& state) {
    const int mbps = int(state.range(0));
    const uint32_t bitrate = uint32_t(mbps) * 1000000u;
    Layer layer;
    zmbench::NotifySignal sig;
    WBASE_NOTIFY n = sig.Notify();
    uint16_t portR = 0;
    int r = PlainSocket(&portR);
    std::string payload(kDatagram, 'p');
    char buf[1500];
    for (auto _ : state) {
        layer.mgr.SetPacedCtr(true, bitrate);
        uint32_t s = layer.mgr.Create(Loopback(), FreePort(), false, &n, 0);
        if (!s) {
            state.SkipWithError("no socket");
            break;
        }
        int32_t limit = 256 * kDatagram, len = 4;
        layer.mgr.SetParam(s, WNET_PARAM_SEND_BUFFER_SIZE, &limit, &len);
        // The receiver counts on its own thread, so that the sender never lets the queue run dry.
        std::atomic<int64_t> bytes{0};
        std::atomic<bool> done{false};
        std::thread receiver([&] {
            char buf[1500];
            while (!done.load()) {
                pollfd p{r, POLLIN, 0};
                if (::poll(&p, 1, 1) <= 0) continue;
                ssize_t got = ::recv(r, buf, sizeof buf, MSG_DONTWAIT);
                if (got > 0) bytes += got;
            }
        });
        const auto start = Clock::now();
        const auto end = start + kPacedRun;
        while (Clock::now() < end) {
            while (layer.mgr.Send(s, payload.data(), kDatagram, Loopback(), portR) == 0) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const int64_t counted = bytes.load();
        done = true;
        receiver.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        g_pacedRatios[mbps].push_back(double(counted) * 8 / seconds / bitrate);
        layer.mgr.Close(s);
        while (::recv(r, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
    ::close(r);
    layer.mgr.SetPacedCtr(false, kUdpDefaultPacedBitrate);
    if (!g_pacedRatios[mbps].empty()) state.counters["achieved_over_configured"] = zmbench::Percentile(g_pacedRatios[mbps], 0.5);
}

BENCHMARK(BM_Datagrams_Layer)->UseRealTime();
BENCHMARK(BM_Datagrams_Plain)->UseRealTime();
BENCHMARK(BM_Paced_Rate)->ArgName("Mbps")->Arg(1)->Arg(5)->Arg(20)->Arg(50)->Iterations(kPacedRepetitions)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    zmbench::TimesReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;

    std::printf("\n");
    if (reporter.Have("BM_Datagrams_Layer", "BM_Datagrams_Plain")) {
        zmbench::PrintRatioLine("datagrams per second", "socket layer", reporter.PerSecond("BM_Datagrams_Layer", kBatch),
                                "plain sendto/recvfrom", reporter.PerSecond("BM_Datagrams_Plain", kBatch),
                                "layer/plain", 0);
    }
    for (int mbps : kPacedRates) {
        const std::vector<double>& ratios = g_pacedRatios[mbps];
        if (ratios.empty()) continue;
        std::printf("paced sender at %d Mbit/s: achieved/configured min %.3f median %.3f (%zu runs of %.1f s)\n", mbps,
                    *std::min_element(ratios.begin(), ratios.end()), zmbench::Percentile(ratios, 0.5), ratios.size(),
                    std::chrono::duration<double>(kPacedRun).count());
    }
    return 0;
}
