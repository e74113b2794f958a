#include "bench/common/BenchCommon.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zmbench {

void TimesReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
        if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
        times[m_key == Key::Function ? r.run_name.function_name : r.benchmark_name()] = Value(r);
    }
}

double TimesReporter::Value(const Run& r) const {
    return m_clock == Clock::Real ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
}

void RepetitionReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
        if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
        const std::string& args = r.run_name.args;
        times[r.run_name.function_name + (args.empty() ? "" : "/" + args)].push_back(
            m_clock == TimesReporter::Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime());
    }
}

bool TimesReporter::Have(const std::string& a, const std::string& b) const {
    auto ia = times.find(a), ib = times.find(b);
    return ia != times.end() && ib != times.end() && ia->second > 0 && ib->second > 0;
}

double TimesReporter::PerSecond(const std::string& name, double perIteration) const {
    auto it = times.find(name);
    return it != times.end() ? perIteration / (it->second * 1e-9) : 0;
}

void PrintRatioLine(const char* what, const char* aLabel, double a, const char* bLabel, double b,
                    const char* ratioLabel, int decimals, const char* unit) {
    std::printf("%s: %s %.*f%s, %s %.*f%s, ratio %s %.2f\n", what, aLabel, decimals, a, unit, bLabel, decimals, b, unit,
                ratioLabel, a / b);
}

bool RunBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter& reporter, bool interleave) {
    std::vector<char*> args(argv, argv + argc);
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    static char inOrder[] = "--benchmark_enable_random_interleaving=false";
    const bool given = std::any_of(args.begin(), args.end(), [](const char* a) {
        return std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    });
    if (!given) args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave ? interleaved : inOrder);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (count > argc) return false;  // the added flag is always taken out
    argc = count;
    std::copy(args.begin(), args.begin() + count, argv);
    argv[count] = nullptr;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

void PrintLoadAverage(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) {
        std::printf("load average %s: not available\n", when);
        return;
    }
    std::printf("load average %s: %.2f, %.2f, %.2f on %u cores\n", when, load[0], load[1], load[2],
                std::thread::hardware_concurrency());
}

std::vector<int16_t> VoiceSecond(int rate, int channels) {
    std::mt19937 rng(5);
    std::vector<int16_t> out(size_t(rate) * channels);
    double phase = 0;
    for (int i = 0; i < rate; ++i) {
        const double t = double(i) / rate;
        phase += 2 * M_PI * 150 * (1 + 0.05 * std::sin(2 * M_PI * 0.7 * t)) / rate;
        double v = 0;
        for (int k = 1; k * 150 < 4000; ++k) v += std::sin(k * phase) / k;
        v *= std::max(0.0, std::sin(2 * M_PI * 4 * t) + 0.2) * 5000;
        v += double(int(rng() % 201) - 100);
        for (int c = 0; c < channels; ++c) out[size_t(i) * channels + c] = int16_t(std::clamp(v, -32767.0, 32767.0));
    }
    return out;
}

double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

WBASE_NOTIFY NotifySignal::Notify() {
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pCallback = &NotifySignal::Callback;
    n.dwUserData = reinterpret_cast<uint64_t>(this);
    return n;
}

void NotifySignal::Wait() {
    std::unique_lock<std::mutex> g(m_lock);
    m_cv.wait_for(g, std::chrono::milliseconds(1), [&] { return m_count > 0; });
    m_count = 0;
}

int NotifySignal::Callback(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
    auto* self = reinterpret_cast<NotifySignal*>(user);
    {
        std::lock_guard<std::mutex> g(self->m_lock);
        ++self->m_count;
    }
    self->m_cv.notify_one();
    return 1;
}

int RunFrameComparisons(int argc, char** argv, int frames, const std::vector<FrameComparison>& comparisons,
                        const char* ours, const char* other) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int argCount = int(args.size());
    RepetitionReporter reporter(TimesReporter::Clock::Cpu);
    if (!RunBenchmarks(argCount, args.data(), reporter)) return 1;
    std::printf("\n");
    // Times per frame in us, from us per iteration.
    std::map<std::string, std::vector<double>> perFrameUs;
    for (auto& [name, times] : reporter.times)
        for (double us : times) perFrameUs[name].push_back(us / frames);
    const std::string ratio = std::string(ours) + "/" + other;
    for (const FrameComparison& c : comparisons) {
        const auto& a = perFrameUs[std::string("BM_") + c.key + "_" + ours];
        const auto& b = perFrameUs[std::string("BM_") + c.key + "_" + other];
        if (a.empty() || b.empty()) continue;
        const double aMin = *std::min_element(a.begin(), a.end());
        const double bMin = *std::min_element(b.begin(), b.end());
        PrintRatioLine((std::string(c.what) + " per 20-ms frame, min").c_str(), ours, aMin, other, bMin, ratio.c_str(), 2,
                       " us");
        PrintRatioLine((std::string(c.what) + " per 20-ms frame, median").c_str(), ours, Percentile(a, 0.5), other,
                       Percentile(b, 0.5), ratio.c_str(), 2, " us");
        std::printf("%s: real-time factor %.4f (%s, min)\n", c.what, aMin / 20000.0, ours);
    }
    return 0;
}

}  // namespace zmbench
