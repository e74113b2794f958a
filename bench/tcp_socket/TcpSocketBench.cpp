// Throughput and message latency through one TCP connection on loopback: the socket layer
// (a connected socket and the socket its listener accepted, served by work threads and
// read through events) beside two plain blocking sockets in the same run. Prints the ratios.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "framecore/base/WMemoryAllocator.h"
#include "framecore/wnetwork/WListenManager.h"
#include "framecore/wnetwork/WTcpManager.h"

using namespace WNET_NETWORK;

namespace {

constexpr int kMessages = 64;         // messages per throughput iteration
constexpr int kMessageSize = 16384;   // bytes per throughput message
constexpr int kPingSize = 64;         // bytes per latency message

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
    int client = -1;
    int server = -1;
};

PlainPair& Plain() {
    static PlainPair pair;
    return pair;
}

void BM_Throughput_Layer(benchmark::State& state) {
    LayerPair& p = Layer();
    std::string msg(kMessageSize, 'd');
    for (auto _ : state) {
        // Send while the queue takes it; when it is full, let the receiver drain meanwhile.
        size_t received = 0;
        for (int i = 0; i < kMessages; ++i) {
            while (p.tcp.Send(p.client, msg.data(), kMessageSize, false) == WNET_ERR_BUFFER_FULL) {
                while (WNET_EVENT* ev = p.tcp.PopupMsg(p.server, 0)) {
                    received += ev->nDataLen;
                    p.tcp.FreeMsg(ev);
                }
                p.serverSignal.Wait();
            }
        }
        p.Drain(p.server, p.serverSignal, static_cast<size_t>(kMessages) * kMessageSize - received);
        // Completion events owed to the sender are dropped.
        while (WNET_EVENT* ev = p.tcp.PopupMsg(p.client, 0)) p.tcp.FreeMsg(ev);
    }
    state.SetBytesProcessed(state.iterations() * kMessages * kMessageSize);
}

void BM_Throughput_Plain(benchmark::State& state) {
    PlainPair& p = Plain();
    std::string msg(kMessageSize, 'd');
    std::vector<char> in(static_cast<size_t>(kMessages) * kMessageSize);
    for (auto _ : state) {
        std::thread writer([&] {
            for (int i = 0; i < kMessages; ++i) PlainPair::WriteAll(p.client, msg.data(), kMessageSize);
        });
        PlainPair::ReadAll(p.server, in.data(), in.size());
        writer.join();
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

BENCHMARK(BM_Throughput_Layer)->UseRealTime();
BENCHMARK(BM_Throughput_Plain)->UseRealTime();
BENCHMARK(BM_RoundTrip_Layer)->UseRealTime();
BENCHMARK(BM_RoundTrip_Plain)->UseRealTime();

// Keeps each benchmark's real time per iteration to print the ratios at the end.
}  // namespace

int main(int argc, char** argv) {
    zmbench::TimesReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;

    auto& t = reporter.times;
    std::printf("\n");
    if (reporter.Have("BM_Throughput_Layer", "BM_Throughput_Plain")) {
        const double bytes = static_cast<double>(kMessages) * kMessageSize;
        zmbench::PrintRatioLine("bytes per second", "socket layer", reporter.PerSecond("BM_Throughput_Layer", bytes) / 1e6,
                                "plain sockets", reporter.PerSecond("BM_Throughput_Plain", bytes) / 1e6, "layer/plain",
                                0, " MB/s");
    }
    if (reporter.Have("BM_RoundTrip_Layer", "BM_RoundTrip_Plain")) {
        // A round trip carries the message twice: latency is half of it.
        zmbench::PrintRatioLine("message latency", "socket layer", t["BM_RoundTrip_Layer"] / 2 / 1000, "plain sockets",
                                t["BM_RoundTrip_Plain"] / 2 / 1000, "layer/plain", 1, " us");
    }
    return 0;
}
