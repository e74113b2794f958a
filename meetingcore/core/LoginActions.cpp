#include "meetingcore/core/LoginActions.h"

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

constexpr uint32_t kWholeRoomList = 1;

}  // namespace

void FollowSession(SessionEventProcessor* pProcessor, IConfEventCallback* pAction, uint16_t wSessionID) {
    if (pProcessor == nullptr) return;
    pProcessor->SetSessionID(wSessionID);
    pProcessor->SetConfEventCallback(pAction);
}

void ReleaseProcessor(SessionEventProcessor* pProcessor, IConfEventCallback* pAction) {
    if (pProcessor != nullptr && pProcessor->GetConfEventCallback() == pAction) pProcessor->SetConfEventCallback(nullptr);
}

void ForgetAction(const IConfEventCallback* pAction) {
    if (EventProcessorMgr* processors = CConfDataContainer::getInstance().GetEventProcessorMgr())
        processors->ForgetCallback(pAction);
}

bool DeliveredOn(const SessionEventProcessor* pProcessor, uint16_t wSessionID) {
    return wSessionID != 0 && pProcessor != nullptr && pProcessor->GetDeliveringSessionID() == wSessionID;
}

int RequestRoomList(SessionEventProcessor* pProcessor, IConfEventCallback* pAction) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    const uint16_t login = c.GetLoginSessionID();
    if (login == 0) return 0;
    FollowSession(pProcessor, pAction, login);
    c.ClearRoomList();
    c.GetMsgProcessor().SetSessionID(login);
    c.GetMsgProcessor().WriteFrontRoomListReq(static_cast<MCUROOMLISTTYPE>(kWholeRoomList));
    return 1;
}

uint16_t CreateFrontSession(WBASE_NOTIFY& notify) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    NetworkParam network;
    c.GetLoginNetworkParamFromCache(&network);
    c.SetProxy(network);
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    if (login.strLoginAddrLink.empty()) {
        c.MakeLoginAddrLink(&login, &network);
        c.SetLoginInfoToCache(login);
    }
    ClientConfig client;
    if (CConfConfig* config = c.GetConfConfig()) config->ReadClientConfig(client);
    c.GetStepResultCollect().StepStart(meetingcore::STEP_FRONT_CONNECT);
    ISessionManager2* sessions = c.GetSessionManager();
    return sessions != nullptr ? sessions->CreateSession(login.strLoginAddrLink.c_str(), SESSIONTYPE_0,
                                                         client.wFrontSrvAppID, &notify)
                               : 0;
}

// ---- the user log-in ----

int FrontUserLoginAction::DoLoginServer() {
    if (ResultTarget() == nullptr) return 0;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (m_pProcessor != nullptr) m_pProcessor->SetConfEventCallback(this);
    WBASE_NOTIFY notify{};
    if (SessionMsgHandler* handler = c.GetSessionMsgHandler()) handler->GetSessionNotify(notify);
    // Every log-in starts on a new session.
    c.CloseLoginSession();
    m_bAwaitingUserLogin = false;

    const uint16_t id = CreateFrontSession(notify);
    if (m_pProcessor != nullptr) m_pProcessor->SetSessionID(id);
    if (id == 0) {
        OnSessionCreateFailed(0);
        return 0;
    }
    c.SetLoginSessionID(id);
    return 1;
}

bool FrontUserLoginAction::OnLoginSession() const { return DeliveredOn(m_pProcessor, CConfDataContainer::getInstance().GetLoginSessionID()); }

int FrontUserLoginAction::Cancel() {
    CConfDataContainer::getInstance().CloseLoginSession();
    return Done();
}

int FrontUserLoginAction::Done() {
    m_pCommonHandler.reset();
    m_bAwaitingUserLogin = false;
    // Looked up in the live table: the processor pointer is stale after the container's Release.
    ForgetAction(this);
    return 1;
}

void FrontUserLoginAction::OnSessionCreated(uint16_t wSessionID) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (wSessionID == 0 || wSessionID != c.GetLoginSessionID()) return;
    c.GetStepResultCollect().StepComplete(meetingcore::STEP_FRONT_CONNECT, 0);
    c.GetMsgProcessor().SetSessionID(wSessionID);
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    ClientConfig client;
    if (CConfConfig* config = c.GetConfConfig()) config->ReadClientConfig(client);
    c.GetMsgProcessor().WriteFrontUserLoginReq(client, login);
    m_bAwaitingUserLogin = true;
}

void FrontUserLoginAction::OnSessionCreateFailed(uint16_t wSessionID) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    // A failure of a session this action no longer follows (replaced by a newer log-in).
    if (wSessionID != 0 && wSessionID != c.GetLoginSessionID()) return;
    c.GetStepResultCollect().StepComplete(meetingcore::STEP_FRONT_CONNECT, -1);
    c.CloseLoginSession();
    m_bAwaitingUserLogin = false;
    NotifySessionCreateFailed();
}

