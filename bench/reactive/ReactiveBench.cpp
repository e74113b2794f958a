// 1 M integers through Subject -> map -> filter to 1, 8 and 64 subscribers, against a
// std::vector<std::function> fan-out doing the same map and filter, in the same process. Each
// is run several times; the min and median of the runs are printed with their ratio, and the
// heap allocations made while the events flow (the subscriber set stays the same).
//   bench_reactive [repetitions]   (default 5)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "platform/reactive/Signal.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Counts every allocation of the program; the events' share is what happens between two reads.
// Not inlined: where g++ sees malloc() and free() through them, it takes them for a mismatch.
__attribute__((noinline)) void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kEvents = 1000000;

using Clock = std::chrono::steady_clock;

int Map(int v) { return v * 3 + 1; }
bool Keep(int v) { return v % 4 == 0; }

struct Run {
    double nsPerEvent;
    double allocationsPerEvent;
};

// Times kEvents through send(i); sum must reach the expected total, so nothing is optimised
// away.
template <class Send>
Run Time(Send&& send, const int64_t& sum, int64_t expected) {
    uint64_t allocations = g_allocations.load();
    auto start = Clock::now();
    for (int i = 0; i < kEvents; ++i) send(i);
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    uint64_t made = g_allocations.load() - allocations;
    if (sum != expected) {
        std::fprintf(stderr, "wrong sum %lld, expected %lld\n", (long long)sum, (long long)expected);
        std::exit(1);
    }
    return Run{ns / kEvents, double(made) / kEvents};
}

int64_t Expected(int subscribers) {
    int64_t one = 0;
    for (int i = 0; i < kEvents; ++i)
        if (Keep(Map(i))) one += Map(i);
    return one * subscribers;
}

Run RunSubject(int subscribers, int64_t expected) {
    zmplatform::rx::Subject<int> subject;
    int64_t sum = 0;
    std::vector<zmplatform::rx::Disposable> subscriptions;
    // The steps are handed over as the fan-out's handler holds them: as code the compiler
    // sees, not as function pointers it must call through.
    for (int s = 0; s < subscribers; ++s)
        subscriptions.push_back(subject.signal()
                                    .map([](const int& v) { return Map(v); })
                                    .filter([](const int& v) { return Keep(v); })
                                    .subscribe([&sum](const int& v) { sum += v; }));
    return Time([&](int i) { subject.sendNext(i); }, sum, expected);
}

Run RunFanOut(int subscribers, int64_t expected) {
    std::vector<std::function<void(int)>> handlers;
    int64_t sum = 0;
    for (int s = 0; s < subscribers; ++s)
        handlers.push_back([&sum](int v) {
            int mapped = Map(v);
            if (Keep(mapped)) sum += mapped;
        });
    return Time(
        [&](int i) {
            for (const auto& h : handlers) h(i);
        },
        sum, expected);
}

double Min(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) { return zmbench::Percentile(std::move(v), 0.5); }

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
    if (repetitions < 1) {
        std::fprintf(stderr, "usage: %s [repetitions]\n", argv[0]);
        return 1;
    }
    std::printf("%d events per run, %d runs each\n", kEvents, repetitions);
    for (int subscribers : {1, 8, 64}) {
        int64_t expected = Expected(subscribers);
        std::vector<double> ours, fanOut, allocations;
        for (int r = 0; r < repetitions; ++r) {
            Run a = RunSubject(subscribers, expected);
            Run b = RunFanOut(subscribers, expected);
            ours.push_back(a.nsPerEvent);
            fanOut.push_back(b.nsPerEvent);
            allocations.push_back(a.allocationsPerEvent);
            std::printf("  %2d subscribers run %d: subject %8.1f ns/event (%.4f allocations/event), fan-out %8.1f ns/event\n",
                        subscribers, r + 1, a.nsPerEvent, a.allocationsPerEvent, b.nsPerEvent);
        }
        std::string what = std::to_string(subscribers) + " subscribers, time per event";
        zmbench::PrintRatioLine((what + " (min)").c_str(), "subject", Min(ours), "fan-out", Min(fanOut), "subject/fan-out",
                                1, " ns");
        zmbench::PrintRatioLine((what + " (median)").c_str(), "subject", Median(ours), "fan-out", Median(fanOut),
                                "subject/fan-out", 1, " ns");
        std::printf("%d subscribers: %.4f allocations per event (most of any run)\n", subscribers,
                    *std::max_element(allocations.begin(), allocations.end()));
    }
    return 0;
}
