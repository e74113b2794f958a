// The actions that talk to the front server over the container's login session:
// - CLoginServerAction (log-in state): a fresh login session and the user log-in (30000); on
//   success the session stays open, so that a later room start-up can reuse it;
// - LoginFrontServerAction (front-server state): the same log-in, then the room list (30002);
// - CSelectRoomAction (room selection state): the room list again on the open login session,
//   and the user log-out (30010) when the selection is cancelled.
//
// Main thread only. Each action receives the events of its session through the processor the
// state gave it while it is that processor's callback; it reports to the notify target the
// state set. Without a notify target nothing starts (the operation returns 0). Replies are
// taken only on the login session and only while one is awaited, so a reply on another
// session, a second copy or one nobody asked for changes nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "meetingcore/core/ActionNotify.h"
#include "meetingcore/core/IAction.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/IConfEventCallback.h"

class SessionEventProcessor;

// For an action going away: clears it from every processor of the container's table that
// still has it as callback. The action's own processor pointer is not used: the container's
// Release deletes the processors while the actions live on.
void ForgetAction(const IConfEventCallback* pAction);

// The user log-in both log-in actions share.
class FrontUserLoginAction : public IConfEventCallback, public IAction {
public:
    // No processor keeps the action as its callback (ForgetAction).
    virtual ~FrontUserLoginAction() { ForgetAction(this); }

    void SetEventProcessor(SessionEventProcessor* pProcessor) { m_pProcessor = pProcessor; }
    SessionEventProcessor* GetEventProcessor() const { return m_pProcessor; }

    // The user log-in on a new login session (an open one is closed first): 1 when the
    // session was requested, 0 without notify target or when no session could be requested.
    int LoginServer() { return DoLoginServer(); }
    int CancelLogin() { return Cancel(); }

    // Closes the login session, then Done.
    int Cancel() override;
    // Releases the processor; the login session stays.
    int Done() override;
    int Excute() override { return DoLoginServer(); }

    void OnSessionCreated(uint16_t wSessionID) override;
    void OnSessionCreateFailed(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;
    void OnFrontUserLoginRep(int nResult, LocalDoMainInfo& info) override;

protected:
    explicit FrontUserLoginAction(const char* szName) : m_szName(szName) {}

    virtual IActionNotify* ResultTarget() = 0;
    virtual void NotifySessionClosed() = 0;
    virtual void NotifySessionCreateFailed() = 0;

    int DoLoginServer();
    // Whether the message being delivered came on the container's open login session.
    bool OnLoginSession() const;

    const char* m_szName;
    SessionEventProcessor* m_pProcessor = nullptr;
    std::unique_ptr<CommonMsgHandler> m_pCommonHandler;
    bool m_bAwaitingUserLogin = false;
};

class CLoginServerAction : public FrontUserLoginAction {
public:
    CLoginServerAction() : FrontUserLoginAction("CLoginServerAction") {}
    void SetNotify(ILoginActionNotify* pNotify) { m_pNotify = pNotify; }
    ILoginActionNotify* GetNotify() const { return m_pNotify; }

protected:
    IActionNotify* ResultTarget() override { return m_pNotify; }
    void NotifySessionClosed() override;
    void NotifySessionCreateFailed() override;

private:
    ILoginActionNotify* m_pNotify = nullptr;
};

class LoginFrontServerAction : public FrontUserLoginAction {
public:
    LoginFrontServerAction() : FrontUserLoginAction("LoginFrontServerAction") {}
    void SetNotify(ILoginFrontServerActionNotify* pNotify) { m_pNotify = pNotify; }
    ILoginFrontServerActionNotify* GetNotify() const { return m_pNotify; }

    // The room list on the open login session: 1 sent, 0 without login session or notify target.
    int QueryRoomList() { return DoQueryRoomList(); }
    int LoginDone() { return Done(); }

    void OnFrontRoomListRep(int nResult, std::list<RoomInfo>& rooms, bool bTopNode) override;

protected:
    IActionNotify* ResultTarget() override { return m_pNotify; }
    void NotifySessionClosed() override;
    void NotifySessionCreateFailed() override;

private:
    int DoQueryRoomList();

    ILoginFrontServerActionNotify* m_pNotify = nullptr;
    bool m_bAwaitingRoomList = false;
};

class CSelectRoomAction : public IConfEventCallback, public IAction {
public:
    virtual ~CSelectRoomAction() { ForgetAction(this); }

    void SetNotify(ISelectRoomNotify* pNotify) { m_pNotify = pNotify; }
    ISelectRoomNotify* GetNotify() const { return m_pNotify; }
    void SetEventProcessor(SessionEventProcessor* pProcessor) { m_pProcessor = pProcessor; }

    int StartSelectRoom() { return Excute(); }
    int SelectedRoom() { return Done(); }
    int CancelSelectRoom() { return Cancel(); }

    // Logs the user out (30010) and closes the login session when one is open, then Done.
    int Cancel() override;
    // Releases the processor.
    int Done() override;
    // The room list on the open login session: 1 sent, 0 without login session or notify target.
    int Excute() override;

    void OnSessionClosed(uint16_t wSessionID) override;
    void OnFrontRoomListRep(int nResult, std::list<RoomInfo>& rooms, bool bTopNode) override;

private:
    ISelectRoomNotify* m_pNotify = nullptr;
    SessionEventProcessor* m_pProcessor = nullptr;
    bool m_bAwaitingRoomList = false;
};

// Shared by the front-server actions: requests a session to the front server (the cached
// proxy applied, the cached log-in address link, made first when empty, the configuration's
// front-server application id) with that notify record; its id, 0 when none could be requested.
uint16_t CreateFrontSession(WBASE_NOTIFY& notify);
// Points the processor at the action and the session.
void FollowSession(SessionEventProcessor* pProcessor, IConfEventCallback* pAction, uint16_t wSessionID);
// Clears the processor's callback when it is the action.
void ReleaseProcessor(SessionEventProcessor* pProcessor, IConfEventCallback* pAction);
// Whether the message being delivered by the processor came on that session (not 0).
bool DeliveredOn(const SessionEventProcessor* pProcessor, uint16_t wSessionID);
// Writes the room-list request (whole list) on the login session after emptying the
// container's room list; 0 without login session.
int RequestRoomList(SessionEventProcessor* pProcessor, IConfEventCallback* pAction);
