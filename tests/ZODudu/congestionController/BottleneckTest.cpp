// The congestion controller on the simulated bottleneck (sim/BottleneckLink.h): 50 ms each way, a
// drop-tail FIFO of 300 ms, media senders configured as the encoder configures them (10 Mbit/s
// start and maximum, 40 kbit/s minimum).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BottleneckLink.h"

namespace ccsim {
namespace {

// The samples every second, printed when a case fails.
std::string Trace(const std::vector<Sample>& samples) {
    std::string out;
    char line[160];
    for (size_t i = 9; i < samples.size(); i += 10) {
        const Sample& s = samples[i];
        std::snprintf(line, sizeof line, "%5.1f s  capacity %5.0f  target %6.0f  throughput %6.0f kbit/s  queue %5.1f ms  loss %.3f\n",
                      double(s.timeMs) / 1000.0, s.capacityBps / 1000.0, s.targetBps / 1000.0, s.throughputBps / 1000.0,
                      s.queueDelayMs, s.lossRatio);
        out += line;
    }
    return out;
}

// 2 → 2.4 → 1 Mbit/s in 20 s phases. After each step the target reaches 90 % of the new capacity
// within 10 s; after the step down it first falls below the capacity within 2 s. Over each phase's
// last 5 s the queue stays under 100 ms and empties now and then: no standing queue.
TEST(Bottleneck, CapacitySteps) {
    Scenario scenario;
    scenario.phases = {{0, 2000000}, {20000, 2400000}, {40000, 1000000}};
    scenario.flows = {FlowConfig{}};
    scenario.durationMs = 60000;
    const std::vector<Sample> samples = RunScenario(scenario).front();
    SCOPED_TRACE(Trace(samples));

    for (int64_t step : {20000, 40000}) {
        SCOPED_TRACE(step);
        const int64_t reach = TimeToReachAfterStep(samples, step, step + 20000, 0.9);
        EXPECT_GT(reach, 0);
        EXPECT_LE(reach, 10000);
    }
    const int64_t below = TimeBelowCapacity(samples, 40000, 60000);
    EXPECT_GT(below, 0);
    EXPECT_LE(below, 2000);
    for (int64_t end : {20000, 40000, 60000}) {
        SCOPED_TRACE(end);
        const std::vector<Sample> last = Window(samples, end - 5000, end);
        EXPECT_LT(MaxQueueDelay(last), 100.0);
        EXPECT_LT(MinQueueDelay(last), 15.0);
    }
}

// Two flows on 3 Mbit/s, the second 10 s after the first: from 40 s on each has at least a quarter
// of the link and together they use at least 80 %.
TEST(Bottleneck, TwoFlowsShareTheLink) {
    Scenario scenario;
    scenario.phases = {{0, 3000000}};
    FlowConfig second;
    second.startMs = 10000;
    scenario.flows = {FlowConfig{}, second};
    scenario.durationMs = 60000;
    const std::vector<std::vector<Sample>> samples = RunScenario(scenario);
    SCOPED_TRACE(Trace(samples[0]) + "second flow:\n" + Trace(samples[1]));
    const double a = MeanThroughput(Window(samples[0], 40000, 60000));
    const double b = MeanThroughput(Window(samples[1], 40000, 60000));
    EXPECT_GE(a, 0.25 * 3000000);
    EXPECT_GE(b, 0.25 * 3000000);
    EXPECT_GE(a + b, 0.8 * 3000000);
}

// Random loss on 2 Mbit/s. At 1 % (reported as 1 or 2 %: the receiver rounds up) the flow still
// gets 80 % of the capacity once past the start; at 5 % the loss rule takes the target down, never
// below 40 kbit/s, while the queue stays empty.
TEST(Bottleneck, RandomLoss) {
    Scenario scenario;
    scenario.phases = {{0, 2000000}};
    scenario.flows = {FlowConfig{}};
    scenario.lossRate = 0.01;
    scenario.durationMs = 60000;
    {
        const std::vector<Sample> samples = RunScenario(scenario).front();
        SCOPED_TRACE(Trace(samples));
        EXPECT_GE(MeanThroughput(Window(samples, 30000, 60000)), 0.8 * 2000000);
    }
    scenario.lossRate = 0.05;
    scenario.durationMs = 120000;
    const std::vector<Sample> samples = RunScenario(scenario).front();
    SCOPED_TRACE(Trace(samples));
    EXPECT_LT(MinTarget(Window(samples, 110000, 120000)), 0.3 * 2000000);
    EXPECT_GE(MinTarget(samples), 40000.0);
    EXPECT_LT(MaxQueueDelay(Window(samples, 10000, 120000)), 20.0);
}

}  // namespace
}  // namespace ccsim
