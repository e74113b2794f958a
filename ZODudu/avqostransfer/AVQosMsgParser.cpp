#include "ZODudu/avqostransfer/AVQosMsgParser.h"

#include <algorithm>
#include <cstring>

#include "ZODudu/avqostransfer/ModuleLog.h"
#include "ZODudu/avqostransfer/TlvPacket.h"

namespace avqos_transfer {

namespace {

enum : uint8_t { kKindDataUnit = 1, kKindState = 2, kKindExtended = 3, kKindPadding = 4 };
enum : uint8_t {
    kExSvcDecode = 0,
    kExVideoWnd = 1,
    kExNack = 2,
    kExRtt = 3,
    kExCfg = 4,
    kExFeedback = 6,
    kExKeyframe = 7,
    kExEncoderInfo = 8,
    kExDelay = 9,
};
enum : uint8_t { kTagHops = 16, kTagRevTimestamp = 17, kTagRevValue = 18, kTagRtts = 19, kTagId = 20, kTagRevFlag = 21 };

constexpr uint32_t kDataUnitHeader = 4;
constexpr uint32_t kExHeader = 3;
constexpr uint32_t kStateMin = 14, kStateWithRtt = 18, kStateFull = 22;
constexpr uint32_t kNackItemSize = 4;
constexpr uint32_t kMaxNackItems = 255;  // the count is one byte

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

// The 3-byte header of an extended message.
void PutExHeader(uint8_t* p, uint8_t subType, uint32_t total) {
    p[0] = uint8_t(subType << 4 | kKindExtended);
    PutU16(p + 1, total);
}

bool WindowSideOk(uint16_t side) {
    return side >= CAVQosMsgParser::kMinWindowSide && side <= CAVQosMsgParser::kMaxWindowSide;
}

}  // namespace

bool CAVQosMsgParser::Init(IAVQosMsgProcessor* processor) {
    if (processor == nullptr) return false;
    m_processor = processor;
    return true;
}

bool CAVQosMsgParser::SendQos(const uint8_t* data, uint32_t length, const char* cid, const char* sid) {
    IAVQosMsgCallback* callback = m_callback.load();
    if (callback == nullptr) return false;
    callback->OnQosData(data, length, cid, sid);
    return true;
}

bool CAVQosMsgParser::SendExMessage(uint8_t subType, const void* body, uint32_t length, const char* cid,
                                    const char* sid) {
    uint8_t msg[kExHeader + kMaxFeedbackBytes];  // the longest body of a fixed buffer
    PutExHeader(msg, subType, length + kExHeader);
    std::memcpy(msg + kExHeader, body, length);
    return SendQos(msg, length + kExHeader, cid, sid);
}

// ---- writers ----

bool CAVQosMsgParser::WriteDataUnit(uint8_t mediaType, uint32_t k, uint32_t r, uint16_t sequence,
                                    const uint8_t* frames, uint32_t frameCount, uint32_t frameLength,
                                    const char* cid, const char* sid) {
    const uint64_t bytes = uint64_t{frameCount} * frameLength;
    if (bytes >= kMaxDataUnitBytes) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteDataUnit frames too big,\t\t\t   frames[%dx%d] = %d.\n", int(frameCount),
                  int(frameLength), int(std::min<uint64_t>(bytes, INT32_MAX)));
        return false;
    }
    // The count has four bits: a 16th frame would read as another count at the peer.
    if (frameCount > kMaxDataUnitFrames || frameCount == 0 || bytes == 0 || frames == nullptr) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteDataUnit frames too big,frames = %d.\n", int(frameCount));
        return false;
    }
    IAVQosMsgCallback* callback = m_callback.load();
    if (callback == nullptr) return false;
    const auto nibble = [](uint32_t v) { return uint8_t(v <= 1 ? 0 : std::min<uint32_t>(v, 16) - 1); };
    uint8_t unit[kDataUnitHeader + kMaxDataUnitBytes];
    unit[0] = uint8_t(frameCount << 4 | kKindDataUnit);
    unit[1] = uint8_t(nibble(k) | nibble(r) << 4);
    PutU16(unit + 2, sequence);
    std::memcpy(unit + kDataUnitHeader, frames, bytes);
    callback->OnDataUnit(mediaType, unit, uint32_t(bytes) + kDataUnitHeader, cid, sid);
    return true;
}

