// Listener of one outgoing camera stream's encoding: the range within which bandwidth adaptation
// may move its bit rate, and every effective change of its encoder settings. Called
// synchronously, with the caller's lock held (the processor's m_lock: VideoProcessor.h): a
// listener must not call back into the stream, nor wait for any lock that a thread may hold while
// it calls the stream (the media sender calls it under its QoS lock). It records what it is told,
// under a lock of its own that nothing is called under, and acts on it later on its own thread.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"

class IVideoEncoderChange {
public:
    // Bits per second; the answer is not read.
    virtual int OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, uint32_t curBitrate) = 0;
    virtual int OnEncoderParamChange(const Video_Encoder_Param& param) = 0;

protected:
    virtual ~IVideoEncoderChange() = default;
};
