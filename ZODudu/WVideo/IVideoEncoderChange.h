// Listener of one outgoing camera stream's encoding: the range within which bandwidth adaptation
// may move its bit rate, and every effective change of its encoder settings. Called
// synchronously, with the caller's lock held: a listener must not call back into the stream.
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
