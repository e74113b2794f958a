// The send-side congestion controller on a simulated bottleneck (50 ms each way, drop-tail FIFO),
// every case over several seeds (random loss, each flow's start within a second and its
// receiver's feedback timer) and FIFO sizes, on simulated time (a run of minutes takes
// milliseconds). Per case one line: the time the target needs to reach 90 % of the capacity after
// each step (after a step down: from the step, counting the fall below the capacity first), the
// utilisation (throughput of all flows ÷ capacity), the 95th percentile of the queue delay, the
// loss and Jain's fairness index of the flows, each as min / median over the runs.
//
//   bench_congestion [seeds]      (default 10)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BottleneckLink.h"

namespace {

using namespace ccsim;

struct Case {
    const char* name;
    std::vector<Phase> phases;
    std::vector<int64_t> flowStartsMs;
    int64_t durationMs;
    double lossRate;
};

struct Stats {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    double Median() const {
        if (values.empty()) return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

void RunCase(const Case& c, int seeds) {
    std::vector<Stats> t90(c.phases.size());
    std::vector<int> missed(c.phases.size(), 0);
    Stats utilisation, p95, loss, jain;
    const int64_t settledMs = 5000;  // the start (10 Mbit/s into the link) is left out
    for (double queueMs : {200.0, 300.0, 400.0}) {
        for (int seed = 1; seed <= seeds; ++seed) {
            Scenario scenario;
            scenario.phases = c.phases;
            // Besides the random loss the seed sets where each flow starts within a second of its
            // nominal start and where its receiver's feedback timer stands, so that a lossless
            // case, too, meets its capacity steps at another point of the controller's cycles.
            std::seed_seq sequence{seed, 2};  // another stream than the link's loss draws
            std::mt19937 random(sequence);
            for (int64_t start : c.flowStartsMs) {
                FlowConfig flow;
                flow.startMs = start + int64_t(random() % 1000);
                flow.feedbackPhaseMs = int64_t(random() % BottleneckLink::kFeedbackIntervalMs);
                scenario.flows.push_back(flow);
            }
            scenario.durationMs = c.durationMs;
            scenario.lossRate = c.lossRate;
            scenario.seed = uint32_t(seed);
            scenario.queueMs = queueMs;
            const std::vector<std::vector<Sample>> flows = RunScenario(scenario);

            for (size_t step = 1; step < c.phases.size(); ++step) {
                const int64_t to = step + 1 < c.phases.size() ? c.phases[step + 1].startMs : c.durationMs;
                const int64_t t = TimeToReachAfterStep(flows[0], c.phases[step].startMs, to, 0.9);
                if (t < 0)
                    ++missed[step];
                else
                    t90[step].Add(double(t) / 1000.0);
            }
            double throughput = 0;
            std::vector<double> shares;
            std::vector<Sample> all;
            double lost = 0;
            for (const std::vector<Sample>& samples : flows) {
                const std::vector<Sample> window = Window(samples, settledMs, c.durationMs);
                throughput += MeanThroughput(window);
                lost += MeanLoss(window) / double(flows.size());
                all.insert(all.end(), window.begin(), window.end());
                const int64_t allActive = c.flowStartsMs.back() + 20000;
                shares.push_back(MeanThroughput(Window(samples, allActive, c.durationMs)));
            }
            utilisation.Add(throughput / MeanCapacity(Window(flows[0], settledMs, c.durationMs)));
            p95.Add(PercentileQueueDelay(all, 0.95));
            loss.Add(lost * 100);
            jain.Add(JainFairness(shares));
        }
    }
    std::string steps;
    char part[96];
    for (size_t step = 1; step < c.phases.size(); ++step) {
        if (!steps.empty()) steps += ", ";
        if (t90[step].values.empty()) {
            std::snprintf(part, sizeof part, "not within the phase in %d runs", missed[step]);
        } else {
            std::snprintf(part, sizeof part, "%.1f/%.1f/%.1f s", t90[step].Min(), t90[step].Median(), t90[step].Max());
            if (missed[step]) std::snprintf(part + std::strlen(part), sizeof part - std::strlen(part), " (%d runs not within the phase)", missed[step]);
        }
        steps += part;
    }
    std::printf("%-44s t90 min/median/max %s | utilisation %.2f/%.2f | p95 queue %.0f/%.0f ms | loss %.2f/%.2f %% | Jain %.3f/%.3f\n",
                c.name, steps.empty() ? "-" : steps.c_str(), utilisation.Min(), utilisation.Median(), p95.Min(), p95.Median(),
                loss.Min(), loss.Median(), jain.Min(), jain.Median());
}

}  // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::vector<Case> cases = {
        {"steps 2 -> 2.4 -> 1 Mbit/s, 20 s phases", {{0, 2e6}, {20000, 2.4e6}, {40000, 1e6}}, {0}, 60000, 0},
        {"steps 2 -> 2.4 -> 1 Mbit/s, 40 s phases", {{0, 2e6}, {40000, 2.4e6}, {80000, 1e6}}, {0}, 120000, 0},
        {"variable 1 -> 2.5 -> 0.6 -> 1 Mbit/s", {{0, 1e6}, {40000, 2.5e6}, {60000, 0.6e6}, {80000, 1e6}}, {0}, 100000, 0},
        {"larger step up 1 -> 2 Mbit/s", {{0, 1e6}, {40000, 2e6}}, {0}, 100000, 0},
        {"larger step up 1 -> 3 Mbit/s", {{0, 1e6}, {40000, 3e6}}, {0}, 120000, 0},
        {"two flows on 3 Mbit/s, second at 10 s", {{0, 3e6}}, {0, 10000}, 120000, 0},
        {"1 % random loss, 2 Mbit/s", {{0, 2e6}}, {0}, 120000, 0.01},
        {"5 % random loss, 2 Mbit/s", {{0, 2e6}}, {0}, 120000, 0.05},
    };
    std::printf("%d seeds (loss, start within a second, feedback timer) x FIFO of 200, 300 and 400 ms per case\n", seeds);
    for (const Case& c : cases) RunCase(c, seeds);
    return 0;
}
