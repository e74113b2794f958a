// The QoS messages between a QoS client and the media server, written and read. Every multi-byte
// integer is little-endian, except inside the delay message, whose body is a TLV packet
// (TlvPacket.h, big-endian). The low nibble of byte 0 is the kind:
//
//   1 data unit        high nibble: frame count n (1..15); byte 1: k-1 | (r-1) << 4 (0 and 1 both
//                      write 0); bytes 2-3 sequence; then n frames of equal length L (FEC packets)
//   2 state report     high nibble: flags (bit 0 RTT present, bit 1 bandwidths present);
//                      bytes 1-7 loss rate, max lost run, FEC loss rate, bovr, back loss rate,
//                      back max lost run, back FEC loss rate; 8-9 back count; 10-11 bit rate;
//                      12-13 report sequence; 14-17 RTT (bit 0); 18-19 back bandwidth and 20-21
//                      REMB (bit 1). 14, 18 or 22 bytes.
//   3 extended         high nibble: sub-type; bytes 1-2 the total length (all bytes, header
//                      included); body at 3. Sub-types: 0 SVC decode ability (1 byte), 1 video
//                      window (width, height u16), 2 NACK (byte 3 count c, c 4-byte items),
//                      3 RTT probe (5-byte record), 4 configuration (8 bytes), 6 transport
//                      feedback (its packet), 7 key-frame request (5-byte record), 8 encoder
//                      information (50 bytes), 9 delay (TLV packet); 5 and 10..15 are ignored.
//   4 padding          bytes 1-2 sequence, then any bytes
//
// Data units travel as AV data, every other message as QoS data.
//
// The parser has no lock and no state but its two pointers; callbacks are made synchronously
// from inside the write and parse calls, on the caller's thread.
#pragma once

#include <bit>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ZODudu/avqostransfer/AVQosState.h"
#include "ZODudu/avqostransfer/WFecFrame.h"

namespace avqos_transfer {

static_assert(std::endian::native == std::endian::little, "QoS records are read in place as little-endian");

#pragma pack(push, 1)
// RTT probe: kind 2 probe, 3 echo; the prober's millisecond clock.
struct AVQosRttMsg {
    uint8_t type;
    uint32_t time;
};
// Key-frame request: kind 0 request, 1 echo; the requester's millisecond clock.
struct AVQosKeyframeMsg {
    uint8_t type;
    uint32_t time;
};
// The automatic adjustment thresholds of the stream's media type.
struct AVQosCfgMsg {
    uint8_t goodFecPlr;
    uint8_t goodPlr;
    uint8_t goodBovr;
    uint8_t goodBfecPlr;
    uint8_t goodBplr;
    uint8_t goodCount;
    uint8_t badBovr;
    uint8_t badCount;
};
// Layer word: bits 4-6 temporal layers, 7-9 spatial layers, 10-13 a further encoder value; then
// one width, height and cumulative bit rate (kbit/s) per spatial level.
struct AVQosEncoderInfoMsg {
    uint16_t layers;
    uint16_t widths[8];
    uint16_t heights[8];
    uint16_t bitrates[8];
};
#pragma pack(pop)
static_assert(sizeof(AVQosRttMsg) == 5 && sizeof(AVQosKeyframeMsg) == 5 && sizeof(AVQosCfgMsg) == 8 &&
              sizeof(AVQosEncoderInfoMsg) == 50);

// The delay message, decoded. TLV tags: 16 hop count, 17 reverse timestamp, 18 reverse value,
// 19 RTT list (2 bytes little-endian each), 20 identifier, 21 reverse flag.
struct AVQosDelayMsg {
    uint8_t hopCount = 0;
    uint16_t reverseTimestamp = 0;
    uint16_t reverseValue = 0;
    std::vector<uint16_t> rtts;
    std::string identifier;
    uint8_t reverseFlag = 0;
};

// Where outgoing messages go (the stream's owner).
class IAVQosMsgCallback {
public:
    virtual ~IAVQosMsgCallback() = default;
    virtual void OnQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) = 0;
    virtual void OnDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char* cid,
                            const char* sid) = 0;
    virtual void OnP2pRttMsg(const char* owner, uint32_t delayMs, uint16_t reverseValue, uint8_t hopCount,
                             const std::vector<uint16_t>& rtts, const char* identifier, uint8_t reverseFlag) = 0;
};

