// Reads arbitrary bytes as a received transport feedback packet. A packet that parses is written
// again and must read back to the same base, count and packets, and a buffer one byte short of
// it is refused; one that does not parse must leave the object empty. A parsed packet is then
// matched against a sender's history of 40 packets around its base sequence: one record per
// number up to the last received one, each sent number found until reported received, and the
// bytes in flight only those above the last covered number.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ZODudu/congestionController/TransportFeedback.h"
#include "ZODudu/congestionController/TransportFeedbackAdapter.h"

using bitrate_controller::ZBTransportFeedback;

namespace {

class FixedClock : public bitrate_controller::Clock {
public:
    int64_t TimeInMilliseconds() const override { return 1000; }
    int64_t TimeInMicroseconds() const override { return 1000000; }
};

void MatchWithSentPackets(const ZBTransportFeedback& feedback) {
    constexpr int kBefore = 5;
    constexpr int kAfter = 35;  // offsets -5 .. 34 from the base were sent
    constexpr uint64_t kSize = 100;
    const FixedClock clock;
    bitrate_controller::ZBTransportFeedbackAdapter adapter(&clock);
    for (int i = -kBefore; i < kAfter; ++i) adapter.AddPacket(0, uint16_t(feedback.GetBaseSequence() + i), kSize, {});
    const auto& received = feedback.GetReceivedPackets();
    const int last = received.empty() ? -1 : int(uint16_t(received.back().sequence_number - feedback.GetBaseSequence()));
    // A second look at the same numbers finds them only while the first did not move the
    // unwrapping half a cycle on.
    const int rounds = last < 0x4000 ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        adapter.OnTransportFeedback(feedback);
        const auto records = adapter.GetTransportFeedbackVector();
        if (int(records.size()) != last + 1) std::abort();
        size_t next = 0;
        for (int i = 0; i < int(records.size()); ++i) {
            const auto& r = records[size_t(i)];
            if (r.sequence_number != uint16_t(feedback.GetBaseSequence() + i)) std::abort();
            const bool isReceived = next < received.size() && received[next].sequence_number == r.sequence_number;
            if (isReceived) ++next;
            if (!isReceived && r.arrival_time_ms != -1) std::abort();
            // Reported received in the first round: no longer filed in the second.
            const bool filed = i < kAfter && !(round == 1 && isReceived);
            if ((r.send_time_ms == 1000) != filed || (filed && r.payload_size != kSize)) std::abort();
        }
        const uint64_t above = last < 0 ? kBefore + kAfter : uint64_t(std::max(0, kAfter - 1 - last));
        if (adapter.GetOutstandingBytes() != above * kSize) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZBTransportFeedback feedback;
    if (!feedback.Parse(data, size)) {
        if (feedback.GetPacketStatusCount() != 0 || !feedback.GetReceivedPackets().empty()) std::abort();
        return 0;
    }
    if (feedback.GetPacketStatusCount() == 0 || feedback.GetReceivedPackets().size() > feedback.GetPacketStatusCount())
        std::abort();
    // Received packets are in sequence order within the reported run.
    uint32_t previous = 0;
    bool first = true;
    for (const auto& p : feedback.GetReceivedPackets()) {
        const uint32_t offset = uint16_t(p.sequence_number - feedback.GetBaseSequence());
        if (offset >= feedback.GetPacketStatusCount() || (!first && offset <= previous)) std::abort();
        previous = offset;
        first = false;
    }

    // Written at an odd position into a buffer that holds every chunk having a symbol and every
    // delta in two bytes.
    std::vector<uint8_t> out(3 + 16 + 2 * size_t{feedback.GetPacketStatusCount()} + 2 * feedback.GetReceivedPackets().size() + 8);
    size_t position = 3;
    if (!feedback.Create(out.data(), &position, out.size())) std::abort();
    if (position % 4 != 0) std::abort();
    std::vector<uint8_t> exact(out.begin() + 3, out.begin() + long(position));
    auto again = ZBTransportFeedback::ParseFrom(exact.data(), exact.size());
    if (!again || again->GetBaseSequence() != feedback.GetBaseSequence() ||
        again->GetPacketStatusCount() != feedback.GetPacketStatusCount() ||
        again->GetBaseTimeUs() != feedback.GetBaseTimeUs() ||
        again->GetFeedbackSequenceNumber() != feedback.GetFeedbackSequenceNumber() ||
        again->GetReceivedPackets() != feedback.GetReceivedPackets())
        std::abort();
    // A buffer one byte short of what was written is refused.
    size_t start = 0;
    if (again->Create(out.data(), &start, exact.size() - 1)) std::abort();
    MatchWithSentPackets(feedback);
    return 0;
}
