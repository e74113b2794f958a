// The session manager's interface: applications create sessions from an address link, send
// on them and drain their events; the accepting side registers applications (and raw
// applications that take unframed traffic) and listens on TCP and UDP.
// Sessions are addressed by a 16-bit id; 0 means "no session".
//
// Both interfaces begin with the IUnknown operations; the manager is a component that the
// framework embeds and hands out by either interface id.
// A session's notify (given to CreateSession, RegisterApplication or SetSessionNotify) says
// "events were queued for session id": a mode-5 callback runs on one of the layer's threads
// (a working thread, the manager's, the KCP update thread, a connector's) or on the thread
// whose call queued the event, but never while that thread holds a lock of the layer. The
// callback may therefore call any operation of the manager, on this session or another
// (GetEvent, Send, CloseSession, SetUserData, SetSessionNotify, ...), except Stop.
// Once CloseSession(id) has returned, no notification of that session is posted to the
// WBASELIB::WThread its notify names (not even one made before and not yet posted): the
// application may stop and delete that thread. SetSessionNotify makes the same promise for
// the thread it replaces (notifications not yet posted go to the new notify). A mode-5
// callback of another kind gets no such promise: a call already under way may end after
// CloseSession returned.
// Stop frees every event record: the application stops taking and freeing events first (an
// event it still holds is invalid afterwards) and calls nothing of the manager during Stop.
//
// Send answers E_PENDING when the session cannot take more now; SESSION_EVENT_SENDREADY is
// queued once it can again.
//
// Of ISessionManager2 only the IUnknown operations, Send and GetSessionInfo are abstract:
// code that merely sends (the conference protocol and its test fakes) implements those;
// every other operation answers E_FAIL, 0 or null unless the implementation overrides it
// (the real manager does).
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WTypes.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/wnetwork/WNetworkDef.h"

struct IComponentFactory;
struct SESSIONSRVADDRITEM;
struct IWBuffer;

// {A413E359-E79F-4804-B166-34B77ED20D2F}
inline constexpr _GUID IID_ISessionManager2 = {0xA413E359, 0xE79F, 0x4804, {0xB1, 0x66, 0x34, 0xB7, 0x7E, 0xD2, 0x0D, 0x2F}};
// {0290FEBF-B376-4EBD-8B23-664D03E4DD6B}
inline constexpr _GUID IID_ISessionManager = {0x0290FEBF, 0xB376, 0x4EBD, {0x8B, 0x23, 0x66, 0x4D, 0x03, 0xE4, 0xDD, 0x6B}};

// Session event codes, queued per session and drained with GetEvent.
constexpr uint32_t SESSION_EVENT_ACCEPTED = 4096;
constexpr uint32_t SESSION_EVENT_CREATED = 4097;
constexpr uint32_t SESSION_EVENT_CREATEFAIL = 4098;
constexpr uint32_t SESSION_EVENT_CLOSED = 4099;
constexpr uint32_t SESSION_EVENT_DATA = 4100;
constexpr uint32_t SESSION_EVENT_RECONNECTING = 4101;
constexpr uint32_t SESSION_EVENT_RECONNECTED = 4102;
constexpr uint32_t SESSION_EVENT_SENDREADY = 4103;
// Notification codes that never enter a queue.
constexpr uint32_t SESSION_EVENT_KCPUPDATE = 4104;     // a session asks for a KCP update soon
constexpr uint32_t SESSION_EVENT_NETCARDTYPE = 4105;   // network-type change, to its listeners

// Session states (SESSIONINFO::dwState).
enum SessionState : uint32_t {
    SESSION_STATE_CONNECTING = 0,
    SESSION_STATE_CREATED = 1,
    SESSION_STATE_DISCONNECTED = 2,
    SESSION_STATE_RECONNECTING = 3,
    SESSION_STATE_CLOSED = 4,
};