bool CAVQosMsgParser::WriteState(const AVQosState& state, uint16_t sequence, const char* cid, const char* sid,
                                 uint8_t flags) {
    uint8_t report[kStateFull] = {};
    report[0] = uint8_t((flags & 0xF) << 4 | kKindState);
    report[1] = uint8_t(state.dwLossRate);
    report[2] = uint8_t(state.dwMaxLostRun);
    report[3] = uint8_t(state.dwFecLossRate);
    report[4] = uint8_t(state.dwBackOvr);
    report[5] = uint8_t(state.dwBackLossRate);
    report[6] = uint8_t(state.dwBackMaxLostRun);
    report[7] = uint8_t(state.dwBackFecLossRate);
    PutU16(report + 8, state.dwBackCount);
    PutU16(report + 10, state.dwBitrate);
    PutU16(report + 12, sequence);
    PutU32(report + 14, state.dwRtt);
    PutU16(report + 18, state.dwBackBandwidth);
    PutU16(report + 20, state.dwRemb);
    const uint32_t length = (flags & 2) ? kStateFull : (flags & 1) ? kStateWithRtt : kStateMin;
    return SendQos(report, length, cid, sid);
}

bool CAVQosMsgParser::WriteVideoWndWidth(uint16_t width, uint16_t height, const char* cid, const char* sid) {
    uint8_t body[4];
    PutU16(body, width);
    PutU16(body + 2, height);
    return SendExMessage(kExVideoWnd, body, sizeof body, cid, sid);
}

bool CAVQosMsgParser::WriteNackRequest(const NACK_MESSAGE* items, uint32_t count, const char* cid, const char* sid) {
    const uint64_t bytes = uint64_t{count} * kNackItemSize;
    if (items == nullptr || bytes >= kMaxNackBytes || count > kMaxNackItems) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteNackRequest failed, uiDataLen = %d. pbInNackMessage = %p\n",
                  int(std::min<uint64_t>(bytes, INT32_MAX)), static_cast<const void*>(items));
        return false;
    }
    uint8_t msg[kExHeader + 1 + kMaxNackItems * kNackItemSize];
    const uint32_t total = uint32_t(bytes) + 4;
    PutExHeader(msg, kExNack, total);
    msg[3] = uint8_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        PutU16(msg + 4 + i * kNackItemSize, items[i].seqnum);
        PutU16(msg + 6 + i * kNackItemSize, items[i].mask);
    }
    return SendQos(msg, total, cid, sid);
}

bool CAVQosMsgParser::WriteRttMsg(const AVQosRttMsg* rtt, const char* cid, const char* sid) {
    if (rtt == nullptr) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteRttMsg failed,pbInRttMessage = %p\n", static_cast<const void*>(rtt));
        return false;
    }
    return SendExMessage(kExRtt, rtt, sizeof *rtt, cid, sid);
}

bool CAVQosMsgParser::WriteKeyframeRequest(const AVQosKeyframeMsg* keyframe, const char* cid, const char* sid) {
    if (keyframe == nullptr) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteKeyframeRequest failed,pbInRttMessage = %p\n",
                  static_cast<const void*>(keyframe));
        return false;
    }
    return SendExMessage(kExKeyframe, keyframe, sizeof *keyframe, cid, sid);
}

bool CAVQosMsgParser::WriteCfgMsg(const AVQosCfgMsg* cfg, const char* cid, const char* sid) {
    if (cfg == nullptr) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteCfgMsg failed,pbInRttMessage = %p\n", static_cast<const void*>(cfg));
        return false;
    }
    return SendExMessage(kExCfg, cfg, sizeof *cfg, cid, sid);
}

