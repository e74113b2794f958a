#include "BottleneckLink.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "ZODudu/avqostransfer/AVQosState.h"
#include "ZODudu/congestionController/SendSideCongestionController.h"
#include "ZODudu/congestionController/TransportFeedback.h"
#include "framecore/base/WTime.h"

namespace ccsim {

namespace {

// The loss of one statistics window, counted as the receiving client counts it: gaps in the
// sequence numbers are lost units, a late unit takes one back, and the loss of a window is
// min(100, ceil(100 × lost / expected)) percent.
class LossCounter {
public:
    void OnReceive(uint16_t sequence) {
        if (m_first) {
            m_first = false;
            m_last = sequence;
            m_expected = 1;
            m_lost = 0;
            return;
        }
        if (sequence == m_last) return;
        uint32_t gap;
        if (sequence > m_last) {
            gap = uint32_t(sequence - m_last);
        } else if (m_last - sequence < 32768) {
            if (m_lost > 0) --m_lost;
            return;
        } else {
            gap = 65536u - uint32_t(m_last - sequence);
        }
        m_lost += gap - 1;
        m_expected += gap;
        m_last = sequence;
    }
    // The window's loss in percent; starts the next window.
    uint32_t TakeLossPercent() {
        if (m_expected == 0) return 0;
        const uint32_t loss = std::min<uint32_t>(100, uint32_t((100ull * m_lost + m_expected - 1) / m_expected));
        m_expected = 0;
        m_lost = 0;
        return loss;
    }

private:
    bool m_first = true;
    uint16_t m_last = 0;
    uint32_t m_expected = 0;
    uint32_t m_lost = 0;
};

}  // namespace

struct BottleneckLink::Flow : bitrate_controller::ZBNetworkChangedObserver {
    explicit Flow(const FlowConfig& flowConfig) : config(flowConfig) {}
    void OnNetworkChanged(uint32_t target, uint32_t, uint8_t, uint32_t) override { targetBps = target; }

