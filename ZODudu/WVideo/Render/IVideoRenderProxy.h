// One render of a video stream, as its owner drives it: pictures in (WriteFitAllType, or DoProcess
// on a render thread), the window and display mode, overlay texts, raw-data callbacks, the render
// window position worth sending to this window, and statistics.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WRect.h"

class IPlaySyncTime;
class IReversedDataCb;
class ICommonDataSink;

class IVideoRenderProxy {
public:
    virtual ~IVideoRenderProxy() = default;
    virtual void Open() = 0;
    virtual void Destroy() = 0;
    virtual void WriteFitAllType(VideoFrame* frame) = 0;
    virtual bool SavePicture(const wchar_t* path) = 0;
    virtual int32_t Pause(bool pause) = 0;
    virtual void Show(bool show) = 0;
    virtual bool ReadLastFrame(unsigned char* buffer, unsigned int* length) = 0;
    virtual int32_t ReadLastFrame2(unsigned char* buffer, unsigned int size, unsigned int* length,
                                   tagBITMAPINFOHEADER* format) = 0;
    virtual void SetDisplayMode(int mode) = 0;
    virtual void SetRenderWnd(void* window) = 0;
    virtual void SetSyncTime(IPlaySyncTime* sync) = 0;
    virtual void GetState(VideoRender_State* state) = 0;
    virtual void SetRawDataCallback(void* user, int (*frameCallback)(void*, VideoFrame*),
                                    bool (*rectCallback)(void*, tagRECT*)) = 0;
    virtual void ShowText(const wchar_t* text) = 0;
    virtual void ShowText2(const wchar_t* text, unsigned int color, int num, int den, int xPos, int yPos) = 0;
    virtual void ShowText3(int textIndex, const wchar_t* text, unsigned int color, int num, int den, int xPos,
                           int yPos) = 0;
    virtual void OnDraw() = 0;
    virtual void GetRenderPos(tagRECT* rect) = 0;
    virtual void GetRenderWinPos(tagRECT* rect) = 0;
    virtual void SetRenderWinPos(tagRECT* rect) = 0;
    virtual void SetReversedDataCallback(IReversedDataCb* callback) = 0;
    virtual void DoProcess(unsigned int now, unsigned int* consumed, unsigned int* next) = 0;
    virtual bool IsPaused() = 0;
    virtual void SetCommonDataSink(ICommonDataSink* sink) = 0;
    virtual void SetForbidRender(bool forbid) = 0;
    virtual int32_t StartRecvStats() = 0;
    virtual int32_t StopRecvStats() = 0;
    virtual int32_t GetRecvStats(unsigned int* a, unsigned int* b, unsigned int* c, unsigned int* d) = 0;
    virtual int32_t StartP2pRttStats(unsigned int interval, unsigned int param) = 0;
    virtual int32_t StopP2pRttStats() = 0;
    virtual int32_t StartCartonStats() = 0;
    virtual int32_t StopCartonStats() = 0;
    virtual int32_t GetCartonStats(const char* key, void* reporter) = 0;
};