void FrontUserLoginAction::OnSessionClosed(uint16_t wSessionID) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (wSessionID == 0 || wSessionID != c.GetLoginSessionID()) return;
    c.CloseLoginSession();
    m_bAwaitingUserLogin = false;
    NotifySessionClosed();
}

void FrontUserLoginAction::OnFrontUserLoginRep(int nResult, LocalDoMainInfo& info) {
    DesktopLogPrint(2, "%s::OnFrontUserLoginRep,result = %d,userid = %d,strLocalNodeID = %s.\n", m_szName, nResult,
                    static_cast<int>(info.dwLocalUserID), info.strLocalNodeID.c_str());
    if (!m_bAwaitingUserLogin || !OnLoginSession()) {
        DesktopLogPrint(3, "%s::OnFrontUserLoginRep not awaited, ignored.\n", m_szName);
        return;
    }
    m_bAwaitingUserLogin = false;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    IActionNotify* notify = ResultTarget();
    if (nResult != 0) {
        c.GetMsgProcessor().SetSessionID(c.GetLoginSessionID());
        c.GetMsgProcessor().WriteFrontUserLogoutReq();
        c.CloseLoginSession();
        if (notify != nullptr) notify->OnActionResult(nResult);
        return;
    }
    c.GetLocalDomainInfo() = info;
    Done();
    if (notify != nullptr) notify->OnActionResult(0);
}

void CLoginServerAction::NotifySessionClosed() {
    if (m_pNotify != nullptr) m_pNotify->OnSessionClosed();
}

void CLoginServerAction::NotifySessionCreateFailed() {
    if (m_pNotify != nullptr) m_pNotify->OnSessionCreateFailed();
}

// ---- the front server's room list ----

void LoginFrontServerAction::NotifySessionClosed() {
    m_bAwaitingRoomList = false;
    if (m_pNotify != nullptr) m_pNotify->OnSessionClosed();
}

void LoginFrontServerAction::NotifySessionCreateFailed() {
    if (m_pNotify != nullptr) m_pNotify->OnSessionCreateFailed();
}

int LoginFrontServerAction::DoQueryRoomList() {
    if (m_pNotify == nullptr || !RequestRoomList(m_pProcessor, this)) return 0;
    m_bAwaitingRoomList = true;
    return 1;
}

void LoginFrontServerAction::OnFrontRoomListRep(int nResult, std::list<RoomInfo>& rooms, bool bTopNode) {
    DesktopLogPrint(2, "LoginFrontServerAction::OnFrontRoomListRep : result = %d,roomCount = %d.\n", nResult,
                    static_cast<int>(rooms.size()));
    if (!m_bAwaitingRoomList || !OnLoginSession()) return;
    m_bAwaitingRoomList = false;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (nResult != 0) {
        c.CloseLoginSession();
        if (m_pNotify != nullptr) m_pNotify->OnActionResult(nResult);
        return;
    }
    c.AddRoomListInfo(rooms);
    if (m_pNotify != nullptr) m_pNotify->OnLoadRoomList(rooms, bTopNode);
}

// ---- room selection ----

int CSelectRoomAction::Excute() {
    if (m_pNotify == nullptr || !RequestRoomList(m_pProcessor, this)) return 0;
    m_bAwaitingRoomList = true;
    return 1;
}

int CSelectRoomAction::Cancel() {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (const uint16_t login = c.GetLoginSessionID(); login != 0) {
        c.GetMsgProcessor().SetSessionID(login);
        c.GetMsgProcessor().WriteFrontUserLogoutReq();
        c.CloseLoginSession();
    }
    return Done();
}

int CSelectRoomAction::Done() {
    m_bAwaitingRoomList = false;
    ForgetAction(this);
    return 1;
}

void CSelectRoomAction::OnSessionClosed(uint16_t wSessionID) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (wSessionID == 0 || wSessionID != c.GetLoginSessionID()) return;
    c.CloseLoginSession();
    m_bAwaitingRoomList = false;
    if (m_pNotify != nullptr) m_pNotify->OnSessionClosed();
}

void CSelectRoomAction::OnFrontRoomListRep(int nResult, std::list<RoomInfo>& rooms, bool bTopNode) {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (!m_bAwaitingRoomList || !DeliveredOn(m_pProcessor, c.GetLoginSessionID())) return;
    m_bAwaitingRoomList = false;
    if (nResult != 0) {
        c.CloseLoginSession();
        if (m_pNotify != nullptr) m_pNotify->OnActionResult(nResult);
        return;
    }
    c.AddRoomListInfo(rooms);
    if (m_pNotify != nullptr) m_pNotify->LoadRoomList(rooms, bTopNode);
}
