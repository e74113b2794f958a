// The screen-share host's send path for ready H.264 frames, as the bridge drives it in media mode:
// WriteRawH264 stores the frame in the frame pool, the host thread's push takes it out, writes it
// as the one H.264 rectangle of a framed RFB update, cuts the block into framing packets and hands
// them to the media sink. One iteration is one frame, timed from the WriteRawH264 call to the last
// packet of its block at the sink (the sink only counts the bytes and touches the last one). The
// push is set off at once by a viewer feedback message after the frame (the host's own pacing is
// taken out: the test clock moves past a frame interval after every frame is written), so the time holds the
// thread hand-over, the copies and the framing, and no waiting for the next tick.
//
// Frames of a 1080p screen share: a key frame of 300 KB and a following frame of 30 KB. The
// yardstick is one memcpy of the same bytes in the same run (the path copies each byte at least
// three times: into the pool, out of it into the update, into the packets). Heap allocations per
// frame are counted by this program's own operator new, on every thread, during the iterations.
// Every benchmark repeated, the repetitions of both sides interleaved in random order; the min and
// median ratios are printed.
//
// Once a frame's packets do not arrive the host is stalled: the rest of that repetition and every
// later host repetition do nothing and are labelled void, and the program prints no ratio and exits
// with 1. No repetition is reported failed: the benchmark library (version 1.7) aborts or crashes
// computing the statistics of a benchmark some of whose repetitions failed while two or more did not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/ROdaVU/VncHostMP.h"
#include "ZODudu/rfb/Encodings.h"
#include "bench/common/BenchCommon.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "tests/peers/screenshare/FramedLink.h"
#include "tests/peers/screenshare/FramedUpdate.h"
#include "tests/peers/screenshare/ServiceFactory.h"
#include "tests/support/FakeConfigCenter.h"
#include "tests/support/TestSupport.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kRepetitions = 7;
constexpr size_t kKeyBytes = 300 * 1024;
constexpr size_t kFrameBytes = 30 * 1024;

// During the viewer's handshake the packets are kept for the viewer; afterwards only counted.
class BenchSink : public IVideoDataSink {
public:
    HRESULT OnVideoData(uint64_t, unsigned char* data, uint32_t length, bool) override {
        if (keep.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> g(lock);
            packets.emplace_back(data, data + length);
        } else {
            benchmark::DoNotOptimize(data[length - 1]);
        }
        bytes.fetch_add(length, std::memory_order_release);
        return 0;
    }
    std::atomic<bool> keep{true};
    std::atomic<uint64_t> bytes{0};
    std::mutex lock;
    std::deque<std::vector<uint8_t>> packets;
};

// A host in media mode, logged in, its viewer's handshake done, one viewer counted.
struct Host {
    Host() : viewer(std::make_unique<vncpeer::ViewerConnection>(
                 rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), std::vector<rdr::S32>{rfb::encodingVideo})) {
        WBASELIB::TestClock::Install(true);
        WDllCreateComponent_DavEduzo(CLSID_VncHostMP, IID_IVncHostMP, nullptr, &factory, reinterpret_cast<void**>(&api));
        api->Initialize(nullptr, nullptr, nullptr, nullptr);
        api->QueryInterface(IID_IVideoEncSource, reinterpret_cast<void**>(&source));
        VNCHostConfig c;
        c.nShareMode = kVncShareH264;
        c.rcShare = {0, 0, 1920, 1080};
        c.nQualityBias = 1;
        api->StartHostZbp(&c);
        // As the media sender does once its media login succeeded: the sink, then the report.
        source->AddDataSink(&sink, 0);
        source->OnSenderNotify(nullptr, 0, 4097);
        ok = zmtest::WaitUntil([&] {
            std::deque<std::vector<uint8_t>> got;
            {
                std::lock_guard<std::mutex> g(sink.lock);
                got.swap(sink.packets);
            }
            for (auto& p : got) viewer.processor.ProcessMsg(p.data(), uint32_t(p.size()));
            while (!viewer.outbox.packets.empty()) {
                source->OnSenderNotify(viewer.outbox.packets.front().data(),
                                       uint32_t(viewer.outbox.packets.front().size()), 4100);
                viewer.outbox.packets.pop_front();
            }
            return viewer.inSession();
        });
        sink.keep = false;
        feedback = {0x05, 0x13, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};  // one viewer, no flow command
    }
    ~Host() {
        api->StopHost();
        source->Release();
        api->Release();
        WBASELIB::TestClock::Uninstall();
    }
    // One frame through; false when its packets did not arrive.
    bool Frame(const std::string& frame, uint64_t blockBytes) {
        const uint64_t want = sink.bytes.load() + blockBytes;
        api->WriteRawH264(reinterpret_cast<const uint8_t*>(frame.data()), uint32_t(frame.size()));
        // More than the longest frame interval of the ladder: the push may go at once.
        WBASELIB::TestClock::Advance(1001);
        source->OnSenderNotify(feedback.data(), uint32_t(feedback.size()), 4100);
        for (uint64_t spins = 0; sink.bytes.load(std::memory_order_acquire) < want; spins++) {
            if (spins > (1u << 30)) return false;
        }
        return true;
    }

    // The factory offers the buffer allocator the framing checks for and a configuration centre
    // without keys; it makes no component.
    sspeer::UnusedAllocator allocator;
    zmtest::FakeConfigCenter config;
    sspeer::ServiceFactory factory{&allocator, &config};
    BenchSink sink;
    sspeer::FramedViewer viewer;
    IVncHostMP* api = nullptr;
    IVideoEncSource* source = nullptr;
    std::vector<uint8_t> feedback;
    bool ok = false;
};