// Where incoming messages go (the embedding QoS client). Record pointers point into the received
// bytes (the NACK items are an aligned copy, the delay record a decoded one) and are valid for the
// call; a handler may change an RTT or key-frame record in place, to echo it.
class IAVQosMsgProcessor {
public:
    virtual ~IAVQosMsgProcessor() = default;
    virtual void OnDataUnit(uint8_t k, uint8_t r, uint16_t sequence, const uint8_t* frames, uint32_t frameCount,
                            uint32_t frameLength, const char* cid, const char* sid) = 0;
    virtual void OnPaddingData(uint16_t sequence, uint32_t length, const char* cid, const char* sid) = 0;
    virtual void OnState(const AVQosState& state, uint16_t sequence, const char* cid, const char* sid,
                         uint8_t flags) = 0;
    virtual void OnVideoWndWidth(uint16_t width, uint16_t height, const char* cid, const char* sid) = 0;
    virtual void OnNACK(const NACK_MESSAGE* items, uint32_t count, const char* cid, const char* sid) = 0;
    virtual void OnRttMsg(AVQosRttMsg* rtt, const char* cid, const char* sid) = 0;
    virtual void OnCfgMsg(const AVQosCfgMsg* cfg, const char* cid, const char* sid) = 0;
    virtual void OnDelayMsg(const AVQosDelayMsg& delay, const char* cid, const char* sid) = 0;
    virtual void OnTransportFeedback(const uint8_t* data, uint32_t length, const char* cid, const char* sid) = 0;
    virtual void OnEncoderInfoMsg(const AVQosEncoderInfoMsg* info, const char* cid, const char* sid) = 0;
    virtual void OnSvcDecodeAbility(uint8_t flag, const char* cid, const char* sid) = 0;
    virtual void OnKeyframeMsg(AVQosKeyframeMsg* keyframe, const char* cid, const char* sid) = 0;
};

class CAVQosMsgParser {
public:
    static constexpr uint32_t kMaxDataUnitFrames = 15;
    static constexpr uint32_t kMaxDataUnitBytes = 1400;      // frames of one unit stay below it
    static constexpr uint32_t kMaxNackBytes = 1400;          // NACK items of one message stay below it
    static constexpr uint32_t kMaxFeedbackBytes = 1397;      // feedback bodies stay below it
    static constexpr uint16_t kMinWindowSide = 60;
    static constexpr uint16_t kMaxWindowSide = 7680;

    CAVQosMsgParser() = default;
    virtual ~CAVQosMsgParser() = default;
    CAVQosMsgParser(const CAVQosMsgParser&) = delete;
    CAVQosMsgParser& operator=(const CAVQosMsgParser&) = delete;

    // False for a null processor.
    bool Init(IAVQosMsgProcessor* processor);
    void Release() {}
    void SetCallback(IAVQosMsgCallback* callback) { m_callback = callback; }

    // Writers: each builds its message and hands it to the callback; true when it was handed
    // out. Refused (logged, nothing sent): a data unit of more than 15 frames, none, or of 1400
    // bytes or more; a NACK list that is null, of more than 255 items or of 1400 bytes or more; a
    // feedback body that is null or of 1397 bytes or more; a null record. Nothing is sent
    // without a callback.
    bool WriteDataUnit(uint8_t mediaType, uint32_t k, uint32_t r, uint16_t sequence, const uint8_t* frames,
                       uint32_t frameCount, uint32_t frameLength, const char* cid, const char* sid);
    bool WriteState(const AVQosState& state, uint16_t sequence, const char* cid, const char* sid, uint8_t flags);
    bool WriteVideoWndWidth(uint16_t width, uint16_t height, const char* cid, const char* sid);
    bool WriteNackRequest(const NACK_MESSAGE* items, uint32_t count, const char* cid, const char* sid);
    bool WriteRttMsg(const AVQosRttMsg* rtt, const char* cid, const char* sid);
    bool WriteKeyframeRequest(const AVQosKeyframeMsg* keyframe, const char* cid, const char* sid);
    bool WriteCfgMsg(const AVQosCfgMsg* cfg, const char* cid, const char* sid);
    // False also when the message would pass 65535 bytes (a very long identifier).
    bool WriteDelayMsg(const AVQosDelayMsg& delay, const char* cid, const char* sid);
    bool WriteTransportFeedback(const uint8_t* data, uint32_t length, const char* cid, const char* sid);
    bool WriteEncoderInfoMsg(const AVQosEncoderInfoMsg* info, const char* cid, const char* sid);
    bool WriteSupportSvcDecodeMsg(const uint8_t* flag, const char* cid, const char* sid);

    // Reads one received message and calls the processor. True when its kind (1 to 4) was valid,
    // whether it was passed on or dropped (too short, failing a check); false, with a log line,
    // for null data, length 0, no processor or an invalid kind.
    bool Parse(uint8_t* data, uint32_t length, const char* cid, const char* sid);
    // The extended half of Parse: drops a message whose total length is not length, that fails
    // its sub-type's checks or has a sub-type without a message.
    void ParseExData(uint8_t* data, uint32_t length, const char* cid, const char* sid);

private:
    bool SendQos(const uint8_t* data, uint32_t length, const char* cid, const char* sid);
    // An extended message of a body below kMaxFeedbackBytes.
    bool SendExMessage(uint8_t subType, const void* body, uint32_t length, const char* cid, const char* sid);
    void ParseDelay(const uint8_t* body, uint32_t length, const char* cid, const char* sid);

    IAVQosMsgProcessor* m_processor = nullptr;
    // Set by the owner's thread while a timer thread may be writing messages.
    std::atomic<IAVQosMsgCallback*> m_callback{nullptr};
};

}  // namespace avqos_transfer