// One session event. It belongs to the manager's event pool: whoever takes it from GetEvent
// gives it back with FreeEvent, which also releases what holds the payload bytes.
struct SESSION_EVENT2 {
    uint32_t nEvent = 0;
    uint16_t wSessionID = 0;
    uint8_t* pData = nullptr;
    uint32_t dwDataLen = 0;
    uint64_t dwUserData1 = 0;
    uint64_t dwUserData2 = 0;
    uint32_t dwSock = 0;             // socket the payload came from
    bool bTcp = false;
    WNET_EVENT* pNetEvent = nullptr;  // socket event still holding the payload (plain UDP), or null
    IWBuffer* pBuffer = nullptr;      // buffer holding the payload (packet, decrypted or KCP copy), or null
};
// Older callers read the leading fields (event, session id, data, length) under this name.
typedef SESSION_EVENT2 SESSION_EVENT;

// Transport information of one session.
struct SESSIONINFO {
    uint32_t dwSessionType = 0;
    uint32_t bTcp = 0;
    uint32_t dwLocalIP = 0;     // IPv4, network byte order
    uint16_t wLocalPort = 0;    // host byte order
    uint32_t dwRemoteIP = 0;    // IPv4, network byte order
    uint16_t wRemotePort = 0;   // host byte order
    uint32_t dwState = 0;
};

// Registration of a raw application: traffic whose first bytes start with the pattern.
struct SESSIONRAWAPP {
    uint8_t pattern[32] = {};
    uint32_t dwPatternLen = 0;  // at most 32
    uint8_t bExact = 0;         // 0: ASCII letters compared ignoring case
    uint8_t bTcp = 0;           // takes TCP connections
    uint8_t bUdp = 0;           // takes UDP datagrams
};

class ISessionManager2 : public IUnknown {
public:
    virtual HRESULT Start(IComponentFactory* /*factory*/, bool /*server*/) { return E_FAIL; }
    virtual HRESULT Stop() { return E_FAIL; }
    // Listen ids, 0 on failure. ipv4 in network byte order (0 = any), port in host order.
    virtual uint32_t AddUdpListen2(uint32_t /*ip*/, uint16_t /*port*/, bool /*reopen*/) { return 0; }
    virtual HRESULT RemoveUdpListen(uint32_t /*listenId*/) { return E_FAIL; }
    virtual uint32_t AddTcpListen2(uint32_t /*ip*/, uint16_t /*port*/, bool /*reopen*/) { return 0; }
    virtual HRESULT RemoveTcpListen(uint32_t /*listenId*/) { return E_FAIL; }
    virtual HRESULT GetAddrLink(char* /*out*/, uint32_t* /*length*/, bool /*tcp*/, bool /*udp*/) { return E_FAIL; }
    virtual HRESULT RegisterApplication(uint16_t /*appId*/, WBASE_NOTIFY* /*notify*/, uint8_t /*securityType*/) {
        return E_FAIL;
    }
    virtual HRESULT UnRegisterApplication(uint16_t /*appId*/) { return E_FAIL; }
    // Raw application ids start at 65536; 0 on failure.
    virtual uint32_t RegisterRawApplication(SESSIONRAWAPP* /*app*/, WBASE_NOTIFY* /*notify*/) { return 0; }
    virtual HRESULT UnRegisterRawApplication(uint32_t /*rawAppId*/) { return E_FAIL; }
    virtual WNET_EVENT* GetRawEvent(uint32_t /*rawAppId*/) { return nullptr; }
    virtual HRESULT FreeRawEvent(uint32_t /*rawAppId*/, WNET_EVENT* /*event*/) { return E_FAIL; }
    // Session id, 0 on failure.
    virtual uint16_t CreateSession(const char* /*addrlink*/, SESSIONTYPE /*type*/, uint16_t /*dstAppId*/,
                                   WBASE_NOTIFY* /*notify*/) {
        return 0;
    }
    // Queues one message of length bytes on the session; the manager copies the bytes before
    // it returns. E_FAIL for a session id it does not know.
    virtual HRESULT Send(uint16_t wSessionID, unsigned char* pData, uint32_t dwLength) = 0;
    // Fills the transport information of the session; E_FAIL for an unknown or closed
    // session, E_POINTER for a null record.
    virtual HRESULT GetSessionInfo(uint16_t wSessionID, SESSIONINFO* pInfo) = 0;
    virtual HRESULT SetSessionNotify(uint16_t /*sessionId*/, WBASE_NOTIFY* /*notify*/) { return E_FAIL; }
    virtual HRESULT SetUserData(uint16_t /*sessionId*/, uint64_t /*user1*/, uint64_t /*user2*/) { return E_FAIL; }
    // The oldest queued event, null when none or no such session; give it back with FreeEvent.
    virtual SESSION_EVENT2* GetEvent(uint16_t /*sessionId*/) { return nullptr; }
    virtual HRESULT FreeEvent(uint16_t /*sessionId*/, SESSION_EVENT2* /*event*/) { return E_FAIL; }
    virtual HRESULT SetSessionTimeout(uint16_t /*sessionId*/, uint32_t /*ms*/) { return E_FAIL; }
    virtual HRESULT SetSessionParam(uint16_t /*sessionId*/, int32_t /*param*/, const char* /*value*/,
                                    int32_t /*length*/) {
        return E_FAIL;
    }
    virtual HRESULT GetSessionParam(uint16_t /*sessionId*/, int32_t /*param*/, char* /*out*/, int32_t* /*length*/) {
        return E_FAIL;
    }
    virtual HRESULT CloseSession(uint16_t /*sessionId*/) { return E_FAIL; }
    virtual HRESULT SetPreferAddr(uint32_t /*ip*/) { return E_FAIL; }
    virtual uint16_t CreateSession2(const char* /*addrlink*/, SESSIONTYPE /*type*/, uint16_t /*dstAppId*/,
                                    WBASE_NOTIFY* /*notify*/, uint32_t /*udpListenId*/) {
        return 0;
    }
    virtual uint16_t CreateSession3(const char* /*addrlink*/, SESSIONTYPE /*type*/, uint16_t /*dstAppId*/,
                                    WBASE_NOTIFY* /*notify*/, uint32_t /*udpListenId*/, bool /*shareTcp*/) {
        return 0;
    }
    // Number of parsed and sorted addresses written to *out (free it with FreeSrvAddrItem).
    virtual uint32_t ParseAndSortAddrLink(const char* /*addrlink*/, uint32_t /*mask*/, uint32_t /*unused*/,
                                          void* /*unused*/, SESSIONSRVADDRITEM** /*out*/) {
        return 0;
    }
    virtual HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* /*items*/) { return E_FAIL; }
    virtual uint32_t InitPacedCtr(bool /*enable*/, uint32_t /*bitrate*/) { return 0; }
    virtual uint16_t GetNetcardType() { return 0; }
    virtual bool AddNetcardTypeNotify(void* /*owner*/, WBASE_NOTIFY /*notify*/) { return false; }
    virtual bool RemoveNetcardTypeNotify(void* /*owner*/, WBASE_NOTIFY /*notify*/) { return false; }
    virtual HRESULT DisableDetectNetcardType() { return E_FAIL; }