// Framed bytes of one update holding frame: the update and rectangle headers, the two length
// words and the codec header byte, then a 6-byte packet header per 64512 bytes.
uint64_t BlockBytes(size_t frame) {
    const uint64_t block = frame + 25;
    return block + 6 * ((block + 64511) / 64512);
}

Host* g_host = nullptr;
bool g_lost = false;  // a frame's packets did not arrive

void BM_Host(benchmark::State& state) {
    const bool key = state.range(0) != 0;
    const std::string frame = sspeer::h264Frame(key ? kKeyBytes : kFrameBytes, key, '\x5A');
    if (g_host == nullptr || !g_host->ok) {
        state.SkipWithError("host not in session");
        return;
    }
    const uint64_t allocs = g_allocations.load();
    for (auto _ : state) {
        if (g_lost) continue;
        if (!g_host->Frame(frame, BlockBytes(frame.size()))) g_lost = true;
    }
    if (g_lost) state.SetLabel("void: a frame's packets did not arrive");
    state.counters["allocs/frame"] = double(g_allocations.load() - allocs) / double(state.iterations());
}

void BM_Memcpy(benchmark::State& state) {
    const size_t size = state.range(0) ? kKeyBytes : kFrameBytes;
    std::vector<uint8_t> from(size, 1), to(size);
    const uint64_t allocs = g_allocations.load();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    state.counters["allocs/frame"] = double(g_allocations.load() - allocs) / double(state.iterations());
}

BENCHMARK(BM_Host)->Arg(1)->Arg(0)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(0)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMicrosecond);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    Host host;
    g_host = &host;
    zmbench::RepetitionReporter reporter;  // µs per frame, every repetition
    const bool ran = zmbench::RunBenchmarks(argc, argv, reporter, /*interleave=*/true);
    g_host = nullptr;
    if (!ran) return 1;
    if (g_lost || !host.ok) {
        std::printf("\nthe host lost a frame or never got its viewer: no ratio\n");
        return 1;
    }
    std::printf("\n");
    for (int key : {1, 0}) {
        const auto& ours = reporter.times["BM_Host/" + std::to_string(key)];
        const auto& copy = reporter.times["BM_Memcpy/" + std::to_string(key)];
        if (ours.empty() || copy.empty()) continue;
        const std::string what = key ? "1080p key frame (300 KB) us/frame" : "1080p next frame (30 KB) us/frame";
        zmbench::PrintRatioLine((what + " (best)").c_str(), "host", Min(ours), "memcpy", Min(copy), "host/memcpy", 1);
        zmbench::PrintRatioLine((what + " (median)").c_str(), "host", zmbench::Percentile(ours, 0.5), "memcpy",
                                zmbench::Percentile(copy, 0.5), "host/memcpy", 1);
    }
    return 0;
}