    FlowConfig config;
    bitrate_controller::ZBSendSideCongestionController controller{this};
    bool started = false;
    // Sender.
    uint32_t targetBps = 0;
    double budgetBytes = 0;
    uint16_t nextSequence = 0;
    // Receiver.
    bitrate_controller::TransportFeedbackProxy proxy;
    LossCounter loss;
    int64_t lastQosStateMs = -1;  // -1: nothing arrived yet
    int64_t lastOneWayMs = 0;
    // Reverse path, by due time.
    std::deque<std::pair<int64_t, std::vector<uint8_t>>> feedbacks;
    std::deque<std::pair<int64_t, avqos_transfer::AVQosState>> states;
    // The current sample period.
    uint64_t deliveredBytes = 0;
    uint64_t sentPackets = 0;
    uint64_t lostPackets = 0;
    double queueDelaySumMs = 0;
    uint64_t queueDelayCount = 0;
    std::vector<Sample> samples;
};

BottleneckLink::BottleneckLink(const LinkConfig& config)
    : m_config(config), m_capacityBps(config.capacityBps), m_random(config.seed) {
    WBASELIB::TestClock::Install(true);
    // The send timestamps of the delay-based estimation wrap every 64 s of the clock, so its
    // grouping depends on where in that cycle a run starts: every run starts at its beginning.
    const uint64_t nowMs = WBASELIB::timeGetTimeUs() / 1000;
    WBASELIB::TestClock::Advance((kTimestampCycleMs - nowMs % kTimestampCycleMs) % kTimestampCycleMs);
}

BottleneckLink::~BottleneckLink() {
    m_flows.clear();
    WBASELIB::TestClock::Uninstall();
}

int BottleneckLink::AddFlow(const FlowConfig& config) {
    m_flows.push_back(std::make_unique<Flow>(config));
    return int(m_flows.size()) - 1;
}

const std::vector<Sample>& BottleneckLink::Samples(int flow) const { return m_flows.at(size_t(flow))->samples; }

void BottleneckLink::RunFor(int64_t ms) {
    for (int64_t i = 0; i < ms; ++i) Step();
}

void BottleneckLink::Step() {
    ++m_nowMs;
    WBASELIB::TestClock::Advance(1);
    const int64_t now = m_nowMs;

    // Arrivals at the receivers.
    while (!m_inFlight.empty() && m_inFlight.front().arrivalMs <= now) {
        const Packet packet = m_inFlight.front();
        m_inFlight.pop_front();
        Flow& flow = *m_flows[size_t(packet.flow)];
        flow.proxy.IncomingPacket(packet.sequence, now);
        flow.loss.OnReceive(packet.sequence);
        flow.deliveredBytes += kPacketBytes;
        flow.lastOneWayMs = now - packet.sendMs;
        // The first state report comes a second after the first unit.
        if (flow.lastQosStateMs < 0) flow.lastQosStateMs = now;
    }

    for (auto& flowPtr : m_flows) {
        Flow& flow = *flowPtr;
        // The reverse path: feedback and QoS states, handed on as the media sender does.
        while (!flow.feedbacks.empty() && flow.feedbacks.front().first <= now) {
            const std::vector<uint8_t> bytes = std::move(flow.feedbacks.front().second);
            flow.feedbacks.pop_front();
            if (auto feedback = bitrate_controller::ZBTransportFeedback::ParseFrom(bytes.data(), bytes.size()))
                flow.controller.GetTransportFeedbackObserver()->OnTransportFeedback(*feedback);
        }
        while (!flow.states.empty() && flow.states.front().first <= now) {
            const avqos_transfer::AVQosState state = flow.states.front().second;
            flow.states.pop_front();
            flow.controller.GetQosStateObserver()->OnQosState(m_config.senderPath ? m_config.senderPath(state) : state);
            flow.controller.OnRttUpdate(int64_t{state.dwRtt}, 0);
        }
        if (!flow.started && now >= flow.config.startMs) {
            flow.started = true;
            flow.controller.SetBweBitrates(flow.config.minBitrateBps, flow.config.startBitrateBps,
                                           flow.config.maxBitrateBps);
        }
        if (!flow.started) continue;

        // The paced sender.
        flow.budgetBytes += flow.targetBps / 8000.0;
        while (flow.budgetBytes >= double(kPacketBytes)) {
            flow.budgetBytes -= double(kPacketBytes);
            const uint16_t sequence = flow.nextSequence++;
            flow.controller.GetTransportFeedbackObserver()->AddPacket(1, sequence, kPacketBytes,
                                                                      bitrate_controller::PacedPacketInfo{});
            ++flow.sentPackets;
            if (m_uniform(m_random) < m_config.lossRate || m_queuedBytes + kPacketBytes > m_config.queueLimitBytes) {
                ++flow.lostPackets;
                continue;
            }
            const int index = int(&flowPtr - m_flows.data());
            m_queue.push_back(Packet{index, sequence, now, now, -1});
            m_queuedBytes += kPacketBytes;
        }
    }

    Drain();

    for (auto& flowPtr : m_flows) {
        Flow& flow = *flowPtr;
        if (!flow.started) continue;
        // The receiving client's feedback every 100 ms and state report every second.
        if ((now - flow.config.startMs - flow.config.feedbackPhaseMs) % kFeedbackIntervalMs == 0) {
            uint8_t buffer[bitrate_controller::TransportFeedbackProxy::kBufferSize];
            size_t length = 0;
            if (flow.proxy.BuildFeedbackPacket(buffer, &length, sizeof buffer))
                flow.feedbacks.emplace_back(now + m_config.oneWayDelayMs, std::vector<uint8_t>(buffer, buffer + length));
        }
        if (flow.lastQosStateMs >= 0 && now - flow.lastQosStateMs >= kQosStateIntervalMs) {
            flow.lastQosStateMs = now;
            avqos_transfer::AVQosState state;
            state.dwBackFecLossRate = flow.loss.TakeLossPercent();
            state.dwRtt = uint32_t(flow.lastOneWayMs + m_config.oneWayDelayMs);
            state.dwRemb = avqos_transfer::kQosNoBandwidth;
            flow.states.emplace_back(now + m_config.oneWayDelayMs, state);
        }
    }

    if (now % kSampleIntervalMs == 0) {
        for (auto& flowPtr : m_flows) {
            Flow& flow = *flowPtr;
            Sample sample;
            sample.timeMs = now;
            sample.targetBps = flow.started ? flow.targetBps : 0;
            sample.throughputBps = double(flow.deliveredBytes) * 8.0 * 1000.0 / double(kSampleIntervalMs);
            sample.queueDelayMs = flow.queueDelayCount ? flow.queueDelaySumMs / double(flow.queueDelayCount) : 0.0;
            sample.lossRatio = flow.sentPackets ? double(flow.lostPackets) / double(flow.sentPackets) : 0.0;
            sample.capacityBps = m_capacityBps;
            flow.samples.push_back(sample);
            flow.deliveredBytes = flow.sentPackets = flow.lostPackets = flow.queueDelayCount = 0;
            flow.queueDelaySumMs = 0;
        }
    }
}

void BottleneckLink::Drain() {
    m_drainCredit += m_capacityBps / 8000.0;
    while (!m_queue.empty() && m_drainCredit >= double(kPacketBytes)) {
        Packet packet = m_queue.front();
        m_queue.pop_front();
        m_queuedBytes -= kPacketBytes;
        m_drainCredit -= double(kPacketBytes);
        Flow& flow = *m_flows[size_t(packet.flow)];
        flow.queueDelaySumMs += double(m_nowMs - packet.enqueueMs);
        ++flow.queueDelayCount;
        packet.arrivalMs = m_nowMs + m_config.oneWayDelayMs;
        m_inFlight.push_back(packet);
    }
    // An idle link saves no capacity for later.
    if (m_queue.empty()) m_drainCredit = std::min(m_drainCredit, 0.0);
}

std::vector<std::vector<Sample>> RunScenario(const Scenario& scenario) {
    LinkConfig config;
    config.capacityBps = scenario.phases.front().capacityBps;
    config.oneWayDelayMs = scenario.oneWayDelayMs;
    config.queueLimitBytes = uint64_t(scenario.queueMs * config.capacityBps / 8000.0);
    config.lossRate = scenario.lossRate;
    config.seed = scenario.seed;
    config.senderPath = scenario.senderPath;
    BottleneckLink link(config);
    for (const FlowConfig& flow : scenario.flows) link.AddFlow(flow);
    for (size_t i = 1; i <= scenario.phases.size(); ++i) {
        const int64_t end = i < scenario.phases.size() ? scenario.phases[i].startMs : scenario.durationMs;
        link.RunFor(end - link.NowMs());
        if (i < scenario.phases.size()) link.SetCapacity(scenario.phases[i].capacityBps);
    }
    std::vector<std::vector<Sample>> samples;
    for (size_t i = 0; i < scenario.flows.size(); ++i) samples.push_back(link.Samples(int(i)));
    return samples;
}

int64_t TimeBelowCapacity(const std::vector<Sample>& samples, int64_t fromMs, int64_t toMs) {
    for (const Sample& s : samples)
        if (s.timeMs > fromMs && s.timeMs <= toMs && double(s.targetBps) < s.capacityBps) return s.timeMs - fromMs;
    return -1;
}

int64_t TimeToReach(const std::vector<Sample>& samples, int64_t fromMs, int64_t toMs, double fraction) {
    for (const Sample& s : samples)
        if (s.timeMs > fromMs && s.timeMs <= toMs && double(s.targetBps) >= fraction * s.capacityBps)
            return s.timeMs - fromMs;
    return -1;
}

int64_t TimeToReachAfterStep(const std::vector<Sample>& samples, int64_t stepMs, int64_t toMs, double fraction) {
    double before = 0, after = 0;
    for (const Sample& s : samples) {
        if (s.timeMs <= stepMs) before = s.capacityBps;
        if (s.timeMs > stepMs) {
            after = s.capacityBps;
            break;
        }
    }
    int64_t below = 0;
    if (after < before) {
        below = TimeBelowCapacity(samples, stepMs, toMs);
        if (below < 0) return -1;
    }
    const int64_t reach = TimeToReach(samples, stepMs + below, toMs, fraction);
    return reach < 0 ? -1 : below + reach;
}

std::vector<Sample> Window(const std::vector<Sample>& samples, int64_t fromMs, int64_t toMs) {
    std::vector<Sample> out;
    for (const Sample& s : samples)
        if (s.timeMs > fromMs && s.timeMs <= toMs) out.push_back(s);
    return out;
}

namespace {
template <typename Field>
double Mean(const std::vector<Sample>& window, Field field) {
    if (window.empty()) return 0.0;
    double sum = 0;
    for (const Sample& s : window) sum += field(s);
    return sum / double(window.size());
}
}  // namespace

double MeanThroughput(const std::vector<Sample>& window) {
    return Mean(window, [](const Sample& s) { return s.throughputBps; });
}
double MeanCapacity(const std::vector<Sample>& window) {
    return Mean(window, [](const Sample& s) { return s.capacityBps; });
}
double MeanLoss(const std::vector<Sample>& window) {
    return Mean(window, [](const Sample& s) { return s.lossRatio; });
}

double MinTarget(const std::vector<Sample>& window) {
    double result = window.empty() ? 0.0 : double(window.front().targetBps);
    for (const Sample& s : window) result = std::min(result, double(s.targetBps));
    return result;
}

double MaxQueueDelay(const std::vector<Sample>& window) {
    double result = 0;
    for (const Sample& s : window) result = std::max(result, s.queueDelayMs);
    return result;
}

double MinQueueDelay(const std::vector<Sample>& window) {
    double result = window.empty() ? 0.0 : window.front().queueDelayMs;
    for (const Sample& s : window) result = std::min(result, s.queueDelayMs);
    return result;
}

double PercentileQueueDelay(const std::vector<Sample>& window, double p) {
    if (window.empty()) return 0.0;
    std::vector<double> delays;
    for (const Sample& s : window) delays.push_back(s.queueDelayMs);
    std::sort(delays.begin(), delays.end());
    const size_t index = std::min(delays.size() - 1, size_t(std::ceil(p * double(delays.size()))) - (p > 0 ? 1 : 0));
    return delays[index];
}

double JainFairness(const std::vector<double>& throughputs) {
    double sum = 0, squares = 0;
    for (double x : throughputs) {
        sum += x;
        squares += x * x;
    }
    return squares > 0 ? sum * sum / (double(throughputs.size()) * squares) : 1.0;
}

}  // namespace ccsim
