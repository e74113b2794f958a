// Start/stop cost of the framework timer wheel with 20 000 running timers, and the cost of
// one 10 ms pass with them, beside a timer set built on std::multimap (ordered by due time,
// guarded by a mutex as the wheel is by its lock) in the same run. Prints the ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/TimerManager.h"

namespace {

constexpr int kTimers = 20000;

int g_fires = 0;
int CountFire(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    ++g_fires;
    return 1;
}

// Intervals from 10 ms to 10 minutes, the same sequence for both timer sets.
std::vector<uint32_t> Intervals(size_t n) {
    std::vector<uint32_t> v(n);
    uint64_t x = 88172645463325252ull;
    for (auto& ms : v) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        ms = 10 + static_cast<uint32_t>(x % 600000);
    }
    return v;
}

struct Wheel {
    Wheel() : intervals(Intervals(kTimers * 4)) {
        mgr = new TimerManager;
        mgr->NonDelegatingAddRef();
        mgr->SetCurrentPosition();
        mgr->SetTimeOutCallback(TimerManager::CTimerOutCallBack);
        notify.nNotifyMode = ZBTIMER_NOTIFY_CALLBACK;
        notify.pCallback = CountFire;
        for (int i = 0; i < kTimers; ++i) {
            timers.push_back(mgr->CreateTimer());
            timers.back()->Start(1, intervals[i], &notify);
        }
    }
    ~Wheel() {
        timers.clear();
        mgr->NonDelegatingRelease();
    }
    TimerManager* mgr;
    std::vector<std::shared_ptr<IZbTimer>> timers;
    std::vector<uint32_t> intervals;
    ZbTimerNotify notify;
};

// The yardstick: due time -> timer, with each timer's position kept for stopping it.
struct MultimapTimers {
    struct Timer {
        uint32_t interval = 0;
        std::multimap<uint64_t, int>::iterator pos;
        bool running = false;
    };
    MultimapTimers() : intervals(Intervals(kTimers * 4)), timers(kTimers) {
        for (int i = 0; i < kTimers; ++i) Start(i, intervals[i]);
    }
    void Start(int id, uint32_t ms) {
        std::lock_guard<std::mutex> g(lock);
        Timer& t = timers[id];
        if (t.running) set.erase(t.pos);
        t.interval = ms;
        t.pos = set.emplace(now + ms, id);
        t.running = true;
    }
    void Stop(int id) {
        std::lock_guard<std::mutex> g(lock);
        Timer& t = timers[id];
        if (!t.running) return;
        set.erase(t.pos);
        t.running = false;
    }
    void Pass(uint64_t elapsed) {
        std::lock_guard<std::mutex> g(lock);
        now += elapsed;
        while (!set.empty() && set.begin()->first <= now) {
            auto it = set.begin();
            uint64_t due = it->first;
            int id = it->second;
            set.erase(it);
            Timer& t = timers[id];
            t.pos = set.emplace(due + t.interval, id);
            CountFire(0, id, 0, 0, 0);
        }
    }
    std::mutex lock;
    std::multimap<uint64_t, int> set;
    std::vector<uint32_t> intervals;
    std::vector<Timer> timers;
    uint64_t now = 0;
};

void BM_Wheel_StopStart(benchmark::State& state) {
    Wheel w;
    size_t i = 0;
    for (auto _ : state) {
        size_t k = i % kTimers;
        w.timers[k]->Stop();
        w.timers[k]->Start(1, w.intervals[kTimers + (i % (3 * kTimers))], &w.notify);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Multimap_StopStart(benchmark::State& state) {
    MultimapTimers m;
    size_t i = 0;
    for (auto _ : state) {
        size_t k = i % kTimers;
        m.Stop(static_cast<int>(k));
        m.Start(static_cast<int>(k), m.intervals[kTimers + (i % (3 * kTimers))]);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Wheel_Pass10ms(benchmark::State& state) {
    WBASELIB::TestClock::Install(true);
    {
        Wheel w;
        g_fires = 0;
        for (auto _ : state) {
            WBASELIB::TestClock::Advance(10);
            w.mgr->Advance();
        }
        state.counters["fires_per_pass"] = static_cast<double>(g_fires) / static_cast<double>(state.iterations());
    }
    WBASELIB::TestClock::Uninstall();
}

void BM_Multimap_Pass10ms(benchmark::State& state) {
    MultimapTimers m;
    g_fires = 0;
    for (auto _ : state) m.Pass(10);
    state.counters["fires_per_pass"] = static_cast<double>(g_fires) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Wheel_StopStart);
BENCHMARK(BM_Multimap_StopStart);
BENCHMARK(BM_Wheel_Pass10ms);
BENCHMARK(BM_Multimap_Pass10ms);

}  // namespace

int main(int argc, char** argv) {
    zmbench::TimesReporter reporter(zmbench::TimesReporter::Key::FullName, zmbench::TimesReporter::Clock::Cpu);
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;

    auto& t = reporter.times;
    auto ratio = [&](const char* what, const char* a, const char* b) {
        if (t.count(a) && t.count(b) && t[b] > 0)
            std::printf("%s with %d timers: wheel %.1f ns, multimap %.1f ns, ratio wheel/multimap %.2f\n", what,
                        kTimers, t[a], t[b], t[a] / t[b]);
    };
    std::printf("\n");
    ratio("stop+start", "BM_Wheel_StopStart", "BM_Multimap_StopStart");
    ratio("10 ms pass", "BM_Wheel_Pass10ms", "BM_Multimap_Pass10ms");
    return 0;
}
