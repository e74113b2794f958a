// Blocks through the dispatch queues against a thread per queue, each std::thread draining a
// mutex + condition variable deque of std::function of its own, in the same process:
// - throughput: 1 M blocks posted as fast as one producer can, until the last has run;
// - latency: blocks posted one at a time (the next once the last ran), post to run, p99.
// Targets: the main queue (a main loop running on its own thread), one serial queue, and
// eight serial queues on the pool (blocks spread round robin). The yardstick has as many
// threads as the target has queues, and gets the blocks spread the same way. Each target is
// run several times, every run beside a run of the yardstick; the best and median of the runs
// are printed with their ratio to the yardstick's runs made alongside.
//   bench_dispatch [repetitions [case]]   (default 5 runs; case: "main", "one" or "8" runs only the
//   targets whose name starts with it)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"

namespace {

constexpr int kBlocks = 1000000;
constexpr int kLatencyBlocks = 20000;

using Clock = std::chrono::steady_clock;
using Block = std::function<void()>;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Where one run posts: post(i, block) hands block to the i-th target's queue.
class Target {
public:
    virtual ~Target() = default;
    virtual void Post(int i, Block block) = 0;
};

// The yardstick: one thread per queue, each with one locked deque and one condition variable.
class StdThreadTarget : public Target {
public:
    explicit StdThreadTarget(int count) {
        for (int i = 0; i < count; ++i) m_lanes.push_back(std::make_unique<Lane>());
    }
    void Post(int i, Block block) override { m_lanes[i % m_lanes.size()]->Post(std::move(block)); }

private:
    class Lane {
    public:
        Lane() : m_thread([this] { Run(); }) {}
        ~Lane() {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_cv.notify_one();
            m_thread.join();
        }
        void Post(Block block) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_queue.push_back(std::move(block));
            }
            m_cv.notify_one();
        }

    private:
        void Run() {
            for (;;) {
                Block block;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                    if (m_queue.empty()) return;
                    block = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                block();
            }
        }
        std::mutex m_mutex;
        std::condition_variable m_cv;
        std::deque<Block> m_queue;
        bool m_stop = false;
        std::thread m_thread;
    };
    std::vector<std::unique_ptr<Lane>> m_lanes;
};

// The main queue, with the main loop running on a thread of its own.
class MainQueueTarget : public Target {
public:
    MainQueueTarget() {
        m_thread = std::thread([this] {
            zmplatform::MainLoop loop;
            m_loop = loop.Ref();
            m_ready = true;
            loop.Run();
        });
        while (!m_ready) std::this_thread::yield();
    }
    ~MainQueueTarget() override {
        m_loop.Quit();
        m_thread.join();
    }
    void Post(int, Block block) override { zmplatform::DispatchQueue::main().async(std::move(block)); }

private:
    zmplatform::LoopRef m_loop;
    std::atomic<bool> m_ready{false};
    std::thread m_thread;
};

class SerialQueuesTarget : public Target {
public:
    explicit SerialQueuesTarget(int count) {
        for (int i = 0; i < count; ++i)
            m_queues.push_back(std::make_unique<zmplatform::SerialQueue>("bench.serial." + std::to_string(i)));
    }
    void Post(int i, Block block) override { m_queues[i % m_queues.size()]->async(std::move(block)); }

private:
    std::vector<std::unique_ptr<zmplatform::SerialQueue>> m_queues;
};

// Blocks per second of one run of kBlocks.
double Throughput(Target& target) {
    std::atomic<int> done{0};
    int64_t start = NowNs();
    for (int i = 0; i < kBlocks; ++i) target.Post(i, [&done] { done.fetch_add(1, std::memory_order_relaxed); });
    while (done.load(std::memory_order_relaxed) < kBlocks) std::this_thread::yield();
    return kBlocks / ((NowNs() - start) * 1e-9);
}

