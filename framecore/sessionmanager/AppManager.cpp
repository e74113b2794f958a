#include "framecore/sessionmanager/AppManager.h"

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionSecurity.h"

void CAppManager::Release() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_apps.clear();
}

HRESULT CAppManager::RegisterApplication(uint16_t appId, const WBASE_NOTIFY* notify, uint8_t securityType) {
    if (!notify) return E_POINTER;
    if (!CSessionSecurityFacroty::IsSupported(securityType)) return E_FAIL;
    ZMNET_LOG("CAppManager::RegisterApplication, wApplicationID = %u, bSecurityType = %u.\n", appId, securityType);
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_apps.count(appId)) return E_FAIL;
    m_apps[appId] = App{*notify, securityType};
    return S_OK;
}

uint32_t CAppManager::UnRegisterApplication(uint16_t appId) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_apps.erase(appId);
    return 0;
}

bool CAppManager::IsRegistered(uint16_t appId) {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_apps.count(appId) != 0;
}

bool CAppManager::VerifySessionReq(uint16_t appId, uint8_t offeredCount, const uint8_t* offered, uint8_t& chosen,
                                   WBASE_NOTIFY& notify) {
    bool matched = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_apps.find(appId);
        if (it == m_apps.end()) return false;
        for (uint8_t i = 0; offered && i < offeredCount; ++i) {
            ZMNET_LOG("Match client bSecurityTypes[%d] = %d", i, offered[i]);
            if (offered[i] == it->second.securityType) {
                matched = true;
                break;
            }
        }
        chosen = it->second.securityType;
        notify = it->second.notify;
    }
    ZMNET_LOG("Verify security type = %d, app id = %d, security count = %d.\n", chosen, appId, offeredCount);
    return matched;
}
