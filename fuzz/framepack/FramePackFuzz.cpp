// Feeds the frame unpacker packets as they could arrive from the network, and checks samples
// through the packer and the unpacker.
//
// Byte 0: bit 0 SVC mode, bit 1 the round trip. Without the round trip the rest is packets, each a
// 2-byte little-endian length and that many bytes, written to the unpacker. With it: byte 1 sets
// the frame length (9 + byte % 992), then samples, each a 2-byte length and that many bytes, packed
// (the first as a key frame) and unpacked: no packet is malformed, and without SVC every sample
// the packer took comes back whole and in order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZODudu/avqostransfer/FramePacker.h"
#include "ZODudu/avqostransfer/FrameUnPacket.h"
#include "fuzz/support/FuzzReader.h"

namespace {

using namespace avqos_transfer;
using Bytes = std::vector<uint8_t>;

struct Sink : IFramePacketCallback, IFrameUnPackCallback {
    void OnFramePacket(const uint8_t* packet, int length) override {
        if (length <= 0 || length > CFramePacker::kMaxFrameLen) std::abort();
        packets.emplace_back(packet, packet + length);
    }
    void OnSample(bool, const uint8_t* sample, int length) override {
        if (length < 0 || uint32_t(length) >= CFrameUnPacket::kMaxSampleLen) std::abort();
        samples.emplace_back(sample, sample + length);
    }
    std::vector<Bytes> packets;
    std::vector<Bytes> samples;
};

// The next piece: a 2-byte little-endian length and that many bytes (fewer at the input's end).
Bytes Piece(zmfuzz::ByteReader& in) {
    size_t n = in.Byte();
    n |= size_t(in.Byte()) << 8;
    n = std::min(n, in.size - in.pos);
    Bytes out(in.data + in.pos, in.data + in.pos + n);
    in.pos += n;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zmfuzz::ByteReader in{data, size};
    const uint8_t mode = in.Byte();
    const bool svc = mode & 1;
    Sink sink;
    CFrameUnPacket unpacker(svc);
    unpacker.SetCallback(&sink);

    if (!(mode & 2)) {
        while (in.More()) {
            // Each packet in a buffer of its own size, so a read past it is seen.
            Bytes p = Piece(in);
            unpacker.WriteFrame(p.empty() ? nullptr : p.data(), int(p.size()));
        }
        return 0;
    }

    CFramePacker packer;
    packer.SetCallback(&sink);
    if (!packer.SetFrameLen(9 + in.Byte() % 992)) std::abort();
    std::vector<Bytes> taken;
    bool first = true;
    while (in.More()) {
        Bytes s = Piece(in);
        sink.packets.clear();
        if (!packer.WriteSample(first, s.data(), int(s.size()))) continue;
        first = false;
        taken.push_back(s);
        for (const Bytes& p : sink.packets) unpacker.WriteFrame(p.data(), int(p.size()));
    }
    // The packer's packets are never malformed, in either mode.
    if (unpacker.GetErrorCount() != 0 || (!svc && sink.samples != taken)) std::abort();
    return 0;
}
