// The screen capture source as its consumers see it, and the sink it delivers pictures to.
// Neither interface is reference-counted: whoever sets a sink keeps it alive until it has
// detached it again.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

// Receives one screen picture: its bytes and four values describing it, as the source gives
// them (the stand-in in this folder passes width, height, bytes and the picture's number). The
// data is valid during the call only. Returns 0 when it took the picture.
class IScreenDataSink {
public:
    virtual HRESULT OnScreenData(unsigned char* data, unsigned a, unsigned b, unsigned c, unsigned d) = 0;

protected:
    virtual ~IScreenDataSink() = default;
};

// A screen capture source: it delivers pictures to the one sink attached, at the rate asked.
class IScreenCaptureSrc {
public:
    // Attaches the sink the pictures go to; null detaches. Once a detaching call has returned,
    // the old sink is not called again.
    virtual HRESULT SetScreenSink(IScreenDataSink* sink) = 0;
    // Captures for `sink` at `fps` pictures per second; 0 is refused with 0x80070057.
    virtual HRESULT SetCaptureRate(IScreenDataSink* sink, unsigned fps) = 0;

protected:
    virtual ~IScreenCaptureSrc() = default;
};
