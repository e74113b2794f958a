// IReversedDataCb: notices that flow back from the player or renderer of a received stream to
// the media receiver, which passes them to its sending side. A plain interface, not
// reference-counted; each operation returns 0. Called on the play or render thread.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

class IReversedDataCb {
public:
    // The echo for the peer round-trip statistics: a packet's capture time, the play-out buffer
    // depth (or a delay) in ms, and a value (the audio sources pass -1).
    virtual HRESULT OnReverseTimestamp(uint32_t captureTime, uint32_t bufferedMs, int32_t value) = 0;
    virtual HRESULT OnReverseForceEncodeVideoKeyframe() = 0;
    virtual HRESULT OnReverseVideoEncChanged(uint32_t width, uint32_t height, bool svc) = 0;

protected:
    ~IReversedDataCb() = default;
};
