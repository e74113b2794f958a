// Lines per second from the first call until the last line is in the file (each side ends a
// batch with its flush and counts until that is done), through ZMLogManager
// into its rolling files and through spdlog's asynchronous logger into rotating files of the
// same size and count, with a line of the same fields; and the caller's cost of a log call the
// level filters out beside a call of an empty function with the same arguments. The
// repetitions of all runs take turns; min and median ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <spdlog/async.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Utils/Log/ZMLog.h"
#include "bench/common/BenchCommon.h"
#include "platform/logging/Logger.h"

namespace {

constexpr int kBatch = 4000;
constexpr int kRepetitions = 7;

std::string BenchFolder() {
    static std::string folder = [] {
        std::string f = std::filesystem::temp_directory_path().string() + "/zm_bench_applog_" + std::to_string(getpid());
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// ---- ours: the app's set-up, its file sink alone (the system log is left out on both sides)

void SetUpOurs() {
    static bool done = [] {
        ::setenv("ZM_DATA_DIR", (BenchFolder() + "/ours").c_str(), 1);
        ZMLogManager::setLevel(7);
        zmplatform::Logger::shared().removeAllSinks();
        ZMLogManager::addFileLoggerWithLevel(7);
        return true;
    }();
    (void)done;
}

// ---- spdlog

// Placed after the file sink: its flush count moves once the file sink has flushed too.
class CountingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::atomic<int64_t> flushes{0};

protected:
    void sink_it_(const spdlog::details::log_msg&) override {}
    void flush_() override { flushes.fetch_add(1, std::memory_order_release); }
};

struct Spd {
    std::shared_ptr<CountingSink> counter = std::make_shared<CountingSink>();
    std::shared_ptr<spdlog::logger> file;

    Spd() {
        spdlog::init_thread_pool(8192, 1);
        std::filesystem::create_directories(BenchFolder() + "/spdlog");
        auto rotating = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(BenchFolder() + "/spdlog/app.log",
                                                                               1024 * 1024, 7);
        spdlog::sinks_init_list sinks = {rotating, counter};
        file = std::make_shared<spdlog::async_logger>("applog", sinks, spdlog::thread_pool(),
                                                      spdlog::async_overflow_policy::block);
        // The app's fields: local time with milliseconds, tag, file, function, line, thread.
        file->set_pattern("%Y-%m-%d %H:%M:%S:%e [%l] > [%s %!][line %#][thread:%t]:\n%v");
        file->set_level(spdlog::level::info);
        // Both sides may hold lines back while they come and must have them in the file at the
        // end of a batch: ours writes what its writer takes in one pass together, spdlog's file
        // sink buffers until the flush each batch ends with.
    }
};

Spd& GetSpd() {
    static Spd spd;
    return spd;
}

#define SPD_INFO(logger, ...) \
    (logger)->log(spdlog::source_loc{__FILE__, __LINE__, __PRETTY_FUNCTION__}, spdlog::level::info, __VA_ARGS__)

__attribute__((noinline)) void EmptyLog(const char* format, int a, int b, const char* c) {
    benchmark::DoNotOptimize(format);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(c);
}

// ---- runs

void BM_Ours_FileLines(benchmark::State& state) {
    SetUpOurs();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) ZMLogInfo("session %d sent %d bytes to %s", 17, i, "10.0.0.1");
        zmplatform::Logger::shared().flush();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Spdlog_FileLines(benchmark::State& state) {
    Spd& s = GetSpd();
    for (auto _ : state) {
        int64_t target = s.counter->flushes.load() + 1;
        for (int i = 0; i < kBatch; ++i) SPD_INFO(s.file, "session {} sent {} bytes to {}", 17, i, "10.0.0.1");
        s.file->flush();
        while (s.counter->flushes.load(std::memory_order_acquire) < target) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Ours_FilteredCall(benchmark::State& state) {
    SetUpOurs();
    int i = 0;
    for (auto _ : state) {
        ZMLogDebug("session %d sent %d bytes to %s", 17, ++i, "10.0.0.1");
        benchmark::ClobberMemory();
    }
}

void BM_Empty_FilteredCall(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        EmptyLog("session %d sent %d bytes to %s", 17, ++i, "10.0.0.1");
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Ours_FileLines)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_Spdlog_FileLines)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_Ours_FilteredCall)->Repetitions(kRepetitions);
BENCHMARK(BM_Empty_FilteredCall)->Repetitions(kRepetitions);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    const auto& ours = reporter.times["BM_Ours_FileLines"];
    const auto& spd = reporter.times["BM_Spdlog_FileLines"];
    const auto& filtered = reporter.times["BM_Ours_FilteredCall"];
    const auto& empty = reporter.times["BM_Empty_FilteredCall"];
    std::printf("\nRatios, min | median of %d interleaved runs:\n", kRepetitions);
    if (!ours.empty() && !spd.empty())
        std::printf("  lines into rolling files, time per %d lines ours / spdlog async: %.2f | %.2f  "
                    "(ours %.0f | %.0f lines/s, spdlog %.0f | %.0f lines/s)\n",
                    kBatch, Min(ours) / Min(spd), Median(ours) / Median(spd), kBatch / (Min(ours) / 1e3),
                    kBatch / (Median(ours) / 1e3), kBatch / (Min(spd) / 1e3), kBatch / (Median(spd) / 1e3));
    if (!filtered.empty() && !empty.empty())
        std::printf("  filtered-out call, caller time ours / empty function: %.2f | %.2f  "
                    "(ours %.2f | %.2f ns, empty function %.2f | %.2f ns)\n",
                    Min(filtered) / Min(empty), Median(filtered) / Median(empty), Min(filtered), Median(filtered),
                    Min(empty), Median(empty));
    zmplatform::Logger::shared().flush();
    std::filesystem::remove_all(BenchFolder());
    benchmark::Shutdown();
    return 0;
}
