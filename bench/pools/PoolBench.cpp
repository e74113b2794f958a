// Allocate/release cost per buffer of the buffer pools, on one and on several threads, for
// packet-sized classes, beside glibc malloc/free in the same run. Each iteration takes a
// burst of buffers and gives them all back, as a socket thread does with a batch of
// packets. The framework pool (CMemoryAllocator) hands out zeroed buffers, so its yardstick
// is calloc. glibc gives the top of its heap back to the system when a burst above its trim
// threshold is freed, so bursts of 8 KB and 64 KB buffers make malloc pay for fresh pages
// every time; that is the cost the pools exist to avoid. Prints the ratios at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "framecore/base/WMemoryAllocator.h"
#include "framecore/framework/MemoryAllocator.h"

namespace {

constexpr int kBurst = 32;

WBASELIB::WMemoryAllocator& BasePool() {
    static WBASELIB::WMemoryAllocator* pool = [] {
        auto* p = new WBASELIB::WMemoryAllocator;
        p->Init2(256, 0x40000, 10);
        return p;
    }();
    return *pool;
}

CMemoryAllocator& FramePool() {
    static CMemoryAllocator* pool = [] {
        auto* p = new CMemoryAllocator;
        p->NonDelegatingAddRef();
        p->Init2(128, 0x21C0000, 2);
        return p;
    }();
    return *pool;
}

void BM_WPool(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    WBASELIB::WMemoryAllocator& pool = BasePool();
    WBASELIB::WBuffer* held[kBurst];
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            held[i] = pool.Alloc(size);
            held[i]->GetBuffer()[0] = static_cast<uint8_t>(i);
        }
        for (int i = 0; i < kBurst; ++i) held[i]->Release();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_Malloc(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    void* held[kBurst];
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            held[i] = std::malloc(size);
            static_cast<uint8_t*>(held[i])[0] = static_cast<uint8_t>(i);
            benchmark::DoNotOptimize(held[i]);
        }
        for (int i = 0; i < kBurst; ++i) std::free(held[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_FramePool(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    CMemoryAllocator& pool = FramePool();
    IWBuffer* held[kBurst];
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            pool.Alloc(size, &held[i]);
            held[i]->Buffer()[0] = static_cast<uint8_t>(i);
        }
        for (int i = 0; i < kBurst; ++i) held[i]->Release();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_Calloc(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    // The framework pool zeroes the whole class buffer: compare with calloc of that size.
    size_t cls = 128;
    while (cls < size) cls <<= 1;
    void* held[kBurst];
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            held[i] = std::calloc(1, cls);
            static_cast<uint8_t*>(held[i])[0] = static_cast<uint8_t>(i);
            benchmark::DoNotOptimize(held[i]);
        }
        for (int i = 0; i < kBurst; ++i) std::free(held[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// 200-byte control packets, 1500-byte datagrams, 8 KB TCP receive buffers, 64 KB frames.
#define POOL_ARGS Arg(200)->Arg(1500)->Arg(8192)->Arg(65536)->Threads(1)->Threads(4)->UseRealTime()
BENCHMARK(BM_WPool)->POOL_ARGS;
BENCHMARK(BM_Malloc)->POOL_ARGS;
BENCHMARK(BM_FramePool)->POOL_ARGS;
BENCHMARK(BM_Calloc)->POOL_ARGS;

class RatioReporter : public zmbench::TimesReporter {
public:
    RatioReporter() : TimesReporter(Key::FullName) {}

protected:
    // Real time per iteration over the threads' combined work: ns per buffer.
    double Value(const Run& r) const override {
        return r.GetAdjustedRealTime() / kBurst / static_cast<double>(r.threads);
    }
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;

    std::printf("\nns per allocate+release of one buffer (wall time over all threads)\n");
    for (const char* threads : {"1", "4"}) {
        for (int size : {200, 1500, 8192, 65536}) {
            auto key = [&](const char* bench) {
                return std::string(bench) + "/" + std::to_string(size) + "/real_time/threads:" + threads;
            };
            auto& t = reporter.times;
            if (t.count(key("BM_WPool")) && t.count(key("BM_Malloc")))
                std::printf("threads %s size %6d: WMemoryAllocator %7.1f, malloc %7.1f, ratio pool/malloc %.3g\n",
                            threads, size, t[key("BM_WPool")], t[key("BM_Malloc")],
                            t[key("BM_WPool")] / t[key("BM_Malloc")]);
            if (t.count(key("BM_FramePool")) && t.count(key("BM_Calloc")))
                std::printf("threads %s size %6d: CMemoryAllocator %7.1f, calloc %7.1f, ratio pool/calloc %.3g\n",
                            threads, size, t[key("BM_FramePool")], t[key("BM_Calloc")],
                            t[key("BM_FramePool")] / t[key("BM_Calloc")]);
        }
    }
    return 0;
}
