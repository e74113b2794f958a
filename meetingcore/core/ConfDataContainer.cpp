#include "meetingcore/core/ConfDataContainer.h"

CConfDataContainer& CConfDataContainer::getInstance() {
    static CConfDataContainer instance;
    return instance;
}

CConfDataContainer::CConfDataContainer()
    : m_pRolePermissionEngine(std::make_unique<RolePermissionEngine>()),
      m_pStateController(std::make_unique<ConfStateController>()),
      m_pEventProcessors(std::make_unique<EventProcessorMgr>()) {
    m_pRolePermissionEngine->Init(this);
    m_pEventProcessors->SetStateController(m_pStateController.get());
    SetConfCoreHost(this);
}

CConfDataContainer::~CConfDataContainer() {
    SetConfCoreHost(nullptr);
}

SessionEventProcessor* CConfDataContainer::GetSessionEventProcessor(bool entranceSession) {
    return m_pEventProcessors != nullptr ? m_pEventProcessors->GetSessionEventProcessor(entranceSession) : nullptr;
}

ISessionManager2* CConfDataContainer::GetSessionManager() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_pSessionManager;
}

void CConfDataContainer::SetSessionManager(ISessionManager2* pManager) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_pSessionManager = pManager;
}

void CConfDataContainer::GetLoginInfoFromCache(LoginParam* pParam) const {
    if (pParam == nullptr)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    *pParam = m_loginParam;
}

void CConfDataContainer::SetLoginInfoToCache(const LoginParam& param) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_loginParam = param;
}

int CConfDataContainer::GetJoinRoomType() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_loginParam.nJoinType;
}

uint32_t CConfDataContainer::GetLocalUserID() {
    return m_userManager.GetLocalUserID();
}

void CConfDataContainer::SetLocalUserID(uint32_t dwUserID) {
    m_userManager.SetLocalUserID(dwUserID);
}

uint16_t CConfDataContainer::GetLoginSessionID() const {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_wLoginSessionID;
}

void CConfDataContainer::SetLoginSessionID(uint16_t wSessionID) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_wLoginSessionID = wSessionID;
}

uint16_t CConfDataContainer::GetMainSessionID() const {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_wMainSessionID;
}

void CConfDataContainer::SetMainSessionID(uint16_t wSessionID) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_wMainSessionID = wSessionID;
}

uint16_t CConfDataContainer::GetMainRoomSessionID() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_wMainRoomSessionID;
}

void CConfDataContainer::SetMainRoomSessionID(uint16_t wSessionID) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_wMainRoomSessionID = wSessionID;
}

void CConfDataContainer::OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) {
    if (m_pRolePermissionEngine != nullptr)
        m_pRolePermissionEngine->OnUpdateUserPermission(dwUserID, strPermission, nValue);
}
