// The session manager's send face, as the conference protocol and the other cores use it:
// sending one message on a session and reading the session's transport information.
// Sessions are addressed by a 16-bit id; 0 means "no session".
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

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

class ISessionManager2 {
public:
    // Queues one message of length bytes on the session; the manager copies the bytes before
    // it returns. E_FAIL for a session id it does not know.
    virtual HRESULT Send(uint16_t wSessionID, unsigned char* pData, uint32_t dwLength) = 0;
    // Fills the transport information of the session; E_FAIL for an unknown or closed
    // session, E_POINTER for a null record.
    virtual HRESULT GetSessionInfo(uint16_t wSessionID, SESSIONINFO* pInfo) = 0;

protected:
    virtual ~ISessionManager2() = default;
};
