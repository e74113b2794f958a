// Cost of moving one event to the main thread: MsgMgr::sendMsg (pooled record, capture-free
// post on the main loop) plus its dispatch to one handler, against a yardstick of a locked
// std::deque of std::function tasks, each capturing its four words. Both run five times, in
// turns of random order; the ratios of the best and of the median runs are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "bench/common/BenchCommon.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "platform/MainLoop.h"

namespace {

constexpr int kBatch = 1000;

class CountingHandler : public MsgHandler {
public:
    int handleMsg(void* record) override {
        sum += static_cast<MsgMgrRecord*>(record)->wParam;
        return 1;
    }
    uint64_t sum = 0;
};

// A batch of posts from the main thread, then the main loop runs them.
void BM_Hub(benchmark::State& state) {
    zmplatform::MainLoop loop;
    CountingHandler handler;
    MsgMgr* hub = MsgMgr::getInstance();
    hub->addMsgHandler(&handler);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) hub->sendMsg(1125, i, 2, 3);
        loop.RunUntilIdle();
    }
    hub->removeMsgHandler(&handler);
    benchmark::DoNotOptimize(handler.sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_StdFunctionQueue(benchmark::State& state) {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    CountingHandler handler;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            MsgMgrRecord r;
            r.nMsgID = 1125;
            r.wParam = i;
            r.lParam = 2;
            r.lParam2 = 3;
            std::lock_guard<std::mutex> lock(mutex);
            queue.emplace_back([&handler, r]() mutable { handler.handleMsg(&r); });
        }
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (queue.empty()) break;
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
        }
    }
    benchmark::DoNotOptimize(handler.sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_Hub)->Repetitions(5);
BENCHMARK(BM_StdFunctionQueue)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter(zmbench::TimesReporter::Clock::Cpu);
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    const auto& hub = reporter.times["BM_Hub"];
    const auto& yard = reporter.times["BM_StdFunctionQueue"];
    if (!hub.empty() && !yard.empty()) {
        std::printf("\n");
        const double hubMin = *std::min_element(hub.begin(), hub.end()) / kBatch;
        const double yardMin = *std::min_element(yard.begin(), yard.end()) / kBatch;
        zmbench::PrintRatioLine("per event (best)", "hub", hubMin, "std::function queue", yardMin,
                                "hub/yardstick", 1, " ns");
        zmbench::PrintRatioLine("per event (median)", "hub", zmbench::Percentile(hub, 0.5) / kBatch,
                                "std::function queue", zmbench::Percentile(yard, 0.5) / kBatch, "hub/yardstick", 1,
                                " ns");
    }
    return 0;
}
