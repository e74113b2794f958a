// The process-wide facade of the conference core. It keeps the state that outlives a single
// action: the session manager the core talks through, its session ids, the cached log-in
// parameters, the local user and the start-up step results.
//
// This is the part of the facade the conference protocol relies on; the actions, components
// and user lists join it as the conference core grows.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/base/WLock.h"
#include "meetingcore/core/StepResultCollect.h"
#include "meetingcore/core/records/ConfRecords.h"

class ISessionManager2;

// Receives the per-user permission decisions the room sends (the role-permission engine once
// the core has one): 0 withdrawn, 1 granted, 2 back to the role's rule.
class IUserPermissionSink {
public:
    virtual void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) = 0;

protected:
    ~IUserPermissionSink() = default;
};

class CConfDataContainer {
public:
    // The single instance, built on first use.
    static CConfDataContainer& getInstance();

    CConfDataContainer(const CConfDataContainer&) = delete;
    CConfDataContainer& operator=(const CConfDataContainer&) = delete;

    meetingcore::StepResultCollect& GetStepResultCollect() { return m_stepResult; }

    // The session manager of the core (not owned); null until set.
    ISessionManager2* GetSessionManager() const;
    void SetSessionManager(ISessionManager2* pManager);

    void GetLoginInfoFromCache(LoginParam* pParam) const;
    void SetLoginInfoToCache(const LoginParam& param);
    // The join type of the cached log-in parameters, sent with the room login.
    int GetJoinRoomType() const;

    uint32_t GetLocalUserID() const;
    void SetLocalUserID(uint32_t dwUserID);

    // Hands a user permission to the sink; nothing while none is set.
    void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue);
    // The receiver of user permissions (not owned; null: none).
    void SetUserPermissionSink(IUserPermissionSink* pSink);

    uint16_t GetLoginSessionID() const;
    void SetLoginSessionID(uint16_t wSessionID);
    uint16_t GetMainSessionID() const;
    void SetMainSessionID(uint16_t wSessionID);
    // The main-room session kept open while the user is in a group room; 0 when none.
    uint16_t GetMainRoomSessionID() const;
    void SetMainRoomSessionID(uint16_t wSessionID);

private:
    CConfDataContainer() = default;

    mutable WBASELIB::WLock m_lock;
    ISessionManager2* m_pSessionManager = nullptr;
    LoginParam m_loginParam;
    uint32_t m_dwLocalUserID = 0;
    uint16_t m_wLoginSessionID = 0;
    uint16_t m_wMainSessionID = 0;
    uint16_t m_wMainRoomSessionID = 0;
    IUserPermissionSink* m_pPermissionSink = nullptr;
    meetingcore::StepResultCollect m_stepResult;
};
