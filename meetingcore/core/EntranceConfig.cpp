#include "meetingcore/core/EntranceConfig.h"

#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "meetingcore/protocol/SessionMsgHandler.h"
#include "meetingcore/records/DesktopLog.h"

EntranceConfig::~EntranceConfig() { Done(); }

// Looked up on each use: the processors go with the container's Release.
SessionEventProcessor* EntranceConfig::Processor() {
    EventProcessorMgr* processors = CConfDataContainer::getInstance().GetEventProcessorMgr();
    return processors != nullptr ? processors->GetEventProcessor(EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR)
                                 : nullptr;
}

int EntranceConfig::StartRequestEntranceConfig(IEntranceConfigNotify* listener) {
    m_pListener = listener;
    return Excute();
}

void EntranceConfig::CloseSession() {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (SessionMsgHandler* handler = c.GetSessionMsgHandler())
        if (m_wSessionID != 0 && handler->GetEntranceSessionID() == m_wSessionID) handler->SetEntranceSessionID(0);
    if (m_wSessionID != 0)
        if (ISessionManager2* sessions = c.GetSessionManager()) sessions->CloseSession(m_wSessionID);
    m_wSessionID = 0;
}

int EntranceConfig::Done() {
    CloseSession();
    SessionEventProcessor* processor = Processor();
    if (processor != nullptr && processor->GetConfEventCallback() == this) processor->SetConfEventCallback(nullptr);
    m_pListener = nullptr;
    return 1;
}

int EntranceConfig::DoRequestEntranceConfig() {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    SessionEventProcessor* processor = Processor();
    if (processor != nullptr) processor->SetConfEventCallback(this);
    SessionMsgHandler* handler = c.GetSessionMsgHandler();
    WBASE_NOTIFY notify{};
    if (handler != nullptr) handler->GetSessionNotify(notify);
    CloseSession();

    NetworkParam network;
    c.GetLoginNetworkParamFromCache(&network);
    c.SetProxy(network);
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    if (login.strLoginAddrLink.empty() && c.MakeLoginAddrLink(&login, &network)) c.SetLoginInfoToCache(login);
    ClientConfig client;
    if (CConfConfig* config = c.GetConfConfig()) config->ReadClientConfig(client);

    ISessionManager2* sessions = c.GetSessionManager();
    // No application id names no server: nothing to ask.
    if (sessions != nullptr && handler != nullptr && client.wEntranceSrvAppID != 0 && !login.strLoginAddrLink.empty())
        m_wSessionID = sessions->CreateSession(login.strLoginAddrLink.c_str(), SESSIONTYPE_0, client.wEntranceSrvAppID,
                                               &notify);
    DesktopLogPrint(2, "EntranceConfig::DoRequestEntranceConfig session:%d.\n", m_wSessionID);
    if (handler != nullptr) handler->SetEntranceSessionID(m_wSessionID);
    if (processor != nullptr) processor->SetSessionID(m_wSessionID);
    if (m_wSessionID == 0) {
        OnSessionCreateFailed(0);
        return 0;
    }
    return 1;
}

void EntranceConfig::OnSessionCreated(uint16_t wSessionID) {
    DesktopLogPrint(2, "EntranceConfig::OnSessionCreated session:%d, m_SessionID:%d.\n", wSessionID, m_wSessionID);
    CConfDataContainer& c = CConfDataContainer::getInstance();
    CConfMsgProcessor& writer = c.GetMsgProcessor();
    ClientConfig client;
    if (CConfConfig* config = c.GetConfConfig()) config->ReadClientConfig(client);
    // The writer is shared with the meeting, whose writes go to the session it points at: it
    // points at the entrance session only for this request.
    const uint16_t meeting = writer.GetSessionID();
    writer.SetSessionID(wSessionID);
    writer.WriteEntranceConfigReq(client);
    writer.SetSessionID(meeting);
}

void EntranceConfig::OnSessionCreateFailed(uint16_t wSessionID) {
    DesktopLogPrint(2, "EntranceConfig::OnSessionCreateFailed session:%d, m_SessionID:%d.\n", wSessionID, m_wSessionID);
    // Forgotten before the listener hears of it: a listener that starts the request again
    // from the report gets a new session, which nothing here may close afterwards.
    CloseSession();
    if (m_pListener != nullptr) m_pListener->OnEntranceConfigFailed(4098);
}

void EntranceConfig::OnSessionClosed(uint16_t) {
    DesktopLogPrint(2, "EntranceConfig::OnSessionClosed.\n");
    // The id is forgotten with the session, so that a later Done cannot close another
    // session that reused it.
    CloseSession();
    if (m_pListener != nullptr) m_pListener->OnEntranceConfigFailed(4099);
}

void EntranceConfig::OnEntranceConfigRep(const char* szPlatformType, const char* szVersion,
                                         const char* szConfigCenterAddr, const HostResolve& resolve) {
    if (m_pListener == nullptr) return;
    if (szPlatformType == nullptr || szConfigCenterAddr == nullptr) {
        m_pListener->OnEntranceConfigFailed(-1);
        return;
    }
    DesktopLogPrint(2, "EntranceConfig::OnEntranceConfigRep,szPlatformType=%s, version:%s, szConfigCenterAddr=%s\n",
                    szPlatformType, szVersion ? szVersion : "", szConfigCenterAddr);
    m_pListener->OnEntranceConfigRep(szPlatformType, szVersion, szConfigCenterAddr, resolve);
}