protected:
    virtual ~ISessionManager2() = default;
};

// The older interface: the first operations of ISessionManager2 without raw applications,
// session parameters or the later creation forms. AddUdpListen and AddTcpListen always
// re-open a failed listen.
class ISessionManager : public IUnknown {
public:
    virtual HRESULT Start(IComponentFactory* factory, bool server) = 0;
    virtual HRESULT Stop() = 0;
    virtual uint32_t AddUdpListen(uint32_t ip, uint16_t port) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t listenId) = 0;
    virtual uint32_t AddTcpListen(uint32_t ip, uint16_t port) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t listenId) = 0;
    virtual HRESULT GetAddrLink(char* out, uint32_t* length, bool tcp, bool udp) = 0;
    virtual HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) = 0;
    virtual HRESULT UnRegisterApplication(uint16_t appId) = 0;
    virtual uint16_t CreateSession(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId,
                                   WBASE_NOTIFY* notify) = 0;
    virtual HRESULT Send(uint16_t sessionId, unsigned char* data, uint32_t length) = 0;
    virtual HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) = 0;
    virtual HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetUserData(uint16_t sessionId, uint64_t user1, uint64_t user2) = 0;
    virtual SESSION_EVENT2* GetEvent(uint16_t sessionId) = 0;
    virtual HRESULT FreeEvent(uint16_t sessionId, SESSION_EVENT2* event) = 0;
    virtual HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t ms) = 0;
    virtual HRESULT CloseSession(uint16_t sessionId) = 0;

protected:
    virtual ~ISessionManager() = default;
};
