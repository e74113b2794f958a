// ICommonDataSink: what a render hands back to the media receiver of its stream - data the
// renderer wants sent to the stream's server (a shared screen's replies) and render events. A
// plain interface, not reference-counted. Called on the render and device threads.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

// Render events.
enum CommmonEventType : int32_t {
    COMMON_EVENT_FIRST_DECODED = 0,    // the first picture of the stream was decoded
    COMMON_EVENT_FIRST_PRESENTED = 1,  // the first picture was shown
};

class ICommonDataSink {
public:
    // Data for the stream's server; userValue is the value the sink was registered with.
    virtual HRESULT OnCommonData(uint64_t userValue, unsigned char* data, uint32_t length) = 0;
    // A render event; value is the event's flag (non-zero: it happened).
    virtual HRESULT OnEventCb(CommmonEventType type, uint32_t value, uint64_t param) = 0;

protected:
    ~ICommonDataSink() = default;
};
