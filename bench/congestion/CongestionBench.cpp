// The send-side congestion controller on a simulated bottleneck (50 ms each way, drop-tail FIFO),
// on simulated time (a run of minutes takes milliseconds), through the media sender's own path
// for QoS state reports (CMediaSender::StateForController): the receiver's loss reaches the
// controller only while the downstream overflow figure passes the video bad condition's
// threshold, which no server raises on this link, so the controller sees no loss and works from
// the delay alone. (Run with "raw" as second argument, the loss goes to the controller as it is,
// as the harness did before, for comparison.)
//
// Every case over several seeds (random loss, each flow's start within a second and its
// receiver's feedback timer), each figure as min / median / max over the runs:
// - t90: the time the target needs to reach 90 % of the capacity after each step (after a step
//   down: from the step, counting the fall below the capacity first);
// - the 95th percentile of the queue delay, the utilisation (throughput of all flows / capacity)
//   and the loss, after the first 5 s;
// - Jain's fairness index of the flows' throughputs over the last minute.
//
//   bench_congestion [seeds] [raw]      (default 10 seeds)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BottleneckLink.h"
#include "ZODudu/avqostransfer/AVQosState.h"
#include "ZODudu/wmultiavmp/MediaSender.h"

namespace {

using namespace ccsim;

struct Case {
    const char* name;
    std::vector<Phase> phases;
    std::vector<int64_t> flowStartsMs;
    int64_t durationMs;
    double lossRate;
    double queueMs;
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

std::string Figure(const Stats& s, const char* format) {
    char text[96];
    const std::string f = std::string(format) + "/" + format + "/" + format;
    std::snprintf(text, sizeof text, f.c_str(), s.Min(), s.Median(), s.Max());
    return text;
}

void RunCase(const Case& c, int seeds, const SenderPath& senderPath) {
    std::vector<Stats> t90(c.phases.size());
    std::vector<int> missed(c.phases.size(), 0);
    Stats utilisation, p95, loss, jain;
    const int64_t settledMs = 5000;  // the start (10 Mbit/s into the link) is left out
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
        scenario.queueMs = c.queueMs;
        scenario.senderPath = senderPath;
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
            shares.push_back(MeanThroughput(Window(samples, c.durationMs - 60000, c.durationMs)));
        }
        utilisation.Add(throughput / MeanCapacity(Window(flows[0], settledMs, c.durationMs)));
        p95.Add(PercentileQueueDelay(all, 0.95));
        loss.Add(lost * 100);
        jain.Add(JainFairness(shares));
    }
    std::string steps;
    char part[128];
    for (size_t step = 1; step < c.phases.size(); ++step) {
        if (!steps.empty()) steps += ", ";
        if (t90[step].values.empty()) {
            std::snprintf(part, sizeof part, "not within the phase in %d runs", missed[step]);
        } else {
            std::snprintf(part, sizeof part, "%s s", Figure(t90[step], "%.1f").c_str());
            if (missed[step])
                std::snprintf(part + std::strlen(part), sizeof part - std::strlen(part), " (%d runs not within the phase)",
                              missed[step]);
        }
        steps += part;
    }
    std::printf("%-46s t90 %s | p95 queue %s ms | utilisation %s | loss %s %% | Jain %s\n", c.name,
                steps.empty() ? "-" : steps.c_str(), Figure(p95, "%.0f").c_str(), Figure(utilisation, "%.2f").c_str(),
                Figure(loss, "%.2f").c_str(), c.flowStartsMs.size() > 1 ? Figure(jain, "%.3f").c_str() : "-");
}

}  // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const bool raw = argc > 2 && std::strcmp(argv[2], "raw") == 0;
    const SenderPath senderPath = raw ? SenderPath() : SenderPath(&wmultiavmp::CMediaSender::StateForController);
    const std::vector<Case> cases = {
        {"step up 2 -> 2.4 Mbit/s at 40 s", {{0, 2e6}, {40000, 2.4e6}}, {0}, 100000, 0, 300},
        {"step up 1 -> 2 Mbit/s at 40 s", {{0, 1e6}, {40000, 2e6}}, {0}, 100000, 0, 300},
        {"step up 1 -> 5 Mbit/s at 40 s", {{0, 1e6}, {40000, 5e6}}, {0}, 100000, 0, 300},
        {"step down 2.4 -> 1 Mbit/s at 40 s", {{0, 2.4e6}, {40000, 1e6}}, {0}, 100000, 0, 300},
        {"2 Mbit/s, FIFO 50 ms", {{0, 2e6}}, {0}, 100000, 0, 50},
        {"2 Mbit/s, FIFO 100 ms", {{0, 2e6}}, {0}, 100000, 0, 100},
        {"2 Mbit/s, FIFO 300 ms", {{0, 2e6}}, {0}, 100000, 0, 300},
        {"two flows on 3 Mbit/s starting together", {{0, 3e6}}, {0, 0}, 120000, 0, 300},
        {"two flows on 3 Mbit/s, second at 30 s", {{0, 3e6}}, {0, 30000}, 120000, 0, 300},
        {"2 % random loss, 2 Mbit/s", {{0, 2e6}}, {0}, 100000, 0.02, 300},
        {"5 % random loss, 2 Mbit/s", {{0, 2e6}}, {0}, 100000, 0.05, 300},
        {"20 % random loss, 2 Mbit/s", {{0, 2e6}}, {0}, 100000, 0.20, 300},
    };
    std::printf("%d seeds (loss, start within a second, feedback timer) per case; state reports through %s\n", seeds,
                raw ? "no sender path (raw loss to the controller)" : "the media sender's path");
    for (const Case& c : cases) RunCase(c, seeds, senderPath);
    return 0;
}
