// Drives the FEC decoder with packet sequences and the erasure codec with index sets.
//
// Input, byte 0 even: a decoder session. Bytes 1-6: k, maxr, L (2 bytes), flags (bit 0 NACK on,
// bit 1 depth 2), window slots. Then operations until the input ends, each led by one byte:
//   % 5 == 0  Write: a 2-byte length, that many packet bytes, one byte of elapsed time (x4 ms)
//   % 5 == 1  CheckReNACK with the RTT in the next byte (x2 ms)
//   % 5 == 2  GetNACKMessages
//   % 5 == 3  GetQosPktLossRate
//   % 5 == 4  SetFECParam from the next four bytes (k, r, maxr, L / 8)
// Byte 0 odd: a codec decode. Bytes 1-3: k, n - k, packet size; then k signed index bytes; the
// rest fills the sources. Any k distinct indices below n must decode to the sources; any other
// set must be refused.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "ZODudu/avqostransfer/WFecCodec.h"
#include "ZODudu/avqostransfer/WFecDecoder.h"
#include "fuzz/support/FuzzReader.h"

namespace {

using namespace avqos_transfer;

using Reader = zmfuzz::ByteReader;

// A group keeps the parameters of its first packet: what is handed on fits the largest k and L
// the decoder took so far.
struct CheckingSink : IFecDecoderCallback {
    int maxK = 0, maxL = 0;
    void Took(const WFecDecoder& dec) {
        maxK = std::max(maxK, dec.K());
        maxL = std::max(maxL, dec.FrameLen());
    }
    void OnFrameCallback(const uint8_t* payload, int length, uint16_t group, uint16_t index) override {
        if (payload == nullptr || length < 0 || length > maxL || index >= maxK || group > 1023) {
            __builtin_trap();
        }
        volatile uint8_t sum = 0;
        for (int i = 0; i < length; ++i) sum = uint8_t(sum + payload[i]);  // every byte readable
    }
};

void DecoderSession(Reader& in) {
    WFecDecoder dec(1 + in.Byte() % 64);
    CheckingSink sink;
    dec.SetCallback(&sink);
    const int k = 1 + in.Byte() % 16;
    const int maxr = in.Byte() % 17;
    const int L = 1 + ((in.Byte() | (in.Byte() << 8)) % 1500);
    const uint8_t flags = in.Byte();
    if (dec.SetFECParam(k, maxr > 0 ? 1 : 0, maxr, L)) sink.Took(dec);
    dec.SetNACKParam(flags & 1, 5);
    dec.SetNACKDepth((flags & 2) ? 2 : 1);
    uint32_t now = 0xFFFFF000u;  // the clock wraps during long inputs
    std::vector<uint8_t> packet;
    uint8_t items[WFecDecoder::kMaxNackItems * WFecDecoder::kNackItemSize];
    while (in.More()) {
        switch (in.Byte() % 5) {
            case 0: {
                const size_t length = size_t(in.Byte() | (in.Byte() << 8)) % 1600;
                packet.assign(length, 0);
                for (size_t i = 0; i < length; ++i) packet[i] = in.Byte();
                dec.Write(packet.data(), int(length), now);
                now += 4u * in.Byte();
                break;
            }
            case 1: dec.CheckReNACK(2u * in.Byte(), now); break;
            case 2: {
                int count = -1;
                dec.GetNACKMessages(items, &count);
                if (count < 0 || count > WFecDecoder::kMaxNackItems) __builtin_trap();
                break;
            }
            case 3: {
                int lost, before, after;
                dec.GetQosPktLossRate(&lost, &before, &after);
                break;
            }
            default: {
                const int nk = int(in.Byte() % 20) - 1;
                const int nr = int(in.Byte() % 20) - 1;
                const int nmaxr = int(in.Byte() % 20) - 1;
                const int nl = int(in.Byte()) * 8;
                if (dec.SetFECParam(nk, nr, nmaxr, nl)) sink.Took(dec);
                break;
            }
        }
    }
}

void CodecDecode(Reader& in) {
    const int k = 1 + in.Byte() % 16;
    const int n = k + in.Byte() % 17;
    const int size = 1 + in.Byte() % 64;
    std::vector<int> indices(static_cast<size_t>(k));
    for (int& i : indices) i = int8_t(in.Byte());
    wfec_code* code = wfec_new(k, n);
    if (code == nullptr) __builtin_trap();
    std::vector<std::vector<uint8_t>> sources(static_cast<size_t>(k), std::vector<uint8_t>(static_cast<size_t>(size)));
    for (auto& s : sources)
        for (uint8_t& b : s) b = in.Byte();
    std::vector<const uint8_t*> src;
    for (auto& s : sources) src.push_back(s.data());
    std::vector<std::vector<uint8_t>> held(static_cast<size_t>(k), std::vector<uint8_t>(static_cast<size_t>(size), 0));
    std::set<int> distinct;
    bool valid = true;
    for (int i = 0; i < k; ++i) {
        const int idx = indices[size_t(i)];
        if (idx < 0 || idx >= n || !distinct.insert(idx).second) {
            valid = false;
            continue;
        }
        wfec_encode(code, src.data(), held[size_t(i)].data(), idx, size);
    }
    std::vector<uint8_t*> ptrs;
    for (auto& h : held) ptrs.push_back(h.data());
    const int rc = wfec_decode(code, ptrs.data(), indices.data(), size);
    if (rc != (valid ? 0 : 1)) __builtin_trap();
    if (rc == 0) {
        for (int i = 0; i < k; ++i) {
            if (std::memcmp(ptrs[size_t(i)], sources[size_t(i)].data(), size_t(size)) != 0) __builtin_trap();
        }
    }
    wfec_free(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    if (!in.More()) return 0;
    if (in.Byte() & 1) {
        CodecDecode(in);
    } else {
        DecoderSession(in);
    }
    return 0;
}
