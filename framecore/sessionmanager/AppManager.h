// Applications that accept incoming sessions: application id -> the notify through which
// their sessions' events reach them and the security type they insist on.
#pragma once

#include <cstdint>
#include <map>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTypes.h"

class CAppManager {
public:
    bool Init() { return true; }
    void Release();

    // E_POINTER for a null notify; E_FAIL for an unsupported security type or an id already
    // registered (the first registration stays); S_OK after storing a copy.
    HRESULT RegisterApplication(uint16_t appId, const WBASE_NOTIFY* notify, uint8_t securityType);
    // 0; an id not registered changes nothing.
    uint32_t UnRegisterApplication(uint16_t appId);
    // Whether the application is registered and one of the offered security types is its own.
    // When registered, chosen and notify receive its security type and notify (also on a
    // mismatch, so the refusal can name the type); untouched otherwise.
    bool VerifySessionReq(uint16_t appId, uint8_t offeredCount, const uint8_t* offered, uint8_t& chosen,
                          WBASE_NOTIFY& notify);
    bool IsRegistered(uint16_t appId);

private:
    struct App {
        WBASE_NOTIFY notify;
        uint8_t securityType;
    };
    WBASELIB::WLock m_lock;
    std::map<uint16_t, App> m_apps;
};