// p99 of post-to-run in microseconds, one block in flight at a time.
double LatencyP99(Target& target) {
    std::vector<double> samples(kLatencyBlocks);
    std::atomic<int> ran{-1};
    for (int i = 0; i < kLatencyBlocks; ++i) {
        int64_t posted = NowNs();
        target.Post(i, [&samples, &ran, posted, i] {
            samples[i] = (NowNs() - posted) / 1000.0;
            ran.store(i, std::memory_order_release);
        });
        while (ran.load(std::memory_order_acquire) != i) std::this_thread::yield();
    }
    return zmbench::Percentile(samples, 0.99);
}

struct Runs {
    std::vector<double> throughput, p99;
    double Min(const std::vector<double>& v) const { return *std::min_element(v.begin(), v.end()); }
    double Max(const std::vector<double>& v) const { return *std::max_element(v.begin(), v.end()); }
    double Median(const std::vector<double>& v) const { return zmbench::Percentile(v, 0.5); }
};

// One repetition on a target: its throughput run, then its latency run.
void MeasureOnce(const char* name, int repetition, Target& target, Runs& runs) {
    runs.throughput.push_back(Throughput(target));
    runs.p99.push_back(LatencyP99(target));
    std::printf("  %-22s run %d: %10.0f blocks/s, p99 %8.2f us\n", name, repetition + 1, runs.throughput.back(),
                runs.p99.back());
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
    std::string only = argc > 2 ? argv[2] : "";
    if (repetitions < 1) {
        std::fprintf(stderr, "usage: %s [repetitions [case]]\n", argv[0]);
        return 1;
    }
    std::printf("%d blocks per throughput run, %d per latency run, %d runs each\n", kBlocks, kLatencyBlocks,
                repetitions);
    struct Case {
        const char* name;
        int queues;
        std::function<std::unique_ptr<Target>()> make;
    };
    const Case cases[] = {
        {"main queue", 1, [] { return std::unique_ptr<Target>(new MainQueueTarget()); }},
        {"one serial queue", 1, [] { return std::unique_ptr<Target>(new SerialQueuesTarget(1)); }},
        {"8 serial queues", 8, [] { return std::unique_ptr<Target>(new SerialQueuesTarget(8)); }},
    };
    // Each case is measured beside runs of the yardsticks, alternating repetition by repetition,
    // so that a change of the machine's load during the run weighs on every side. The
    // yardstick has a thread per queue; for eight queues the runs of one thread taking the
    // blocks of all eight in one order are printed too (less work: one order, not eight).
    for (const Case& c : cases) {
        if (std::string(c.name).rfind(only, 0) != 0) continue;
        Runs perQueue, single, runs;
        for (int r = 0; r < repetitions; ++r) {
            {
                StdThreadTarget yard(c.queues);
                MeasureOnce(c.queues == 1 ? "std::thread + deque" : "std::thread per queue", r, yard, perQueue);
            }
            if (c.queues > 1) {
                StdThreadTarget yard(1);
                MeasureOnce("one std::thread, all", r, yard, single);
            }
            std::unique_ptr<Target> target = c.make();
            MeasureOnce(c.name, r, *target, runs);
        }
        auto print = [&c, &runs](const Runs& yardstick, const char* yard) {
            // Throughput: the best run is the highest; latency: the lowest.
            zmbench::PrintRatioLine((std::string(c.name) + ", blocks per second (best)").c_str(), c.name,
                                    runs.Max(runs.throughput), yard, yardstick.Max(yardstick.throughput),
                                    "ours/std", 0);
            zmbench::PrintRatioLine((std::string(c.name) + ", blocks per second (median)").c_str(), c.name,
                                    runs.Median(runs.throughput), yard, yardstick.Median(yardstick.throughput),
                                    "ours/std", 0);
            zmbench::PrintRatioLine((std::string(c.name) + ", p99 latency (min)").c_str(), c.name,
                                    runs.Min(runs.p99), yard, yardstick.Min(yardstick.p99), "ours/std", 2, " us");
            zmbench::PrintRatioLine((std::string(c.name) + ", p99 latency (median)").c_str(), c.name,
                                    runs.Median(runs.p99), yard, yardstick.Median(yardstick.p99), "ours/std", 2,
                                    " us");
        };
        print(perQueue, c.queues == 1 ? "std" : "std per queue");
        if (c.queues > 1) print(single, "std one thread");
    }
    return 0;
}
