// IVideoRenderManager: shows video in renders, each named by the id AddRender hands out. The
// "VideoRenderManager" component of the AV device module shows received video with it; the video
// device component shows its local preview through the same interface.
//
// Results are status codes: 0 success, 0x80004003 for a missing out pointer, 0x80004005 when
// the render is not found or the work failed.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/FrameUnknown.h"

inline constexpr _GUID CLSID_VideoRenderManager = {0x03663AB5, 0xFBFA, 0x43D8, {0xB1, 0x6A, 0x0F, 0xDF, 0x52, 0xBB, 0x9B, 0xB7}};
inline constexpr _GUID IID_IVideoRenderManager = {0x0BD30380, 0x54BF, 0x4C48, {0x84, 0x9B, 0xDD, 0x41, 0x0C, 0x63, 0xC9, 0xF1}};

class IPlaySyncTime;      // play-synchronisation clock of the media layer
class IReversedDataCb;    // receiver of data flowing back from a render or mixer
class ICommonDataSink;    // receiver of a render's decoded pictures
class IVNCDataSink;       // receiver of a shared screen's pictures

struct IVideoRenderManager : public IUnknown {
    virtual uint32_t GetStmID(uint32_t renderId) = 0;   // 0 when absent
    virtual HRESULT AddRender(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId) = 0;
    virtual HRESULT AddRender2(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId, void* reserved) = 0;
    virtual HRESULT SetSyncTime(uint32_t renderId, IPlaySyncTime* sync) = 0;
    virtual HRESULT RemoveRender(uint32_t renderId) = 0;
    virtual HRESULT Write(uint32_t renderId, unsigned char* data, uint32_t length, tagBITMAPINFOHEADER* format) = 0;
    virtual HRESULT SetRenderPos(uint32_t renderId, tagRECT* rect) = 0;
    virtual HRESULT Show(uint32_t renderId, bool show) = 0;
    virtual HRESULT ShowText(uint32_t renderId, const wchar_t* text) = 0;
    virtual HRESULT OnDraw(uint32_t renderId) = 0;
    virtual HRESULT SavePicture(uint32_t renderId, const wchar_t* path) = 0;
    virtual HRESULT GetState(uint32_t renderId, VideoRender_State* state) = 0;
    virtual HRESULT ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                              int32_t xPos, int32_t yPos) = 0;
    virtual HRESULT ShowText3(uint32_t renderId, int32_t textIndex, const wchar_t* text, uint32_t color, int32_t num,
                              int32_t den, int32_t xPos, int32_t yPos) = 0;
    virtual HRESULT SetDisplayMode(uint32_t renderId, int32_t mode) = 0;
    virtual HRESULT ReadLastFrame(uint32_t renderId, unsigned char* buffer, uint32_t* size) = 0;
    virtual HRESULT SetRawDataCallback(uint32_t renderId, void* user, int (*onFrame)(void*, VideoFrame*),
                                       bool (*onRect)(void*, tagRECT*)) = 0;
    virtual HRESULT SetRenderWnd(uint32_t renderId, void* wnd) = 0;
    virtual HRESULT GetRenderPos(uint32_t renderId, tagRECT* rect) = 0;
    virtual HRESULT PauseRender(uint32_t renderId, bool pause) = 0;
    virtual HRESULT GetRenderWinPos(uint32_t renderId, tagRECT* rect) = 0;
    virtual HRESULT SetRenderWinPos(uint32_t renderId, tagRECT* rect) = 0;
    virtual HRESULT AddCommonDataSink(uint32_t renderId, ICommonDataSink* sink) = 0;
    virtual HRESULT SetConfig(uint32_t renderId, const void* config) = 0;
    virtual HRESULT GetConfig(uint32_t renderId, void* config) = 0;
    virtual HRESULT RemoveCommonDataSink(uint32_t renderId) = 0;
    virtual HRESULT SetReversedDataCallback(uint32_t renderId, IReversedDataCb* callback) = 0;
    virtual HRESULT SetCustomRender(uint32_t renderId, uint32_t kind, IVNCDataSink* sink) = 0;
    virtual HRESULT ReadLastFrame2(uint32_t renderId, unsigned char* buffer, uint64_t capacity, uint32_t* size,
                                   tagBITMAPINFOHEADER* format) = 0;
    virtual HRESULT Write2(uint32_t renderId, VideoFrame* frame) = 0;
    virtual HRESULT StartRecvStats(uint32_t renderId) = 0;
    virtual HRESULT StopRecvStats(uint32_t renderId) = 0;
    virtual HRESULT GetRecvStats(uint32_t renderId, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) = 0;
    virtual HRESULT StartCartonStats(uint32_t renderId) = 0;
    virtual HRESULT StopCartonStats(uint32_t renderId) = 0;
    virtual HRESULT GetCartonStats(uint32_t renderId, const char* name, void* monitor) = 0;
    virtual HRESULT StartP2pRttStats(uint32_t renderId, uint32_t a, uint32_t b) = 0;
    virtual HRESULT StopP2pRttStats(uint32_t renderId) = 0;

protected:
    virtual ~IVideoRenderManager() = default;
};
