// An external audio plug-in as the audio engine uses it: a source of captured samples that the
// engine can start and stop, hand a sample callback and tell the format it wants. Stream kind 1
// is audio. The plug-in belongs to whoever registered it; the engine never owns it.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

namespace av_device {

inline constexpr int32_t AV_PLUGIN_STREAM_AUDIO = 1;

// The format record the engine sends to a plug-in and compares with the one attached to each
// sample: five unsigned 32-bit values, 20 bytes.
struct PluginAudioFormat {
    uint32_t size;           // always 20
    uint32_t formatTag;
    uint32_t sampleRate;     // Hz
    uint32_t channels;
    uint32_t bitsPerSample;
};
static_assert(sizeof(PluginAudioFormat) == 20);

// One delivery of a plug-in: its format record (may be null) and 16-bit PCM.
struct AVPluginSample {
    const void* format;
    uint32_t formatSize;     // bytes of the record
    const int16_t* data;
    uint32_t dataLength;     // bytes
};

// (sample, context): on the plug-in's own thread; the sample is valid during the call. Once
// StartStop(kind, false) has returned, the plug-in delivers no more samples.
typedef void (*PFN_AVPluginSampleCallback)(const AVPluginSample* sample, void* context);

class IAVPlugin {
public:
    virtual HRESULT StartStop(int32_t streamKind, bool on) = 0;
    virtual HRESULT SetSampleCallback(int32_t streamKind, PFN_AVPluginSampleCallback callback, void* context) = 0;
    virtual HRESULT SetFormat(int32_t streamKind, const void* record, uint32_t recordSize) = 0;

protected:
    virtual ~IAVPlugin() = default;
};

}  // namespace av_device
