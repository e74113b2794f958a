// Reads arbitrary bytes as a received QoS message. The processor reads every byte it is given
// (so that the address sanitizer sees a pointer past the message), checks that pointers lie in the
// message, and writes what it got back through the writers (all but data units, padding and state
// reports), which must parse to the same call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZODudu/avqostransfer/AVQosMsgParser.h"

using namespace avqos_transfer;

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;
void Inside(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    if (b < g_begin || b + n > g_end) std::abort();
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < n; ++i) sink = sink ^ b[i];
}

// Collects what it is handed as text, to compare a message with its rewrite.
class Recorder : public IAVQosMsgProcessor {
public:
    std::string last;
    bool checkInside = true;
    CAVQosMsgParser* writer = nullptr;  // set: writes back what it is handed
    void OnDataUnit(uint8_t k, uint8_t r, uint16_t, const uint8_t* frames, uint32_t n, uint32_t len, const char*,
                    const char*) override {
        if (k < 1 || k > 16 || r < 1 || r > 16 || n < 1 || n > 15) std::abort();
        if (checkInside) Inside(frames, size_t(n) * len);
        last = "unit";
    }
    void OnPaddingData(uint16_t sequence, uint32_t length, const char*, const char*) override {
        if (g_begin + 3 + length != g_end && checkInside) std::abort();
        last = "pad" + std::to_string(sequence);
    }
    void OnState(const AVQosState& s, uint16_t sequence, const char*, const char*, uint8_t flags) override {
        last = "state" + std::to_string(sequence) + "," + std::to_string(s.dwRtt) + "," + std::to_string(s.dwRemb) + "," +
               std::to_string(s.dwBackBandwidth) + "," + std::to_string(s.dwBitrate) + "," + std::to_string(flags);
    }
    void OnVideoWndWidth(uint16_t w, uint16_t h, const char*, const char*) override {
        last = "wnd" + std::to_string(w) + "x" + std::to_string(h);
        if (writer) writer->WriteVideoWndWidth(w, h, "c", "s");
    }
    void OnNACK(const NACK_MESSAGE* items, uint32_t count, const char*, const char*) override {
        last = "nack";
        for (uint32_t i = 0; i < count; ++i) last += "," + std::to_string(items[i].seqnum) + "/" + std::to_string(items[i].mask);
        if (writer && !writer->WriteNackRequest(items, count, "c", "s") && count < 255) std::abort();
    }
    void OnRttMsg(AVQosRttMsg* rtt, const char*, const char*) override {
        if (checkInside) Inside(rtt, sizeof *rtt);
        last = "rtt" + std::to_string(rtt->type) + "," + std::to_string(rtt->time);
        if (writer) writer->WriteRttMsg(rtt, "c", "s");
    }
    void OnCfgMsg(const AVQosCfgMsg* cfg, const char*, const char*) override {
        if (checkInside) Inside(cfg, sizeof *cfg);
        last = "cfg" + std::string(reinterpret_cast<const char*>(cfg), sizeof *cfg);
        if (writer) writer->WriteCfgMsg(cfg, "c", "s");
    }
    void OnDelayMsg(const AVQosDelayMsg& d, const char*, const char*) override {
        last = "delay" + std::to_string(d.hopCount) + "," + std::to_string(d.reverseTimestamp) + "," +
               std::to_string(d.reverseValue) + "," + std::to_string(d.reverseFlag) + "," + d.identifier;
        for (uint16_t r : d.rtts) last += "," + std::to_string(r);
        if (writer) writer->WriteDelayMsg(d, "c", "s");
    }
    void OnTransportFeedback(const uint8_t* data, uint32_t length, const char*, const char*) override {
        if (checkInside) Inside(data, length);
        last = "fb" + std::string(reinterpret_cast<const char*>(data), length);
        if (writer) writer->WriteTransportFeedback(data, length, "c", "s");
    }
    void OnEncoderInfoMsg(const AVQosEncoderInfoMsg* info, const char*, const char*) override {
        if (checkInside) Inside(info, sizeof *info);
        last = "enc" + std::string(reinterpret_cast<const char*>(info), sizeof *info);
        if (writer) writer->WriteEncoderInfoMsg(info, "c", "s");
    }
    void OnSvcDecodeAbility(uint8_t flag, const char*, const char*) override {
        last = "svc" + std::to_string(flag);
        if (writer) writer->WriteSupportSvcDecodeMsg(&flag, "c", "s");
    }
    void OnKeyframeMsg(AVQosKeyframeMsg* keyframe, const char*, const char*) override {
        if (checkInside) Inside(keyframe, sizeof *keyframe);
        last = "key" + std::to_string(keyframe->type) + "," + std::to_string(keyframe->time);
        if (writer) writer->WriteKeyframeRequest(keyframe, "c", "s");
    }
};

class Keep : public IAVQosMsgCallback {
public:
    std::vector<uint8_t> bytes;
    void OnQosData(const uint8_t* data, uint32_t length, const char*, const char*) override { bytes.assign(data, data + length); }
    void OnDataUnit(uint8_t, const uint8_t* data, uint32_t length, const char*, const char*) override {
        bytes.assign(data, data + length);
    }
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*, uint8_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    // An exact-size copy: the parser takes writable bytes, and the sanitizer sees any read past it.
    std::vector<uint8_t> copy(data, data + size);
    uint8_t* bytes = size ? copy.data() : nullptr;
    g_begin = bytes;
    g_end = bytes + size;
    Recorder recorder;
    CAVQosMsgParser parser;
    parser.Init(&recorder);
    const bool ok = parser.Parse(bytes, uint32_t(size), "c", "s");
    const uint8_t kind = size ? (data[0] & 0xF) : 0;
    if (ok != (size > 0 && kind >= 1 && kind <= 4)) std::abort();
    if (recorder.last.empty() || recorder.last.rfind("unit", 0) == 0 || recorder.last.rfind("pad", 0) == 0) return 0;

    // Written again from what was read, the message reads back to the same call.
    Keep keep;
    parser.SetCallback(&keep);
    recorder.writer = &parser;
    recorder.checkInside = false;
    copy.assign(data, data + size);
    bytes = copy.data();
    parser.Parse(bytes, uint32_t(size), "c", "s");
    if (keep.bytes.empty()) return 0;  // not rewritten (state reports)
    Recorder again;
    again.checkInside = false;
    CAVQosMsgParser reader;
    reader.Init(&again);
    if (!reader.Parse(keep.bytes.data(), uint32_t(keep.bytes.size()), "c", "s") || again.last != recorder.last) std::abort();
    return 0;
}
