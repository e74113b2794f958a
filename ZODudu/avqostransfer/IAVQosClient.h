// The outside faces of the QoS clients: what the media sender and receiver call (IAVQosClientS,
// IAVQosClientR) and what they implement to be called back (IAVQosStateCallback,
// IAVQosSampleCallback). Outgoing messages go to the IAVQosMsgCallback of AVQosMsgParser.h.
//
// Results: 0 done; kQosInvalidArg for a sample of the other media type; kQosPointer for a null
// pointer that is needed; kQosUnexpected for a call that needs SetCallback first.
#pragma once

#include <cstdint>

#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/avqostransfer/AVQosState.h"

namespace avqos_transfer {

constexpr int32_t kQosOk = 0;
constexpr int32_t kQosInvalidArg = int32_t(0x80070057);
constexpr int32_t kQosPointer = int32_t(0x80004003);
constexpr int32_t kQosUnexpected = int32_t(0x8000FFFF);

constexpr uint8_t kQosAudio = 1;
constexpr uint8_t kQosVideo = 2;

// Implemented by the media sender.
class IAVQosStateCallback {
public:
    virtual void OnQosState(const AVQosState& state, const char* cid, const char* sid) = 0;
    virtual void OnVideoWndSize(uint16_t width, uint16_t height, const char* cid, const char* sid) = 0;
    // bitRate: the encoder's current bit rate in bit/s. 0 when both were written.
    virtual int GetVideoEncBitrate(uint32_t* bitRate, uint32_t* frameRate) = 0;
    virtual void OnTransportFeedback(const uint8_t* data, uint32_t length, const char* cid, const char* sid) = 0;
    virtual void OnKeyframeRequest(const uint8_t* record, uint32_t length, const char* cid, const char* sid) = 0;
    virtual void OnSvcDecodeAbility(bool support) = 0;

protected:
    virtual ~IAVQosStateCallback() = default;
};

// Implemented by the media receiver.
class IAVQosSampleCallback {
public:
    virtual void OnAudioSample(const uint8_t* data, uint32_t length, const char* cid, const char* sid) = 0;
    virtual void OnVideoSample(const uint8_t* data, uint32_t length, const char* cid, const char* sid) = 0;

protected:
    virtual ~IAVQosSampleCallback() = default;
};

class IAVQosClientS {
public:
    // A null message callback is refused (kQosPointer); a null state callback only skips what
    // would go to it.
    virtual int32_t SetCallback(IAVQosMsgCallback* msgCallback, IAVQosStateCallback* stateCallback) = 0;
    virtual int32_t WriteAudioSample(const uint8_t* data, uint32_t length, uint32_t frameDurationMs) = 0;
    virtual int32_t WriteVideoSample(const uint8_t* data, uint32_t length, bool keyFrame) = 0;
    virtual int32_t WriteQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) = 0;
    virtual int32_t GetQosState(AVQosState* state) = 0;
    virtual int32_t SetFEC(bool autoFec, int k, int r) = 0;
    virtual uint32_t GetStmID() = 0;
    virtual void SetStmID(uint32_t id) = 0;
    virtual void SetNackParam(bool on) = 0;
    virtual uint8_t GetMediaType() = 0;
    virtual uint32_t GetSendBitrate() = 0;
    virtual bool SendCfgMsg(const AVQosCfgMsg* cfg) = 0;
    virtual bool SendEncoderInfoMsg(const AVQosEncoderInfoMsg* info) = 0;
    virtual void SetStreamText(const char* text) = 0;
    virtual void GetFecParam(int* k, int* r) = 0;
    virtual void SetPeerText(const char* text) = 0;
    virtual void ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation) = 0;
    virtual ~IAVQosClientS() = default;
};

class IAVQosClientR {
public:
    // A null message callback is refused (kQosPointer); without a sample callback nothing is
    // delivered.
    virtual int32_t SetCallback(IAVQosMsgCallback* msgCallback, IAVQosSampleCallback* sampleCallback) = 0;
    virtual int32_t WriteDataUnit(const uint8_t* data, uint32_t length) = 0;
    virtual int32_t WriteQosData(const uint8_t* data, uint32_t length) = 0;
    virtual int32_t GetQosState(AVQosState* state) = 0;
    virtual int32_t GetProperty(int* mediaType, char* cid, int cidSize, char* sid, int sidSize) = 0;
    virtual int32_t SetVideoWndSize(uint16_t width, uint16_t height) = 0;
    virtual uint32_t GetStmID() = 0;
    virtual void SetStmID(uint32_t id) = 0;
    virtual void SetNackParam(bool on) = 0;
    virtual void ProcessReverseTimestamp(uint32_t timestamp, uint32_t value, const char* identifier, uint32_t flag) = 0;
    virtual void OnReverseForceEncodeVideoKeyframe() = 0;
    virtual void OnReverseEncChanged(bool svc) = 0;
    virtual void SetStreamText(const char* text) = 0;
    virtual void ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate,
                               uint32_t* kbps) = 0;
    virtual ~IAVQosClientR() = default;
};

}  // namespace avqos_transfer
