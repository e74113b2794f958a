// Test support for the QoS clients: a message callback that records what a client sends, decoded
// by a parser of its own, and a maker of data units as a sending side builds them.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/avqostransfer/WFecEncoder.h"

namespace qostest {

using namespace avqos_transfer;

// One decoded message.
struct Msg {
    enum Kind { DataUnit, Padding, State, Wnd, Nack, Rtt, Cfg, Delay, Feedback, EncInfo, Svc, Keyframe };
    explicit Msg(Kind k) : kind(k) {}
    Kind kind;
    AVQosState state{};
    uint16_t sequence = 0;
    uint8_t flags = 0;
    uint8_t k = 0, r = 0;
    std::vector<uint8_t> frames;  // data unit frames, back to back
    uint32_t frameLength = 0, frameCount = 0;
    std::vector<NACK_MESSAGE> nacks;
    uint8_t recordType = 0;  // RTT and key-frame records
    uint32_t recordTime = 0;
    std::vector<uint8_t> bytes;  // feedback body
    uint8_t svc = 0;
    AVQosDelayMsg delay;
    uint16_t width = 0, height = 0;
};

class Recorder : public IAVQosMsgCallback, public IAVQosMsgProcessor {
public:
    Recorder() { m_parser.Init(this); }

    void OnQosData(const uint8_t* data, uint32_t length, const char*, const char*) override { Take(data, length, false); }
    void OnDataUnit(uint8_t, const uint8_t* data, uint32_t length, const char*, const char*) override {
        Take(data, length, true);
    }
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                     uint8_t) override {}

    std::vector<Msg> All() {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        return m_msgs;
    }
    std::vector<Msg> Of(Msg::Kind kind) {
        std::vector<Msg> out;
        for (const Msg& m : All())
            if (m.kind == kind) out.push_back(m);
        return out;
    }
    size_t Count(Msg::Kind kind) { return Of(kind).size(); }
    void Clear() {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        m_msgs.clear();
        m_raw.clear();
        m_rawUnit.clear();
    }
    // The raw bytes of every message, in order, and whether each was a data unit.
    std::vector<std::vector<uint8_t>> Raw() {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        return m_raw;
    }
    std::vector<bool> RawIsUnit() {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        return m_rawUnit;
    }

    // IAVQosMsgProcessor
    void OnDataUnit(uint8_t k, uint8_t r, uint16_t sequence, const uint8_t* frames, uint32_t frameCount,
                    uint32_t frameLength, const char*, const char*) override {
        Msg m{Msg::DataUnit};
        m.k = k, m.r = r, m.sequence = sequence, m.frameCount = frameCount, m.frameLength = frameLength;
        m.frames.assign(frames, frames + size_t(frameCount) * frameLength);
        Add(m);
    }
    void OnPaddingData(uint16_t sequence, uint32_t, const char*, const char*) override {
        Msg m{Msg::Padding};
        m.sequence = sequence;
        Add(m);
    }
    void OnState(const AVQosState& state, uint16_t sequence, const char*, const char*, uint8_t flags) override {
        Msg m{Msg::State};
        m.state = state, m.sequence = sequence, m.flags = flags;
        Add(m);
    }
    void OnVideoWndWidth(uint16_t w, uint16_t h, const char*, const char*) override {
        Msg m{Msg::Wnd};
        m.width = w, m.height = h;
        Add(m);
    }
    void OnNACK(const NACK_MESSAGE* items, uint32_t count, const char*, const char*) override {
        Msg m{Msg::Nack};
        m.nacks.assign(items, items + count);
        Add(m);
    }
    void OnRttMsg(AVQosRttMsg* rtt, const char*, const char*) override {
        Msg m{Msg::Rtt};
        m.recordType = rtt->type, m.recordTime = rtt->time;
        Add(m);
    }
    void OnCfgMsg(const AVQosCfgMsg*, const char*, const char*) override { Add(Msg{Msg::Cfg}); }
    void OnDelayMsg(const AVQosDelayMsg& delay, const char*, const char*) override {
        Msg m{Msg::Delay};
        m.delay = delay;
        Add(m);
    }
    void OnTransportFeedback(const uint8_t* data, uint32_t length, const char*, const char*) override {
        Msg m{Msg::Feedback};
        m.bytes.assign(data, data + length);
        Add(m);
    }
    void OnEncoderInfoMsg(const AVQosEncoderInfoMsg*, const char*, const char*) override { Add(Msg{Msg::EncInfo}); }
    void OnSvcDecodeAbility(uint8_t flag, const char*, const char*) override {
        Msg m{Msg::Svc};
        m.svc = flag;
        Add(m);
    }
    void OnKeyframeMsg(AVQosKeyframeMsg* keyframe, const char*, const char*) override {
        Msg m{Msg::Keyframe};
        m.recordType = keyframe->type, m.recordTime = keyframe->time;
        Add(m);
    }

private:
    void Take(const uint8_t* data, uint32_t length, bool unit) {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        m_raw.emplace_back(data, data + length);
        m_rawUnit.push_back(unit);
        std::vector<uint8_t> copy(data, data + length);
        m_parser.Parse(copy.data(), length, "", "");
    }
    void Add(const Msg& m) {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        m_msgs.push_back(m);
    }

