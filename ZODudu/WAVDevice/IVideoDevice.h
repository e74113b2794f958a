// IVideoDevice: one local video stream (normally a camera) of the "VideoDevice" component of the
// AV device module: its capture source, the processing and encoding, the local preview (the
// component answers IVideoRenderManager as well) and the sinks of the encoded frames.
//
// Results are status codes: 0 success, 0x80004003 for a missing pointer, 0x80004005 when the
// device does not capture or the work failed.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/FrameUnknown.h"

inline constexpr _GUID CLSID_VideoDevice = {0x01E61E19, 0xF77F, 0x40C3, {0x9C, 0x03, 0x0A, 0x4F, 0xBA, 0xAB, 0x6A, 0x6A}};
inline constexpr _GUID IID_IVideoDevice = {0x180E0C5C, 0x5987, 0x4EE0, {0x94, 0xCC, 0xB7, 0x92, 0x10, 0x44, 0xEF, 0xDC}};

// Description of one capture device of the process, as the device manager lists them.
struct VideoCapDeviceInfo {
    int32_t nDeviceIndex;          // the device id
    void* pPlugin;                 // capture plug-in of the device, or none
    wchar_t szDeviceID[256];       // identifier by which updates recognise the device
    wchar_t szDeviceName[256];     // the name shown to the user
    wchar_t szDeviceExtra[256];
};

// Receiver of encoded frames: one call per frame and SVC layer, the data valid during the call.
// The result is the sink's status: 0 when taken, 0x8000000A when its send window is full (the
// bytes were not taken; a screen-share sender reports when it can send again), another failure
// status otherwise.
class IVideoDataSink {
public:
    virtual HRESULT OnVideoData(uint64_t userData, unsigned char* data, uint32_t length, bool keyFrame) = 0;

protected:
    virtual ~IVideoDataSink() = default;
};

struct IVideoDevice : public IUnknown {
    virtual uint32_t GetStmID() = 0;
    virtual int32_t GetCapDevicesCount() = 0;
    virtual HRESULT GetCapDeviceInfo(int32_t index, wchar_t* name, uint32_t length) = 0;
    // Fills up to count records; returns how many.
    virtual int32_t GetCapDeviceInfo(VideoCapDeviceInfo* records, uint32_t count) = 0;
    virtual HRESULT NotifyCapDeviceChange() = 0;
    virtual HRESULT StartCapture(Video_Param* param) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual void* GetSurfacetexture() = 0;
    virtual HRESULT SetUseExternalImageData(const tagBITMAPINFOHEADER& format) = 0;
    virtual HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveDataSink(IVideoDataSink* sink) = 0;
    virtual HRESULT SetParam(const Video_Param* param) = 0;
    virtual HRESULT GetParam(Video_Param* param) = 0;
    virtual HRESULT ShowPropertyPage(void* owner) = 0;
    virtual HRESULT ShowConfigPage(void* owner) = 0;
    virtual HRESULT ShowCrossbar(void* owner) = 0;
    virtual int32_t GetVideoInputCount() = 0;
    virtual HRESULT GetVideoInputInfo(int32_t index, wchar_t* name, uint32_t length, int32_t* type) = 0;
    virtual HRESULT GetVideoColor(int32_t which, long* value) = 0;
    virtual HRESULT SetVideoColor(int32_t which, int32_t value) = 0;
    virtual HRESULT SetVideoInput(uint32_t index, int32_t value, bool keep) = 0;
    virtual HRESULT SetText(const wchar_t* text) = 0;
    virtual HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t xPos,
                             int32_t yPos) = 0;
    virtual HRESULT SetText3(int32_t textIndex, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                             int32_t xPos, int32_t yPos) = 0;
    virtual HRESULT Enable(bool enable) = 0;
    virtual HRESULT WriteVideoSample(double time, unsigned char* data, long length) = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;
    virtual HRESULT StartRecordCapEnc() = 0;
    virtual HRESULT StopRecordCapEnc() = 0;
    virtual HRESULT SetEventNotify(WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetMinBitrate(uint32_t bitrate) = 0;
    virtual HRESULT SetCaptureVideoFrameCallback(void* user, int (*callback)(void*, VideoFrame*)) = 0;
    virtual HRESULT WriteVideoFrame(VideoFrame* frame) = 0;
    virtual HRESULT Enable2(bool enable, const char* reason) = 0;
    virtual HRESULT StartSendStats() = 0;
    virtual HRESULT StopSendStats() = 0;
    virtual HRESULT GetSendStats(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e, uint32_t* f) = 0;
    virtual HRESULT ReportSendVideoInfo(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e,
                                        uint32_t* f) = 0;
    virtual HRESULT ReleaseSurfacetexture() = 0;

protected:
    virtual ~IVideoDevice() = default;
};