bool CAVQosMsgParser::WriteDelayMsg(const AVQosDelayMsg& delay, const char* cid, const char* sid) {
    std::vector<uint8_t> rtts(delay.rtts.size() * 2);
    for (size_t i = 0; i < delay.rtts.size(); ++i) PutU16(rtts.data() + 2 * i, delay.rtts[i]);
    CTlvPacket packet;
    if (!packet.PutZbUint8(kTagHops, delay.hopCount) || !packet.PutZbUint8(kTagRevFlag, delay.reverseFlag) ||
        !packet.PutZbUint16(kTagRevTimestamp, delay.reverseTimestamp) ||
        !packet.PutZbUint16(kTagRevValue, delay.reverseValue) ||
        !packet.PutBytes(kTagRtts, rtts.data(), uint32_t(rtts.size()), true) ||
        !packet.PutString(kTagId, delay.identifier.c_str()) || !packet.Serialize() ||
        packet.GetSerializedLength() > 0xFFFFu - kExHeader)
        return false;
    const uint32_t total = packet.GetSerializedLength() + kExHeader;
    std::vector<uint8_t> msg(total);
    PutExHeader(msg.data(), kExDelay, total);
    std::memcpy(msg.data() + kExHeader, packet.GetSerializedBuffer(), packet.GetSerializedLength());
    return SendQos(msg.data(), total, cid, sid);
}

bool CAVQosMsgParser::WriteTransportFeedback(const uint8_t* data, uint32_t length, const char* cid, const char* sid) {
    if (data == nullptr || length >= kMaxFeedbackBytes) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteTransportFeedback failed, dwLen = %d. pbFeedback = %p\n",
                  int(std::min<uint32_t>(length, INT32_MAX)), static_cast<const void*>(data));
        return false;
    }
    return SendExMessage(kExFeedback, data, length, cid, sid);
}

bool CAVQosMsgParser::WriteEncoderInfoMsg(const AVQosEncoderInfoMsg* info, const char* cid, const char* sid) {
    if (info == nullptr) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteCfgMsg failed,pbInRttMessage is NULL.\n");
        return false;
    }
    return SendExMessage(kExEncoderInfo, info, sizeof *info, cid, sid);
}

bool CAVQosMsgParser::WriteSupportSvcDecodeMsg(const uint8_t* flag, const char* cid, const char* sid) {
    if (flag == nullptr) {
        AVQOS_LOG("ERR:CAVQosMsgParser::WriteSupportSvcDecodeMsg failed,pbInRttMessage is NULL.\n");
        return false;
    }
    return SendExMessage(kExSvcDecode, flag, 1, cid, sid);
}

// ---- readers ----

bool CAVQosMsgParser::Parse(uint8_t* data, uint32_t length, const char* cid, const char* sid) {
    if (data == nullptr || length == 0 || m_processor == nullptr) {
        AVQOS_LOG("ERR:CAVQosMsgParser::Parse Args[%p %d %p] Error.\n", static_cast<void*>(data),
                  int(std::min<uint32_t>(length, INT32_MAX)), static_cast<void*>(m_processor));
        return false;
    }
    const uint8_t kind = data[0] & 0xF;
    const auto tooShort = [&] {
        AVQOS_LOG("ERR:CAVQosMsgParser::Parse type[%d] data len[%d] err.\n", int(kind),
                  int(std::min<uint32_t>(length, INT32_MAX)));
        return true;
    };
    switch (kind) {
    case kKindDataUnit: {
        if (length < kDataUnitHeader + 1) return tooShort();
        const uint32_t n = data[0] >> 4;
        if (n == 0) return true;
        m_processor->OnDataUnit(uint8_t((data[1] & 0xF) + 1), uint8_t((data[1] >> 4) + 1), GetU16(data + 2),
                                data + kDataUnitHeader, n, (length - kDataUnitHeader) / n, cid, sid);
        return true;
    }
    case kKindState: {
        if (length < kStateMin) return tooShort();
        const uint8_t flags = data[0] >> 4;
        AVQosState state;
        state.dwLossRate = data[1];
        state.dwMaxLostRun = data[2];
        state.dwFecLossRate = data[3];
        state.dwBackOvr = data[4];
        state.dwBackLossRate = data[5];
        state.dwBackMaxLostRun = data[6];
        state.dwBackFecLossRate = data[7];
        state.dwBackCount = GetU16(data + 8);
        state.dwBitrate = GetU16(data + 10);
        // A field the report is too short for reads as absent.
        state.dwRtt = (flags & 1) && length >= kStateWithRtt ? GetU32(data + 14) : 0;
        const bool bandwidths = (flags & 2) && length >= kStateFull;
        state.dwBackBandwidth = bandwidths ? GetU16(data + 18) : kQosNoBandwidth;
        state.dwRemb = bandwidths ? GetU16(data + 20) : kQosNoBandwidth;
        m_processor->OnState(state, GetU16(data + 12), cid, sid, flags);
        return true;
    }
    case kKindExtended:
        if (length < kExHeader) return tooShort();
        ParseExData(data, length, cid, sid);
        return true;
    case kKindPadding:
        if (length >= 3) m_processor->OnPaddingData(GetU16(data + 1), length - 3, cid, sid);
        return true;
    default:
        tooShort();
        return false;
    }
}

