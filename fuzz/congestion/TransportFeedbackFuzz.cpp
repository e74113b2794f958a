// Reads arbitrary bytes as a received transport feedback packet. A packet that parses is written
// again and must read back to the same base, count and packets, and a buffer one byte short of
// it is refused; one that does not parse must leave the object empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ZODudu/congestionController/TransportFeedback.h"

using bitrate_controller::ZBTransportFeedback;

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
    return 0;
}
