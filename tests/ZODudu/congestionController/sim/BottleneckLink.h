// A simulated bottleneck for the send-side congestion controller, on the runtime's frozen test
// clock (no real time passes). Each flow is one media sender with its controller and one
// receiving client:
// - the sender paces 1,200-byte packets at the target its controller last reported, files each
//   with AddPacket and puts it on the link;
// - the link loses packets at random (seeded), queues the rest in one FIFO of a byte limit
//   (packets that do not fit are dropped) drained at the capacity, then delays them by the
//   propagation delay;
// - the receiver records arrivals in a TransportFeedbackProxy, builds a feedback packet every
//   100 ms and a QoS state every second (the loss of the last second as the receiving client
//   counts it, as dwBackFecLossRate; the round-trip time; no receiver estimate), and returns them
//   over an uncongested reverse path of the same propagation delay to OnTransportFeedback, the QoS
//   state observer and OnRttUpdate, as the media sender does. A sender path, when given, turns
//   the state into what the observer gets (the media sender's own, for one).
// Every 100 ms each flow records its target, its throughput at the receiver, the mean queue delay
// of its packets that left the FIFO and its loss.
//
// The simulation advances in steps of 1 ms and installs the test clock for its lifetime, starting
// every run at the same point of the estimation's 64-second timestamp cycle, so that a run gives
// the same figures every time. One simulation at a time per process. Not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace avqos_transfer {
struct AVQosState;
}

namespace ccsim {

using SenderPath = std::function<avqos_transfer::AVQosState(const avqos_transfer::AVQosState&)>;

struct LinkConfig {
    double capacityBps = 2000000;
    int64_t oneWayDelayMs = 50;
    uint64_t queueLimitBytes = 100000;
    double lossRate = 0.0;  // random loss on the forward path, 0..1
    uint32_t seed = 1;
    SenderPath senderPath;  // none: the state goes to the observer as it is
};

// The range the sender configures, as the media sender does when the encoder announces its range.
struct FlowConfig {
    int64_t startMs = 0;  // since the simulation started
    // The receiver's feedback goes out every 100 ms from startMs + feedbackPhaseMs (0..99): its
    // timer does not run in step with the sender's.
    int64_t feedbackPhaseMs = 0;
    int32_t minBitrateBps = 40000;
    int32_t startBitrateBps = 10000000;
    int32_t maxBitrateBps = 10000000;
};

struct Sample {
    int64_t timeMs;           // since the simulation started, at the end of the 100 ms
    uint32_t targetBps;       // as last reported; 0 before the flow started
    double throughputBps;     // delivered to the receiver in the 100 ms
    double queueDelayMs;      // mean FIFO time of the flow's packets that left it in the 100 ms
    double lossRatio;         // of the flow's packets put on the link in the 100 ms, those lost
    double capacityBps;       // of the link at the time
};

class BottleneckLink {
public:
    static constexpr uint64_t kPacketBytes = 1200;
    static constexpr int64_t kFeedbackIntervalMs = 100;
    static constexpr int64_t kQosStateIntervalMs = 1000;
    static constexpr int64_t kSampleIntervalMs = 100;
    static constexpr uint64_t kTimestampCycleMs = 64000;

    explicit BottleneckLink(const LinkConfig& config);
    ~BottleneckLink();
    BottleneckLink(const BottleneckLink&) = delete;
    BottleneckLink& operator=(const BottleneckLink&) = delete;

    // The flow's index.
    int AddFlow(const FlowConfig& config);
    // From now on.
    void SetCapacity(double bps) { m_capacityBps = bps; }
    void RunFor(int64_t ms);
    int64_t NowMs() const { return m_nowMs; }
    const std::vector<Sample>& Samples(int flow) const;

private:
    struct Flow;
    struct Packet {
        int flow;
        uint16_t sequence;
        int64_t sendMs;
        int64_t enqueueMs;
        int64_t arrivalMs;
    };

    void Step();
    void Drain();

    LinkConfig m_config;
    double m_capacityBps;
    int64_t m_nowMs = 0;
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
    std::deque<Packet> m_queue;
    uint64_t m_queuedBytes = 0;
    double m_drainCredit = 0;  // bytes the link may still send in this step
    std::deque<Packet> m_inFlight;  // left the FIFO, by arrival time
    std::vector<std::unique_ptr<Flow>> m_flows;
};

// One run: capacity phases, flows, random loss. The FIFO holds queueMs of the first phase's
// capacity.
struct Phase {
    int64_t startMs;
    double capacityBps;
};
struct Scenario {
    std::vector<Phase> phases;  // the first starts at 0
    std::vector<FlowConfig> flows;
    int64_t durationMs = 60000;
    double lossRate = 0.0;
    uint32_t seed = 1;
    int64_t oneWayDelayMs = 50;
    double queueMs = 300;
    SenderPath senderPath;
};
// The samples of every flow.
std::vector<std::vector<Sample>> RunScenario(const Scenario& scenario);

// Measures over samples.
// The time from fromMs until the target first reaches `fraction` of the capacity, or -1.
int64_t TimeToReach(const std::vector<Sample>& samples, int64_t fromMs, int64_t toMs, double fraction);
// The time from fromMs until the target is first below the capacity, or -1.
int64_t TimeBelowCapacity(const std::vector<Sample>& samples, int64_t fromMs, int64_t toMs);
// TimeToReach after a change of capacity at stepMs; after a step down the target must first fall
// below the new capacity, and the time counts from the step to the reach after that fall.
int64_t TimeToReachAfterStep(const std::vector<Sample>& samples, int64_t stepMs, int64_t toMs, double fraction);
// The samples with fromMs < time <= toMs.
std::vector<Sample> Window(const std::vector<Sample>& samples, int64_t fromMs, int64_t toMs);
double MeanThroughput(const std::vector<Sample>& window);
double MeanCapacity(const std::vector<Sample>& window);
double MeanLoss(const std::vector<Sample>& window);
double MinTarget(const std::vector<Sample>& window);
// Of the queue delays.
double MaxQueueDelay(const std::vector<Sample>& window);
double MinQueueDelay(const std::vector<Sample>& window);
// The nearest-rank percentile, p in 0..1.
double PercentileQueueDelay(const std::vector<Sample>& window, double p);
// Jain's index of the given throughputs: 1 for equal shares, 1/n for one flow taking all.
double JainFairness(const std::vector<double>& throughputs);

}  // namespace ccsim
