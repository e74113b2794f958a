// Helpers shared by the benchmark programs under bench/.
#pragma once

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/base/WBaseMsg.h"

namespace zmbench {

// Prints the usual console table and keeps each finished run's time per iteration (in the
// reporter's time unit, ns by default) so main() can print the ratio lines after the table.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    enum class Key { Function, FullName };  // run_name.function_name or benchmark_name()
    enum class Clock { Real, Cpu };         // GetAdjustedRealTime() or GetAdjustedCPUTime()

    explicit TimesReporter(Key key = Key::Function, Clock clock = Clock::Real) : m_key(key), m_clock(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    // True when both runs finished with a time above zero.
    bool Have(const std::string& a, const std::string& b) const;
    // Items per second of the named run when one iteration handles perIteration items
    // (times in ns); 0 when the run is not kept.
    double PerSecond(const std::string& name, double perIteration) const;

    std::map<std::string, double> times;

protected:
    // The value kept for one run; the default is its adjusted real or CPU time.
    virtual double Value(const Run& r) const;

private:
    Key m_key;
    Clock m_clock;
};

// Prints the usual console table and keeps the real (or CPU) time per iteration (in the
// reporter's time unit) of every repetition, by function name, followed by "/" and the arguments
// when there are any ("BM_AddUser/1000"): for min and median ratio lines over repetitions.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    explicit RepetitionReporter(TimesReporter::Clock clock = TimesReporter::Clock::Real) : m_clock(clock) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    std::map<std::string, std::vector<double>> times;

private:
    TimesReporter::Clock m_clock;
};

// Initialize, reject unknown arguments, run every selected benchmark into `reporter`, shut
// down. Returns false when the arguments were rejected (main() then returns 1). With
// `interleave` (unless the command line says otherwise) the repetitions of all benchmarks run
// interleaved in random order: on a shared machine whose load drifts, five runs of one side
// followed by five of the other compare two different machines. Leave it off for benchmarks
// that change the process for those after them.
bool RunBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter& reporter, bool interleave = false);

// Prints "<what>: <aLabel> <a><unit>, <bLabel> <b><unit>, ratio <ratioLabel> <a/b>", a and b
// with `decimals` places and the ratio with two.
void PrintRatioLine(const char* what, const char* aLabel, double a, const char* bLabel, double b,
                    const char* ratioLabel, int decimals, const char* unit = "");

// Prints "load average <when>: <1-min>, <5-min>, <15-min> on <n> cores" (the system's run-queue
// averages): for benchmarks whose verdict changes with the machine's load, beside their figures.
void PrintLoadAverage(const char* when);

// One second of a voiced signal for the audio benchmarks (a wandering 150 Hz fundamental with
// harmonics up to 4 kHz, a syllable envelope, a little noise), interleaved as `channels`.
std::vector<int16_t> VoiceSecond(int rate, int channels);

// The value at fraction p (0..1) of the sorted samples; 0 when there are none.
double Percentile(std::vector<double> samples, double p);

// One comparison of a per-frame benchmark program: the runs "BM_<key>_<ours suffix>" and
// "BM_<key>_<other suffix>", described as `what`.
struct FrameComparison {
    const char* key;
    const char* what;
};
// main() of the audio benchmarks that compare our path with a library per 20-ms frame: runs
// every benchmark with its repetitions taking turns with the others' (in random order, so a
// change of machine load does not fall on one side only) and timed by CPU (each runs on one
// thread), then prints per comparison the min and median ratio lines in us per frame and the
// real-time factor of ours. `frames` is the number of 20-ms frames per iteration. Returns
// main()'s result.
int RunFrameComparisons(int argc, char** argv, int frames, const std::vector<FrameComparison>& comparisons,
                        const char* ours, const char* other);

// Wakes the benchmark thread when a layer notifies anything through a callback notify.
class NotifySignal {
public:
    WBASE_NOTIFY Notify();
    // Waits up to 1 ms for a notify and clears the count.
    void Wait();

private:
    static int Callback(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user);
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_count = 0;
};

}  // namespace zmbench
