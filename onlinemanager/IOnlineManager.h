// The presence component "OnlineManager": the platform and gateway signalling connections, and
// the two meeting tunnels through which the client tells the platform that it is in a meeting.
// The conference core creates it at start, picks a tunnel with GetMeetingTunnel, registers its
// IMeetingTunnelNotify and joins or leaves; the media component takes the tunnel's connection
// (GetZbpConnectionForAVMP).
//
// None of the Get operations adds a reference: the pointers stay owned by the component and are
// valid until Destroy. The notify interfaces have no IUnknown part and are not owned.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/framework/FrameUnknown.h"

namespace onlinemanager {

// {4022BD11-A92F-4F6D-9031-EEB92E998806}
inline constexpr _GUID CLSID_OnlineManager = {0x4022BD11, 0xA92F, 0x4F6D, {0x90, 0x31, 0xEE, 0xB9, 0x2E, 0x99, 0x88, 0x06}};
// {36E271A8-9587-4184-A36E-4816B33820AA}
inline constexpr _GUID IID_OnlineManager = {0x36E271A8, 0x9587, 0x4184, {0xA3, 0x6E, 0x48, 0x16, 0xB3, 0x38, 0x20, 0xAA}};

// Results handed to the listeners: the signalling port's codes (0 success) and these.
enum ErrCode : int32_t {
    kErrNotOnline = 30,
    kErrJoinCutByReconnect = 50001,
    kErrLoginConflict = 50002,
    kErrReconnectGivenUp = 50010,
};

// The two meeting tunnels: 1 over the platform signalling connection, 2 over the gateway.
enum TunnelType : int32_t {
    kTunnelPlatform = 1,
    kTunnelGateway = 2,
};

// The meeting to join. The platform tunnel uses only the meeting GUID; the gateway tunnel all.
struct JoinData {
    _GUID guidMeeting = GUID_NULL;
    uint32_t dwUserID = 0;
    uint32_t dwCheckCode = 0;
    uint16_t wAppID = 0;
    std::string strSrvAddr;
};

// The meeting tunnel's listener (implemented by the conference core). Calls arrive on the
// tunnel's signalling thread.
class IMeetingTunnelNotify {
public:
    // The result of the last join: 0 joined, a signalling error, or 50001.
    virtual void OnTunnelStateChanged(ErrCode code) = 0;
    virtual void OnLeaveMeetingResult(ErrCode code) = 0;
    virtual void OnMeetingUserJoined(uint32_t userId) = 0;
    virtual void OnMeetingUserLeaved(uint32_t userId) = 0;

protected:
    ~IMeetingTunnelNotify() = default;
};

class IMeetingTunnel {
public:
    // The listener registry: a null listener is ignored; a listener is kept once.
    virtual void AddNotify(IMeetingTunnelNotify* notify) = 0;
    virtual void RmvNotify(IMeetingTunnelNotify* notify) = 0;
    virtual void ClearNotify() = 0;
    // True when the request was sent; the outcome comes as OnTunnelStateChanged.
    virtual bool JoinMeeting(JoinData data) = 0;
    virtual bool LeaveMeeting() = 0;

protected:
    ~IMeetingTunnel() = default;
};

class IPaasOnline;

class IOnlineManager : public IUnknown {
public:
    // 0 or a framework error; 1 when the component has no factory. webRequest may be null.
    virtual int32_t Initialize(IUnknown* webRequest) = 0;
    virtual HRESULT GetZbpConnectionForAVMP(IUnknown** out) = 0;
    virtual HRESULT GetPaasOnline(IPaasOnline** out) = 0;
    virtual HRESULT GetMeetingTunnel(TunnelType type, IMeetingTunnel** out) = 0;
    virtual HRESULT Destroy() = 0;

protected:
    virtual ~IOnlineManager() = default;
};

}  // namespace onlinemanager
