// Allocate/release cost per buffer of the buffer pools, on one and on several threads, for
// packet-sized classes, beside glibc malloc/free in the same run. Each iteration takes a
// burst of buffers and gives them all back, as a socket thread does with a batch of
// packets. The framework pool (CMemoryAllocator) hands out zeroed buffers, so its yardstick
// is calloc. glibc gives the top of its heap back to the system when a burst above its trim
// threshold is freed, so bursts of 8 KB and 64 KB buffers make default malloc pay for fresh
// pages every time: an allocator quirk, not the cost of allocating. The yardsticks therefore
// run twice, with the default settings and, last, with the trim threshold raised (no pages
// given back, as a tuned process would run), and the ratios to both are printed. Every
// benchmark is repeated five times; the ratios of the best and of the median runs are printed.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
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

// The same yardsticks once glibc keeps freed memory: registered last, since the setting
// stays for the rest of the process.
void BM_MallocKept(benchmark::State& state) {
    if (state.thread_index() == 0) mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    BM_Malloc(state);
}
void BM_CallocKept(benchmark::State& state) {
    if (state.thread_index() == 0) mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    BM_Calloc(state);
}

// 200-byte control packets, 1500-byte datagrams, 8 KB TCP receive buffers, 64 KB frames.
constexpr int kRepetitions = 5;
#define POOL_ARGS \
    Arg(200)->Arg(1500)->Arg(8192)->Arg(65536)->Threads(1)->Threads(4)->UseRealTime()->MinTime(0.2)->Repetitions(kRepetitions)
BENCHMARK(BM_WPool)->POOL_ARGS;
BENCHMARK(BM_Malloc)->POOL_ARGS;
BENCHMARK(BM_FramePool)->POOL_ARGS;
BENCHMARK(BM_Calloc)->POOL_ARGS;
BENCHMARK(BM_MallocKept)->POOL_ARGS;
BENCHMARK(BM_CallocKept)->POOL_ARGS;

// Keeps ns per buffer (real time over the threads' combined work) of every repetition, by
// function, size and thread count ("BM_WPool/200/threads:4"). A threaded run's adjusted time is
// already the wall time over all threads' iterations: it is divided by the burst only.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            times[r.run_name.function_name + "/" + r.run_name.args + "/threads:" + std::to_string(r.threads)]
                .push_back(r.GetAdjustedRealTime() / kBurst);
        }
    }
    std::map<std::string, std::vector<double>> times;
};

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    // Not interleaved: the kept-memory yardsticks change malloc for the rest of the run.
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;

    std::printf("\nns per allocate+release of one buffer (wall time over all threads), best | median of %d runs;\n"
                "ratio = yardstick time / pool time (above 1: the pool is faster)\n",
                kRepetitions);
    auto& t = reporter.times;
    auto line = [&](const std::string& pool, const std::string& yard, const char* poolLabel, const char* yardLabel) {
        if (t[pool].empty() || t[yard].empty()) return;
        const double pb = Min(t[pool]), pm = zmbench::Percentile(t[pool], 0.5);
        const double yb = Min(t[yard]), ym = zmbench::Percentile(t[yard], 0.5);
        std::printf("  %-17s %8.1f | %8.1f   %-15s %9.1f | %9.1f   speed ratio best %7.3g median %7.3g\n",
                    poolLabel, pb, pm, yardLabel, yb, ym, yb / pb, ym / pm);
    };
    for (const char* threads : {"1", "4"}) {
        for (int size : {200, 1500, 8192, 65536}) {
            auto key = [&](const char* bench) {
                return std::string(bench) + "/" + std::to_string(size) + "/threads:" + threads;
            };
            std::printf("threads %s size %d:\n", threads, size);
            line(key("BM_WPool"), key("BM_Malloc"), "WMemoryAllocator", "malloc");
            line(key("BM_WPool"), key("BM_MallocKept"), "WMemoryAllocator", "malloc, kept");
            line(key("BM_FramePool"), key("BM_Calloc"), "CMemoryAllocator", "calloc");
            line(key("BM_FramePool"), key("BM_CallocKept"), "CMemoryAllocator", "calloc, kept");
        }
    }
    return 0;
}