void CAVQosMsgParser::ParseExData(uint8_t* data, uint32_t length, const char* cid, const char* sid) {
    if (data == nullptr || m_processor == nullptr || length < kExHeader || GetU16(data + 1) != length) return;
    uint8_t* body = data + kExHeader;
    const uint32_t bodyLength = length - kExHeader;
    switch (data[0] >> 4) {
    case kExSvcDecode:
        if (length >= 4) m_processor->OnSvcDecodeAbility(body[0], cid, sid);
        break;
    case kExVideoWnd: {
        if (length < 7) break;
        const uint16_t width = GetU16(body), height = GetU16(body + 2);
        if ((width == 0 && height == 0) || (WindowSideOk(width) && WindowSideOk(height)))
            m_processor->OnVideoWndWidth(width, height, cid, sid);
        break;
    }
    case kExNack: {
        if (length < 4) break;
        const uint32_t count = body[0];
        if (length - 4 != count * kNackItemSize) break;
        NACK_MESSAGE items[kMaxNackItems];
        for (uint32_t i = 0; i < count; ++i) {
            items[i].seqnum = GetU16(body + 1 + i * kNackItemSize);
            items[i].mask = GetU16(body + 3 + i * kNackItemSize);
        }
        m_processor->OnNACK(items, count, cid, sid);
        break;
    }
    case kExRtt:
        if (length == kExHeader + sizeof(AVQosRttMsg)) m_processor->OnRttMsg(reinterpret_cast<AVQosRttMsg*>(body), cid, sid);
        break;
    case kExCfg:
        if (length == kExHeader + sizeof(AVQosCfgMsg))
            m_processor->OnCfgMsg(reinterpret_cast<const AVQosCfgMsg*>(body), cid, sid);
        break;
    case kExFeedback:
        if (length >= 4) m_processor->OnTransportFeedback(body, bodyLength, cid, sid);
        break;
    case kExKeyframe:
        if (length == kExHeader + sizeof(AVQosKeyframeMsg))
            m_processor->OnKeyframeMsg(reinterpret_cast<AVQosKeyframeMsg*>(body), cid, sid);
        break;
    case kExEncoderInfo:
        if (length >= kExHeader + sizeof(AVQosEncoderInfoMsg))
            m_processor->OnEncoderInfoMsg(reinterpret_cast<const AVQosEncoderInfoMsg*>(body), cid, sid);
        break;
    case kExDelay:
        ParseDelay(body, bodyLength, cid, sid);
        break;
    default:
        break;
    }
}

void CAVQosMsgParser::ParseDelay(const uint8_t* body, uint32_t length, const char* cid, const char* sid) {
    CTlvPacket packet;
    if (!packet.Parse(body, length)) return;
    AVQosDelayMsg delay;
    packet.GetZbUint8(kTagHops, delay.hopCount);
    packet.GetZbUint8(kTagRevFlag, delay.reverseFlag);
    packet.GetZbUint16(kTagRevTimestamp, delay.reverseTimestamp);
    packet.GetZbUint16(kTagRevValue, delay.reverseValue);
    packet.GetString(kTagId, delay.identifier);
    const uint8_t* rtts = nullptr;
    uint32_t rttBytes = 0;
    if (packet.GetBytesPtr(kTagRtts, rtts, rttBytes)) {
        delay.rtts.resize(rttBytes / 2);
        for (size_t i = 0; i < delay.rtts.size(); ++i) delay.rtts[i] = GetU16(rtts + 2 * i);
    }
    m_processor->OnDelayMsg(delay, cid, sid);
}

}  // namespace avqos_transfer
