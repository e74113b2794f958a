// The screen-share components of the "DavEduzo" module: the host "VncHostMP" (shares the local
// screen), the viewer "VncViewMP" (shows another user's shared screen on a session of its own)
// and "VNCRenderManager", the viewer in the shape of a video render manager (render ids the
// media component receives shared screens into, when the meeting runs over the media platform).
//
// Results are status codes: 0 success, 0x80004003 for a missing pointer, 0x80004005 failure.
#pragma once

#include <cstdint>

#include "ZODudu/ROdaVU/VNCHostConfig.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/FrameUnknown.h"

struct IAudioDevice;
struct IMultiAVMP;
struct VideoFrame;
class ICommonDataSink;

// An application's drawing target for a shared screen (custom render modes 1 and 2). Calls
// arrive on the viewer's thread; pointers are valid only for the call, so a sink copies what
// it keeps.
class IVNCDataSink {
public:
    // One drawn I420 frame: the Y plane of width x height bytes, then U and V.
    virtual void OnVncFrame(uint32_t width, uint32_t height, uint32_t bytes, unsigned char* data) = 0;
    // One still-encoded frame of the video encoding.
    virtual void OnVncVideoData(unsigned char* data, uint32_t length, uint32_t width, uint32_t height,
                                uint32_t timeMs, uint32_t frameFlags, bool keyFrame) = 0;
    // One decoded rectangle with its 18-byte header.
    virtual void OnVncImageRect(unsigned char* data, uint32_t length) = 0;

protected:
    virtual ~IVNCDataSink() = default;
};

// {DE481BA0-C9DF-4977-B178-CE01D03E4BEF}
inline constexpr _GUID CLSID_VncHostMP = {0xDE481BA0, 0xC9DF, 0x4977, {0xB1, 0x78, 0xCE, 0x01, 0xD0, 0x3E, 0x4B, 0xEF}};
// {40D9DA08-9C8A-4CF3-AFCA-C08A3BA16054}
inline constexpr _GUID IID_IVncHostMP = {0x40D9DA08, 0x9C8A, 0x4CF3, {0xAF, 0xCA, 0xC0, 0x8A, 0x3B, 0xA1, 0x60, 0x54}};
// {AA99E59F-8D74-4DE4-922A-D355CDA7CDC8}
inline constexpr _GUID CLSID_VncViewMP = {0xAA99E59F, 0x8D74, 0x4DE4, {0x92, 0x2A, 0xD3, 0x55, 0xCD, 0xA7, 0xCD, 0xC8}};
// {C18509C1-100A-4300-AC7F-F5BDA5E5E258}
inline constexpr _GUID IID_IVncViewMP = {0xC18509C1, 0x100A, 0x4300, {0xAC, 0x7F, 0xF5, 0xBD, 0xA5, 0xE5, 0xE2, 0x58}};
// {D93A968D-F897-42EE-9E16-A2E7E3DE6151}
inline constexpr _GUID CLSID_VNCRenderManager = {0xD93A968D, 0xF897, 0x42EE, {0x9E, 0x16, 0xA2, 0xE7, 0xE3, 0xDE, 0x61, 0x51}};
// The render manager's interface: the slot layout of IVideoRenderManager.
// {86A6CC9B-EA77-4D28-AA38-66E247C56003}
inline constexpr _GUID IID_IVNCRenderManager = {0x86A6CC9B, 0xEA77, 0x4D28, {0xAA, 0x38, 0x66, 0xE2, 0x47, 0xC5, 0x60, 0x03}};
// The render manager's second interface, for the media receivers of its render ids.
// {4285EF5A-9748-448B-B809-FF19E4A3E29A}
inline constexpr _GUID IID_IInnerVncViewRM = {0x4285EF5A, 0x9748, 0x448B, {0xB8, 0x09, 0xFF, 0x19, 0xE4, 0xA3, 0xE2, 0x9A}};
struct IInnerVncViewRM : public IUnknown {
    // The media session of the stream shown in renderId closed (4099) or came back (4102).
    virtual HRESULT NotifySessionEvent(uint32_t renderId, int32_t event) = 0;

protected:
    virtual ~IInnerVncViewRM() = default;
};

// Viewer event 6: the session came back after a break and the viewer has to be restarted; the
// event carries the remote user id and the latest requested configuration.
inline constexpr uint16_t VNC_EVENT_VIEWER_BADDATA = 6;

// The viewer's configuration, exchanged with its owner.
struct VNCViewConfig_S {
    void* hWndParent = nullptr;
    int32_t rcView[4] = {};   // left, top, right, bottom inside the parent
    bool bSendKeyboardEvent = false;
    bool bSendPointerEvent = false;
    bool bSendClipboard = false;
    bool bServerCutText = false;
    void* hWndViewer = nullptr;   // out only
    bool bEnableMouseAutoScroll = false;
    int32_t nZoomPercent = 0;
    uint8_t bReserved = 0;
};

struct IVncHostMP : public IUnknown {
    virtual HRESULT Initialize(IUnknown* session, WBASE_NOTIFY* notify, IMultiAVMP* media, IAudioDevice* audio) = 0;
    // Own-session mode: the host logs in to the screen-share server itself.
    virtual HRESULT StartHost(_GUID room, uint32_t localUserId, uint32_t checkCode, uint16_t appId,
                              const char* srvAddr, VNCHostConfig* config) = 0;
    // Media mode: the host is a source of the media component.
    virtual HRESULT StartHostZbp(VNCHostConfig* config) = 0;
    virtual HRESULT SetConfig(VNCHostConfig* config) = 0;
    virtual HRESULT GetConfig(VNCHostConfig* config) = 0;
    virtual HRESULT SetAudioVolume(int32_t volume) = 0;
    virtual HRESULT GetAudioVolume(int32_t* volume) = 0;
    virtual HRESULT StopHost() = 0;
    virtual HRESULT WriteRawH264(const uint8_t* data, uint32_t length) = 0;
    virtual HRESULT WriteRawPcm(const uint8_t* data, uint32_t length) = 0;
    virtual HRESULT Reserved() = 0;

protected:
    virtual ~IVncHostMP() = default;
};

struct IVncViewMP : public IUnknown {
    virtual HRESULT Initialize(IUnknown* session, const WBASE_NOTIFY* notify) = 0;
    virtual HRESULT StartView(const _GUID& share, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode,
                              uint16_t appId, const char* srvAddr, const VNCViewConfig_S* config) = 0;
    virtual HRESULT SetConfig(const VNCViewConfig_S* config) = 0;
    virtual HRESULT GetConfig(VNCViewConfig_S* config) = 0;
    virtual HRESULT StopView() = 0;
    virtual HRESULT SetCustomRender(uint32_t mode, IVNCDataSink* sink) = 0;
    // Media mode.
    virtual HRESULT StartNoNetView(const VNCViewConfig_S* config) = 0;
    virtual HRESULT WriteVncData(const uint8_t* data, uint32_t length) = 0;
    virtual HRESULT SetCommonDataSink(ICommonDataSink* sink) = 0;
    virtual HRESULT RegistInnerRenderRawDataCallback(void* user, int (*onFrame)(void*, VideoFrame*)) = 0;

protected:
    virtual ~IVncViewMP() = default;
};
