// IMultiAVMP: the multi-stream media processor ("MultiAVMP" component). It sends the local
// sources (audio device, cameras, shared screen) and receives other users' media through the
// media servers. Media types: 0 screen share, 1 audio, 2 video; user ids and media ids are
// decimal texts (a user's audio has media id "0").
//
// Results are status codes: 0 success, 0x80004003 for a missing pointer, 0x80004005 for a
// failure.
#pragma once

#include <cstdint>

#include "framecore/framework/FrameUnknown.h"

inline constexpr _GUID CLSID_MultiAVMP = {0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}};
inline constexpr _GUID IID_IMultiAVMP = {0xABC48877, 0xA366, 0x4FB7, {0x80, 0xBB, 0x5D, 0xAA, 0x30, 0x93, 0x9C, 0x77}};

namespace avcore {
class IZbpConnection;
}
struct IAudioDevice;
struct IConfigCenter;
struct IVideoRenderManager;

// Session type of a stream's media session: 0 TCP, 1 UDP, 2 KCP (3 or more counts as 1).
typedef uint32_t CHANNELTYPE;

// Ceiling of one video source.
struct VideoMaxParam {
    int32_t nMaxWidth;
    int32_t nMaxHeight;
    int32_t nMaxFrameRate;
    int32_t nMaxBitrate;   // bit/s
};

// Loss rates in percent of the senders (up) and the receivers (down).
struct MULTIAV_QOSSTATE {
    int32_t nUpMaxLostRate;
    int32_t nUpMinLostRate;
    int32_t nUpAvgLostRate;
    int32_t nDownMaxLostRate;
    int32_t nDownMinLostRate;
    int32_t nDownAvgLostRate;
};

// Receiver of the raw media a session handles; held without a reference. It is called on the
// stream's threads with the stream's sink lock held: SetDataSink waits for a call under way, so
// once SetDataSink (or ClearResource, or the stream's removal) returns the replaced sink is no
// longer called and may go. The sink must not call the media processor, nor wait for a thread
// that does.
class IMediaDataSink {
public:
    virtual void OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length,
                             uint32_t userId, uint64_t userData) = 0;

protected:
    virtual ~IMediaDataSink() = default;
};

struct IMultiAVMP : public IUnknown {
    virtual HRESULT Initialize(avcore::IZbpConnection* connection, IAudioDevice* audio,
                               IVideoRenderManager* videoRender, IVideoRenderManager* vncRender,
                               IConfigCenter* config) = 0;
    virtual HRESULT AddSource(uint8_t mediaType, const char* mediaId, IUnknown* source) = 0;
    virtual HRESULT AddSource2(uint8_t mediaType, const char* mediaId, IUnknown* source, CHANNELTYPE channel) = 0;
    virtual HRESULT RemoveSource(uint8_t mediaType, const char* mediaId) = 0;
    virtual HRESULT RemoveAllSource() = 0;
    virtual HRESULT EnableWinSizeAdaptive(uint8_t mediaType, const char* mediaId, bool enable) = 0;
    virtual HRESULT SetVideoSourceMaxParam(const char* mediaId, const VideoMaxParam* param) = 0;
    virtual HRESULT EnableSend(uint8_t mediaType, const char* mediaId, bool enable) = 0;
    virtual HRESULT StartRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId, uint32_t renderId) = 0;
    virtual HRESULT StartRecvMedia2(const char* userId, uint8_t mediaType, const char* mediaId, uint32_t renderId,
                                    CHANNELTYPE channel) = 0;
    virtual HRESULT StopRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId) = 0;
    virtual HRESULT PauseRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId, bool pause) = 0;
    virtual HRESULT SetDataSink(const char* userId, uint64_t userData, uint8_t mediaType, const char* mediaId,
                                IMediaDataSink* sink) = 0;
    virtual HRESULT GetQosState(MULTIAV_QOSSTATE* state) = 0;
    virtual HRESULT EnableReuseUdpPort(bool reuse) = 0;
    virtual HRESULT WriteMediaSample(const char* userId, uint8_t mediaType, const char* mediaId, unsigned char* data,
                                     uint32_t length) = 0;
    virtual HRESULT SimulationLogin(const char* userId, uint8_t mediaType, const char* mediaId) = 0;
    virtual HRESULT GetFirstViewStats(const char* streamId) = 0;
    // Loss rate (percent), round-trip time and its deviation (ms); untouched for an unknown stream.
    virtual void ReportSendQosInfo(uint8_t mediaType, const char* mediaId, uint32_t* lossRate, uint32_t* rtt,
                                   uint32_t* deviation) = 0;
    // The same and the frame rate and kbit/s of a received stream.
    virtual void ReportRecvQosInfo(const char* userId, uint8_t mediaType, const char* mediaId, uint32_t* lossRate,
                                   uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate, uint32_t* kbps) = 0;
    virtual HRESULT RerequestRecvMedia(const char* streamId, const char* addrLink) = 0;
    virtual HRESULT RerequestAllRecv() = 0;

protected:
    virtual ~IMultiAVMP() = default;
};
