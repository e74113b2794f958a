// Cost of moving one event to the main thread: MsgMgr::sendMsg (pooled record, capture-free
// post on the main loop) plus its dispatch to one handler, against a yardstick of a locked
// std::deque of std::function tasks, each capturing its four words. Prints the ratio.
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_Hub);
BENCHMARK(BM_StdFunctionQueue);

}  // namespace

int main(int argc, char** argv) {
    zmbench::TimesReporter reporter(zmbench::TimesReporter::Key::Function, zmbench::TimesReporter::Clock::Cpu);
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;
    auto& t = reporter.times;
    if (t.count("BM_Hub") && t.count("BM_StdFunctionQueue") && t["BM_StdFunctionQueue"] > 0) {
        double hub = t["BM_Hub"] / kBatch, yard = t["BM_StdFunctionQueue"] / kBatch;
        std::printf("\nper event: hub %.1f ns, std::function queue %.1f ns, ratio hub/yardstick %.2f\n", hub, yard,
                    hub / yard);
    }
    return 0;
}
