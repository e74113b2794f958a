// Caller-side cost of an enabled and of a filtered-out log call, and lines per second through
// a file, for the log manager and for spdlog's asynchronous logger, in one run; the ratios
// (ours / spdlog) are printed at the end.
#include <benchmark/benchmark.h>

#include "bench/common/BenchCommon.h"
#include <spdlog/async.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/framework/log/LogMgr.h"
#include "framecore/framework/log/LogPlatform.h"

namespace {

constexpr int kBatch = 4000;   // below both queue capacities: nothing is dropped

std::string BenchFolder() {
    static std::string folder = [] {
        std::string f = std::filesystem::temp_directory_path().string() + "/zm_bench_logging_" + std::to_string(getpid());
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

void WaitFor(const std::atomic<int64_t>& counter, int64_t target) {
    while (counter.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

// ---- ours

class CountingWriter : public ZbMeeting::ILogWriter {
public:
    void AppendLog(const char*, uint32_t, ZbMeeting::LogLevel) override { lines.fetch_add(1, std::memory_order_release); }
    std::atomic<int64_t> lines{0};
};

struct Ours {
    ZbMeeting::ILogMgr* mgr = ZbMeeting::InitZBLog();
    CountingWriter counter;
    int64_t memId = 0;
    int64_t fileId = 0;

    Ours() {
        ZbMeeting::LoggerParam p{};
        std::snprintf(p.szName, sizeof(p.szName), "BenchMem");
        memId = mgr->RegisterLogger(p, ZbMeeting::ZBLOG_TRACE);
        mgr->AddLogWriter(memId, &counter);
        std::snprintf(p.szName, sizeof(p.szName), "BenchFile");
        std::snprintf(p.szLogPath, sizeof(p.szLogPath), "%s/ours/", BenchFolder().c_str());
        std::filesystem::create_directories(p.szLogPath);
        p.nMode = ZbMeeting::ZBLOG_MODE_FILE;
        fileId = mgr->RegisterLogger(p, ZbMeeting::ZBLOG_TRACE);
        mgr->AddLogWriter(fileId, &counter);
    }
    ~Ours() { ZbMeeting::UninitZBLog(); }
};

Ours& GetOurs() {
    static Ours ours;
    return ours;
}

// ---- spdlog

class CountingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::atomic<int64_t> lines{0};

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);   // formatting happens on the worker, as spdlog does it
        lines.fetch_add(1, std::memory_order_release);
    }
    void flush_() override {}
};

struct Spd {
    std::shared_ptr<CountingSink> memSink = std::make_shared<CountingSink>();
    std::shared_ptr<CountingSink> fileCounter = std::make_shared<CountingSink>();
    std::shared_ptr<spdlog::logger> mem;
    std::shared_ptr<spdlog::logger> file;

    Spd() {
        spdlog::init_thread_pool(8192, 1);
        mem = std::make_shared<spdlog::async_logger>("mem", memSink, spdlog::thread_pool(), spdlog::async_overflow_policy::block);
        auto fileSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(BenchFolder() + "/spdlog.log", true);
        spdlog::sinks_init_list sinks = {fileSink, fileCounter};
        file = std::make_shared<spdlog::async_logger>("file", sinks, spdlog::thread_pool(), spdlog::async_overflow_policy::block);
        // A line like ours: time with microseconds, level letter, thread, source, text.
        for (auto* l : {mem.get(), file.get()}) {
            l->set_pattern("%H:%M:%S.%f %L %t %s %#] %v");
            l->set_level(spdlog::level::debug);
        }
        // Every line reaches the disk at once, as ours does.
        file->flush_on(spdlog::level::trace);
    }
};

Spd& GetSpd() {
    static Spd spd;
    return spd;
}

#define SPD_LOG(logger, lvl, ...) (logger)->log(spdlog::source_loc{__FILE__, __LINE__, ""}, lvl, __VA_ARGS__)

// ---- benchmarks

void BM_Ours_EnabledCall(benchmark::State& state) {
    Ours& o = GetOurs();
    int64_t sent = o.counter.lines.load();
    int inBatch = 0;
    for (auto _ : state) {
        ZBLOG(o.mgr, o.memId, ZbMeeting::ZBLOG_TRACE, "session %d sent %d bytes to %s", 17, inBatch, "10.0.0.1");
        ++sent;
        if (++inBatch == kBatch) {
            state.PauseTiming();
            WaitFor(o.counter.lines, sent);
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    WaitFor(o.counter.lines, sent);
}

void BM_Spdlog_EnabledCall(benchmark::State& state) {
    Spd& s = GetSpd();
    int64_t sent = s.memSink->lines.load();
    int inBatch = 0;
    for (auto _ : state) {
        SPD_LOG(s.mem, spdlog::level::debug, "session {} sent {} bytes to {}", 17, inBatch, "10.0.0.1");
        ++sent;
        if (++inBatch == kBatch) {
            state.PauseTiming();
            WaitFor(s.memSink->lines, sent);
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    WaitFor(s.memSink->lines, sent);
}

void BM_Ours_FilteredCall(benchmark::State& state) {
    Ours& o = GetOurs();
    int i = 0;
    for (auto _ : state) {
        ZBLOG(o.mgr, o.memId, ZbMeeting::ZBLOG_INFO, "session %d sent %d bytes to %s", 17, ++i, "10.0.0.1");
        benchmark::ClobberMemory();
    }
}

void BM_Spdlog_FilteredCall(benchmark::State& state) {
    Spd& s = GetSpd();
    int i = 0;
    for (auto _ : state) {
        SPD_LOG(s.mem, spdlog::level::trace, "session {} sent {} bytes to {}", 17, ++i, "10.0.0.1");
        benchmark::ClobberMemory();
    }
}

// Lines per second from the first call until the last line is in the file.
void BM_Ours_FileLinesPerSecond(benchmark::State& state) {
    Ours& o = GetOurs();
    for (auto _ : state) {
        int64_t target = o.counter.lines.load() + kBatch;
        for (int i = 0; i < kBatch; ++i)
            ZBLOG(o.mgr, o.fileId, ZbMeeting::ZBLOG_TRACE, "session %d sent %d bytes to %s", 17, i, "10.0.0.1");
        WaitFor(o.counter.lines, target);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Spdlog_FileLinesPerSecond(benchmark::State& state) {
    Spd& s = GetSpd();
    for (auto _ : state) {
        int64_t target = s.fileCounter->lines.load() + kBatch;
        for (int i = 0; i < kBatch; ++i)
            SPD_LOG(s.file, spdlog::level::debug, "session {} sent {} bytes to {}", 17, i, "10.0.0.1");
        WaitFor(s.fileCounter->lines, target);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_Ours_EnabledCall)->Repetitions(kRepetitions);
BENCHMARK(BM_Spdlog_EnabledCall)->Repetitions(kRepetitions);
BENCHMARK(BM_Ours_FilteredCall)->Repetitions(kRepetitions);
BENCHMARK(BM_Spdlog_FilteredCall)->Repetitions(kRepetitions);
BENCHMARK(BM_Ours_FileLinesPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_Spdlog_FileLinesPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// Keeps each run's time per iteration to print ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times[r.run_name.function_name].push_back(r.GetAdjustedRealTime() /
                                                          benchmark::GetTimeUnitMultiplier(r.time_unit));
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;   // seconds per iteration, every repetition
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\nRatios (ours / spdlog async; below 1 means ours is faster), best | median of %d runs:\n",
                kRepetitions);
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (const char* what : {"EnabledCall", "FilteredCall", "FileLinesPerSecond"}) {
        const auto& a = reporter.times[std::string("BM_Ours_") + what];
        const auto& b = reporter.times[std::string("BM_Spdlog_") + what];
        if (a.empty() || b.empty()) continue;
        if (std::string(what) == "FileLinesPerSecond")
            std::printf("  %-20s time per %d lines: %.2f | %.2f  (ours %.0f | %.0f lines/s, spdlog %.0f | %.0f "
                        "lines/s)\n",
                        what, kBatch, best(a) / best(b), median(a) / median(b), kBatch / best(a), kBatch / median(a),
                        kBatch / best(b), kBatch / median(b));
        else
            std::printf("  %-20s caller time per call: %.2f | %.2f  (ours %.1f | %.1f ns, spdlog %.1f | %.1f ns)\n",
                        what, best(a) / best(b), median(a) / median(b), best(a) * 1e9, median(a) * 1e9,
                        best(b) * 1e9, median(b) * 1e9);
    }
    std::filesystem::remove_all(BenchFolder());
    benchmark::Shutdown();
    return 0;
}
