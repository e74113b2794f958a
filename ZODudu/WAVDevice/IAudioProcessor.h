// IAudioProcessor: the send-side voice processer as a component ("AudioProcessor" of the AV
// device module): PCM in, audio packets (header and coded frames) out.
//
// Results: 0 success, 0x80004003 for a missing pointer, 0x80004005 for a refusal or failure.
#pragma once

#include <cstdint>

#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/AudioProcesser.h"
#include "framecore/framework/FrameUnknown.h"

struct IConfigCenter;

inline constexpr _GUID CLSID_AudioProcessor = {0xA18A0F2B, 0x0503, 0x4DA0, {0x95, 0x95, 0x02, 0x61, 0x14, 0x4A, 0x72, 0xEA}};
inline constexpr _GUID IID_IAudioProcessor = {0x49DC2814, 0x76DD, 0x47FF, {0xA3, 0x82, 0x2A, 0x4A, 0x7C, 0x6C, 0xC3, 0xEA}};

struct IAudioProcessor : public IUnknown {
    // Makes a processer for the stream `param` describes (a non-adaptive start), replacing the
    // one there was. A given centre replaces the held one.
    virtual HRESULT Create(audio_filter::AudioProcessParam* param, IConfigCenter* config) = 0;
    virtual HRESULT Destroy() = 0;
    // Parameter ids and values as audio_filter::AudioProcessParamId; size must be 4.
    virtual HRESULT SetParam(int32_t id, const uint32_t* value, uint32_t size) = 0;
    // The level of the last packet, 0-100.
    virtual int GetEnergy() = 0;
    // 0 when a packet was written to the packet's output.
    virtual HRESULT Process(audio_filter::AudioStreamPacket* packet) = 0;
    // Input bytes per 20-ms frame.
    virtual uint32_t GetInputBlockSize() = 0;
    virtual HRESULT GetParam(int32_t id, uint32_t* value, uint32_t size) = 0;
};