    std::recursive_mutex m_mutex;
    CAVQosMsgParser m_parser;
    std::vector<Msg> m_msgs;
    std::vector<std::vector<uint8_t>> m_raw;
    std::vector<bool> m_rawUnit;
};

// Writes QoS messages as the other side would: data units of FEC packets from an encoder of its
// own, and any other message through a parser.
class Peer : public IAVQosMsgCallback {
public:
    Peer(uint8_t mediaType, int k, int r, int frameLen) : m_mediaType(mediaType) {
        m_parser.SetCallback(this);
        m_encoder.AdjustFECParam(k, r, frameLen, k);
        m_out.resize(size_t(2) * (frameLen + 2));
    }
    CAVQosMsgParser& Parser() { return m_parser; }
    WFecEncoder& Encoder() { return m_encoder; }

    // The data units of one payload (a repair packet of the group before may come first).
    std::vector<std::vector<uint8_t>> Units(const uint8_t* payload, int length) {
        int count = 0, lengths[2] = {};
        m_encoder.Encode(payload, length, m_out.data(), &count, lengths);
        std::vector<std::vector<uint8_t>> units;
        const uint8_t* p = m_out.data();
        for (int i = 0; i < count; ++i) {
            m_last.clear();
            m_parser.WriteDataUnit(m_mediaType, uint32_t(m_encoder.K()), uint32_t(m_encoder.N() - m_encoder.K()),
                                   m_seq++, p, 1, uint32_t(lengths[i]), "", "");
            units.push_back(m_last);
            p += lengths[i];
        }
        return units;
    }
    // One QoS message as bytes.
    template <typename F>
    std::vector<uint8_t> Message(F write) {
        m_last.clear();
        write(m_parser);
        return m_last;
    }
    uint16_t NextSequence() const { return m_seq; }
    void SkipSequence(uint16_t n) { m_seq = uint16_t(m_seq + n); }

    void OnQosData(const uint8_t* data, uint32_t length, const char*, const char*) override {
        m_last.assign(data, data + length);
    }
    void OnDataUnit(uint8_t, const uint8_t* data, uint32_t length, const char*, const char*) override {
        m_last.assign(data, data + length);
    }
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                     uint8_t) override {}

private:
    uint8_t m_mediaType;
    CAVQosMsgParser m_parser;
    WFecEncoder m_encoder;
    std::vector<uint8_t> m_out;
    std::vector<uint8_t> m_last;
    uint16_t m_seq = 0;
};

}  // namespace qostest
