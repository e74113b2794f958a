// The process-wide facade of the conference core. It keeps the state that outlives a single
// action: the session manager the core talks through, its session ids, the cached log-in
// parameters, the start-up step results, the users of the room (and the main room's while the
// local user is in a group room), the call-out users and the role-permission engine.
//
// This is the part of the facade the conference protocol and the role-permission engine rely
// on; the actions and components join it as the conference core grows.
//
// Locks: m_lock guards the session manager, the session ids and the cached log-in parameters,
// which any thread may read; it is never held while calling out. The user lists, the call-out
// users and the engine belong to the main thread and take no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framecore/base/WLock.h"
#include "meetingcore/core/CallUserManager.h"
#include "meetingcore/core/ConfStateController.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/core/RolePermissionEngine.h"
#include "meetingcore/core/UserManager.h"
#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/StepResultCollect.h"

class ISessionManager2;

class CConfDataContainer : public IConfCoreHost {
public:
    // The single instance, built on first use; it installs itself as the protocol's core host.
    static CConfDataContainer& getInstance();

    CConfDataContainer(const CConfDataContainer&) = delete;
    CConfDataContainer& operator=(const CConfDataContainer&) = delete;

    meetingcore::StepResultCollect& GetStepResultCollect() { return meetingcore::GetStepResultCollect(); }

    // The conference state machine's controller and the session-event processors.
    ConfStateController* GetStateController() { return m_pStateController.get(); }
    EventProcessorMgr* GetEventProcessorMgr() { return m_pEventProcessors.get(); }
    SessionEventProcessor* GetSessionEventProcessor(bool entranceSession) override;

    // The session manager of the core (not owned); null until set.
    ISessionManager2* GetSessionManager() override;
    void SetSessionManager(ISessionManager2* pManager);

    void GetLoginInfoFromCache(LoginParam* pParam) const;
    void SetLoginInfoToCache(const LoginParam& param);
    // The join type of the cached log-in parameters, sent with the room login.
    int GetJoinRoomType() override;

    // The local user's id, kept by the room users (main thread).
    uint32_t GetLocalUserID() override;
    void SetLocalUserID(uint32_t dwUserID);

    // The users of the current room; the main room's users while the local user is in a group
    // room; the telephone calls out of the meeting.
    CUserManager& GetUserManager() { return m_userManager; }
    CUserManager& GetMainRoomUserManager() { return m_mainRoomUserManager; }
    CCallUserManager& GetCallUserManager() { return m_callUserManager; }
    // The role-permission engine of the current room, made and initialised with the container.
    RolePermissionEngine* GetRolePermissionEngine() { return m_pRolePermissionEngine.get(); }

    // The room's decision for one user and permission (0 withdrawn, 1 granted, 2 back to the
    // role's rule), handed to the role-permission engine.
    void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) override;

    uint16_t GetLoginSessionID() const;
    void SetLoginSessionID(uint16_t wSessionID);
    uint16_t GetMainSessionID() const;
    void SetMainSessionID(uint16_t wSessionID);
    // The main-room session kept open while the user is in a group room; 0 when none.
    uint16_t GetMainRoomSessionID() override;
    void SetMainRoomSessionID(uint16_t wSessionID);

private:
    CConfDataContainer();
    ~CConfDataContainer();

    mutable WBASELIB::WLock m_lock;
    ISessionManager2* m_pSessionManager = nullptr;
    LoginParam m_loginParam;
    uint16_t m_wLoginSessionID = 0;
    uint16_t m_wMainSessionID = 0;
    uint16_t m_wMainRoomSessionID = 0;
    CCallUserManager m_callUserManager;
    CUserManager m_userManager;
    CUserManager m_mainRoomUserManager;
    std::unique_ptr<RolePermissionEngine> m_pRolePermissionEngine;
    std::unique_ptr<ConfStateController> m_pStateController;
    std::unique_ptr<EventProcessorMgr> m_pEventProcessors;
};
