// Post-to-handle latency and messages per second of the worker-thread queue (WThread), beside
// a plain std::mutex + std::condition_variable deque in the same process. Each is run five
// times; prints the ratios of the best and of the median runs.

#include "bench/common/BenchCommon.h"
#include "framecore/base/WThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace WBASELIB;

namespace {

constexpr int kBatch = 1000;

// ---- the yardstick: a plain locked deque with a condition variable ----

struct StdMsg {
    uint32_t id;
    uint64_t wParam;
    int64_t lParam;
};

class StdQueue {
public:
    void Push(const StdMsg& m) {
        {
            std::lock_guard<std::mutex> g(m_mu);
            m_q.push_back(m);
        }
        m_cv.notify_one();
    }
    StdMsg Pop() {
        std::unique_lock<std::mutex> g(m_mu);
        m_cv.wait(g, [this] { return !m_q.empty(); });
        StdMsg m = m_q.front();
        m_q.pop_front();
        return m;
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::deque<StdMsg> m_q;
};

// Counts what it handles; 199 ends it.
class StdCounter {
public:
    StdCounter() : m_thread([this] { Run(); }) {}
    ~StdCounter() {
        queue.Push({WBASE_MSG_QUIT, 0, 0});
        m_thread.join();
    }
    StdQueue queue;
    std::atomic<uint64_t> handled{0};

private:
    void Run() {
        for (;;) {
            StdMsg m = queue.Pop();
            if (m.id == WBASE_MSG_QUIT) return;
            handled.fetch_add(1, std::memory_order_release);
        }
    }
    std::thread m_thread;
};

// Answers every message on the reply queue.
class StdEcho {
public:
    StdEcho() : m_thread([this] { Run(); }) {}
    ~StdEcho() {
        in.Push({WBASE_MSG_QUIT, 0, 0});
        m_thread.join();
    }
    StdQueue in, out;

private:
    void Run() {
        for (;;) {
            StdMsg m = in.Pop();
            if (m.id == WBASE_MSG_QUIT) return;
            out.Push(m);
        }
    }
    std::thread m_thread;
};

// ---- the worker thread under test ----

class WCounter : public WThread {
public:
    WCounter() { StartThread(); }
    ~WCounter() override { StopThread(); }
    std::atomic<uint64_t> handled{0};
    uint32_t ThreadProcEx() override {
        WBASE_MSG m;
        while (WaitForThreadMsg(WTHREAD_WAIT_INFINITE, &m) != WTHREAD_WAIT_STOP) handled.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

class WEcho : public WThread {
public:
    WEcho() { StartThread(); }
    ~WEcho() override { StopThread(); }
    WThread reply;  // a mailbox only; the benchmark thread waits on it
    uint32_t ThreadProcEx() override {
        WBASE_MSG m;
        while (WaitForThreadMsg(WTHREAD_WAIT_INFINITE, &m) == WTHREAD_WAIT_MSG)
            PostThreadMessage(&reply, m.nMsgID, m.wParam, m.lParam);
        return 0;
    }
};

void WaitHandled(const std::atomic<uint64_t>& handled, uint64_t target) {
    while (handled.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

void BM_Throughput_WThread(benchmark::State& state) {
    WCounter worker;
    uint64_t posted = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            while (!worker.PostThreadMessage(1, i, -i)) std::this_thread::yield();
        }
        posted += kBatch;
        WaitHandled(worker.handled, posted);
    }
    state.SetItemsProcessed(static_cast<int64_t>(posted));
}

void BM_Throughput_StdQueue(benchmark::State& state) {
    StdCounter worker;
    uint64_t posted = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) worker.queue.Push({1, static_cast<uint64_t>(i), -i});
        posted += kBatch;
        WaitHandled(worker.handled, posted);
    }
    state.SetItemsProcessed(static_cast<int64_t>(posted));
}

// One iteration: post, the worker handles it and answers, the answer is taken.
void BM_RoundTrip_WThread(benchmark::State& state) {
    WEcho echo;
    WBASE_MSG m;
    for (auto _ : state) {
        WThread::PostThreadMessage(&echo, 1, 2, 3);
        echo.reply.WaitForThreadMsg(WTHREAD_WAIT_INFINITE, &m);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RoundTrip_StdQueue(benchmark::State& state) {
    StdEcho echo;
    for (auto _ : state) {
        echo.in.Push({1, 2, 3});
        benchmark::DoNotOptimize(echo.out.Pop());
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_Throughput_WThread)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_Throughput_StdQueue)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_RoundTrip_WThread)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_RoundTrip_StdQueue)->UseRealTime()->Repetitions(kRepetitions);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;  // ns per iteration, every repetition
    zmbench::PrintLoadAverage("before the runs");
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;

    auto& t = reporter.times;
    std::printf("\n");
    // The verdict changes with the machine's load: read the figures beside it.
    zmbench::PrintLoadAverage("after the runs");
    const auto& wt = t["BM_Throughput_WThread"];
    const auto& st = t["BM_Throughput_StdQueue"];
    if (!wt.empty() && !st.empty()) {
        // Messages per second from the time of a batch: the best run is the shortest one.
        auto rate = [](double ns) { return kBatch / (ns * 1e-9); };
        zmbench::PrintRatioLine("messages per second (best)", "WThread", rate(Min(wt)), "std queue", rate(Min(st)),
                                "WThread/std", 0);
        zmbench::PrintRatioLine("messages per second (median)", "WThread", rate(zmbench::Percentile(wt, 0.5)),
                                "std queue", rate(zmbench::Percentile(st, 0.5)), "WThread/std", 0);
    }
    const auto& wr = t["BM_RoundTrip_WThread"];
    const auto& sr = t["BM_RoundTrip_StdQueue"];
    if (!wr.empty() && !sr.empty()) {
        // One round trip is two posts and two hand-overs; latency is half of it.
        zmbench::PrintRatioLine("post-to-handle latency (best)", "WThread", Min(wr) / 2 / 1000, "std queue",
                                Min(sr) / 2 / 1000, "WThread/std", 2, " us");
        zmbench::PrintRatioLine("post-to-handle latency (median)", "WThread", zmbench::Percentile(wr, 0.5) / 2 / 1000,
                                "std queue", zmbench::Percentile(sr, 0.5) / 2 / 1000, "WThread/std", 2, " us");
    }
    return 0;
}
