// The platform signalling connection as its holders, listeners and business handlers see it:
// IZbpConnection (the connection), IZbpConnectionListener (its login, group and reconnection
// events), IZbpBusinessBase (a handler of incoming messages) and the record of one medium of a
// group member.
#pragma once

#include <cstdint>

#include <rapidjson/document.h>

#include "ZODudu/wmultiavmp/zbp_port/ZbpCpProtocol.h"
#include "framecore/base/WString.h"
#include "framecore/base/WVector.h"
#include "framecore/framework/FrameUnknown.h"

namespace avcore {

// {D48FFB2C-3925-4271-BA67-6C8893FCE338}
inline constexpr _GUID IID_IZbpConnection = {0xD48FFB2C, 0x3925, 0x4271, {0xBA, 0x67, 0x6C, 0x88, 0x93, 0xFC, 0xE3, 0x38}};
// Businesses handed out by IZbpConnection::GetZbpBusiness.
// {63F26FF8-A056-40F7-9904-6CF93860BB30}
inline constexpr _GUID IID_IZbpOnline = {0x63F26FF8, 0xA056, 0x40F7, {0x99, 0x04, 0x6C, 0xF9, 0x38, 0x60, 0xBB, 0x30}};
// {4FC335FC-BF92-449A-93BC-AE4E09815D8E}
inline constexpr _GUID IID_IZbpAv = {0x4FC335FC, 0xBF92, 0x449A, {0x93, 0xBC, 0xAE, 0x4E, 0x09, 0x81, 0x5D, 0x8E}};
// {39E7FC29-FDDC-4156-B873-6EF1A4333F23}
inline constexpr _GUID IID_IZbpTMsg = {0x39E7FC29, 0xFDDC, 0x4156, {0xB8, 0x73, 0x6E, 0xF1, 0xA4, 0x33, 0x3F, 0x23}};

class IZbpHttpClient;

// One medium of a group member.
struct ZbpMediaInfo {
    WBASELIB::TStringBase<char> user_id;
    int32_t media_type = -1;  // -1 when the message gives none
    WBASELIB::TStringBase<char> media_id;
};

// A handler of incoming signalling messages: true when it consumed the message. The connection
// offers each message to its built-in businesses first, then to the registered ones.
class IZbpBusinessBase {
public:
    virtual bool ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) = 0;

protected:
    ~IZbpBusinessBase() = default;
};

// Events of the connection; every call is made while the connection holds its lock.
class IZbpConnectionListener {
public:
    // A first login ended: 0 and three nulls, or the code with the conflicting client GUID,
    // custom state and extend info of the last login reply.
    virtual void OnLoginResult(ZbpPortErrCode err, const char* conflictClientGuid, const char* conflictCustomState,
                               const char* conflictExtendInfo) = 0;
    virtual void OnJoinGroupResult(ZbpPortErrCode err) = 0;
    virtual void OnLeaveGroupResult(ZbpPortErrCode err) = 0;
    // Logged out: after Logout (0) or a forced logout (36).
    virtual void OnLogouted(ZbpPortErrCode err) = 0;
    // 1 reconnect now, 0 not now (asked again a second later), 2 stop reconnecting and log out.
    virtual int OnReconnectStart() = 0;
    virtual void OnReconnectSucess() = 0;
    virtual void OnReconnectFail(ZbpPortErrCode err, const char* conflictClientGuid) = 0;
    virtual void OnGroupUserJoined(const char* userId) = 0;
    virtual void OnGroupUserLeaved(const char* userId) = 0;
    virtual void OnGroupUserSync(const WBASELIB::Vector<WBASELIB::TStringBase<char>>& userIds,
                                 const WBASELIB::Vector<ZbpMediaInfo>& media, bool complete) = 0;

protected:
    ~IZbpConnectionListener() = default;
};

// The signalling connection. Results are status codes (0 success, 0x80070057 invalid argument,
// 0x80004005 failure) unless a line says otherwise.
class IZbpConnection : public IUnknown {
public:
    // A listener present already is not added twice. Null: 0x80070057.
    virtual HRESULT AddListener(IZbpConnectionListener* listener) = 0;
    virtual HRESULT RemoveListener(IZbpConnectionListener* listener) = 0;
    virtual HRESULT Login(const char* serverAddr, IZbpHttpClient* httpClient, const char* appId, const char* token,
                          const char* deviceId, const char* companyId, const char* userId, const char* mutexType,
                          const char* extendInfo, bool forceLogin, bool registeredUser) = 0;
    virtual HRESULT LoginOldGw(const _GUID& groupId, const char* userId, uint32_t checkCode, uint16_t gwAppId,
                               const char* serverAddr) = 0;
    virtual HRESULT Logout() = 0;
    // Public status; 3 while in a group.
    virtual int32_t GetCurrentStatus() = 0;
    // 0 old gateway, 1 gateway with a platform protocol version, 2 signalling server.
    virtual int32_t GetServerType() = 0;
    virtual WBASELIB::TStringBase<char> GetServerAddr() = 0;
    virtual WBASELIB::TStringBase<char> GetCurrentAppId() = 0;
    virtual WBASELIB::TStringBase<char> GetCurrentUserId() = 0;
    // Empty while no group is joined.
    virtual WBASELIB::TStringBase<char> GetCurrentGroupId() = 0;
    virtual uint16_t GetGwApplicationId() = 0;
    // The mixer user id as decimal text.
    virtual WBASELIB::TStringBase<char> GetGwMixerUserId() = 0;
    virtual WBASELIB::TStringBase<char> GetCurrentDeviceId() = 0;
    virtual ZbpPortErrCode JoinGroup(const char* groupId) = 0;
    virtual HRESULT LeaveGroup() = 0;
    virtual HRESULT RegistZbpBusiness(IZbpBusinessBase* business) = 0;
    virtual HRESULT UnRegistZbpBusiness(IZbpBusinessBase* business) = 0;
    // The built-in business of that interface id, without a reference (it lives as long as the
    // connection); 0x80004001 for another id.
    virtual HRESULT GetZbpBusiness(const _GUID& iid, void** business) = 0;
    // 0 when sent, else 0x80004005.
    virtual HRESULT SendBusinessCmd(const rapidjson::Document& doc) = 0;
    virtual HRESULT SendBusinessCmdRaw(const char* data, int length) = 0;

protected:
    ~IZbpConnection() = default;
};

}  // namespace avcore
