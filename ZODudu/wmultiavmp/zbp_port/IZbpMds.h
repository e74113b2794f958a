// IZbpMds: the media statistics reporter as the media processor, the media sessions and the
// devices feed it. A plain interface (no IUnknown part); whoever holds a pointer calls it only
// while the pointer is set. Results are status codes: 0, 0x80004005, 0x80004003.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

namespace avcore {
class IZbpConnection;
}
struct IMultiAVMP;
struct IAudioDevice;
struct IVideoRenderManager;
struct IVideoDevice;
struct IComponentFactory;

class IZbpMds {
public:
    virtual HRESULT Initialize(avcore::IZbpConnection* connection, IMultiAVMP* processor, IAudioDevice* audio,
                               IVideoRenderManager* videoRenderer, IVideoRenderManager* secondRenderer,
                               IComponentFactory* factory) = 0;
    virtual HRESULT Uninitialize() = 0;
    virtual HRESULT SetLocalInfo(const char* userId, const char* groupId) = 0;
    // The embedded monitor (IMonitor*), without a reference; 0x80004003 for a null out.
    virtual HRESULT GetMonitor(void** out) = 0;
    virtual HRESULT AddSendMedia(uint8_t mediaType, const char* streamId, IVideoDevice* device) = 0;
    virtual HRESULT AddRecvMedia(uint8_t mediaType, const char* streamId, uint32_t numericId,
                                 const char* senderUserId) = 0;
    virtual HRESULT RemoveMedia(uint8_t mediaType, const char* streamId, bool send) = 0;
    virtual HRESULT OnFirstViewStats(const char* streamId, uint8_t mediaType, uint32_t t1, uint32_t t2, uint32_t t3,
                                     uint32_t t4, uint32_t t5) = 0;
    // One playback stall of a received stream: media type 1 audio, 2 video; its start in
    // timeGetTime ms and its length in ms. The flag is ignored.
    virtual HRESULT OnCartonStats(const char* streamId, uint8_t mediaType, uint32_t start, uint32_t duration,
                                  bool flag) = 0;
    virtual HRESULT OnP2pRttMsg(const char* streamId, uint32_t totalRtt, uint32_t decBuf, uint8_t count,
                                uint16_t* d2dRtts, const char* userId, uint32_t seq) = 0;
    virtual HRESULT AddMonitorStreamInfo(uint32_t numericId, const char* userId, uint8_t mediaType,
                                         const char* mediaId, uint8_t direction, uint32_t value,
                                         IVideoDevice* device) = 0;
    virtual HRESULT RmvMonitorStreamInfo(uint32_t numericId) = 0;
    virtual HRESULT ClearMonitorStreamInfo(uint32_t direction) = 0;

protected:
    ~IZbpMds() = default;
};

// The log-report agent of the statistics reporter: told how a log report ended.
class ILogReportAgent {
public:
    // Does nothing; returns 0.
    virtual HRESULT ProcessLogReportResult(const char* name, bool ok, const char* detail) = 0;

protected:
    ~ILogReportAgent() = default;
};
