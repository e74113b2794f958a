// The encoded-media sources a media sender reads: IVideoEncSource (answered by the video device
// component and the screen-sharing host) and IAudioEncSource (answered by the audio device
// component). Each hands encoded units to its registered data sinks (IVideoDataSink,
// IAudioDataSink) on the source's own threads.
//
// Results are status codes: 0 success, 0x80004003 for a missing pointer, 0x80004005 when the
// source does not capture, is busy or the work failed.
#pragma once

#include <cstdint>

#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WVideo/IVideoEncoderChange.h"
#include "framecore/framework/FrameUnknown.h"

inline constexpr _GUID IID_IVideoEncSource = {0x3B60AB03, 0x3C06, 0x4C97, {0x9D, 0x72, 0xE4, 0x6B, 0x0E, 0xFE, 0xBF, 0xA7}};
inline constexpr _GUID IID_IAudioEncSource = {0x557CA888, 0x1602, 0x4CCB, {0xB7, 0x37, 0x1A, 0xFE, 0x31, 0xE6, 0x6F, 0xA9}};

// What an encoded-video source can do; the first member is 0 for every source so far.
struct VideoEncSourceCaps {
    uint32_t dwFlags;
};

// Notice codes of IVideoEncSource::OnSenderNotify, the session events of the stream's sender.
enum : uint32_t {
    ENC_SOURCE_NOTIFY_CREATED = 4097,  // the sender logged in
    ENC_SOURCE_NOTIFY_CLOSED = 4099,   // the sender stopped
    ENC_SOURCE_NOTIFY_DATA = 4100,     // data from the server
    ENC_SOURCE_NOTIFY_SEND = 4103,     // the session can send again
};

struct IVideoEncSource : public IUnknown {
    // A sink already registered keeps its place; userData comes back with every frame.
    virtual HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveDataSink(IVideoDataSink* sink) = 0;
    virtual HRESULT SetParam(const Video_Param* param) = 0;
    virtual HRESULT GetParam(Video_Param* param) = 0;
    // 0 stops handing encoded frames to the sinks.
    virtual HRESULT SetEncSourceValue(uint64_t value) = 0;
    virtual HRESULT GetCapabilities(VideoEncSourceCaps* caps) = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;
    virtual HRESULT SetVideoBitRate(uint32_t bitsPerSecond) = 0;
    virtual HRESULT EnableSvcEncode(bool enable) = 0;
    // Null clears the listener.
    virtual HRESULT SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener) = 0;
    // The sender's notices (codes above), with the data the notice carries (null for none).
    virtual HRESULT OnSenderNotify(unsigned char* data, uint32_t length, uint32_t code) = 0;
    // The next encoded frame is a key frame.
    virtual HRESULT ForceEncodeVideoKeyFrame() = 0;

protected:
    virtual ~IVideoEncSource() = default;
};

// Parameter of IAudioEncSource::SetParam: the encoder's bit rate, a 4-byte value in bit/s.
inline constexpr int32_t AUDIO_ENC_PARAM_BITRATE = 4117;

struct IAudioEncSource : public IUnknown {
    virtual HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT SetParam(int32_t id, void* value, int32_t size) = 0;
    virtual HRESULT GetParam(int32_t id, void* value, int32_t size) = 0;
    // false stops the encoded voice going to the sinks.
    virtual HRESULT SetEncSourceValue(bool send) = 0;

protected:
    virtual ~IAudioEncSource() = default;
};
